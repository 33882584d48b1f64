#include "library/search/remote_search.h"

#include "foundation/async/liveness.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "services/catalogs/remote_catalog_search.h"

namespace zelv {

namespace {
const QString kTag = QStringLiteral("search");
} // namespace

RemoteSearch::RemoteSearch(LibraryProvider& lib)
    : m_lib(lib), m_client(std::make_shared<UnavailableRemoteCatalogSearch>()) {}

RemoteSearch::~RemoteSearch() = default;

void RemoteSearch::setClient(std::shared_ptr<RemoteCatalogSearch> client) {
    m_client = client ? std::move(client) : std::make_shared<UnavailableRemoteCatalogSearch>();
}

bool RemoteSearch::sourceSupportsRemoteSearch(const IptvSource& source) {
    switch (source.type()) {
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        return true;
    case IptvSourceType::custom:
        return !source.playlistUrl().value_or(QString()).trimmed().isEmpty();
    default:
        return false;
    }
}

bool RemoteSearch::hasRemoteSearchTargets() const {
    for (const IptvSource& s : m_lib.sources().sources())
        if (s.enabled() && sourceSupportsRemoteSearch(s)) return true;
    return false;
}

QList<IptvSource> RemoteSearch::remoteSearchTargets(const std::optional<QString>& sourceId) const {
    QList<IptvSource> out;
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (!s.enabled() || !sourceSupportsRemoteSearch(s)) continue;
        if (sourceId && s.id() != *sourceId) continue;
        out.append(s);
    }
    return out;
}

QCoro::Task<QList<MediaItem>>
RemoteSearch::searchRemoteSources(QString query, std::function<void(QList<MediaItem>)> onPartial,
                                  std::optional<QString> sourceId) {
    const int generation = ++m_generation;
    const LivenessToken alive = m_lib.livenessToken();
    const std::shared_ptr<RemoteCatalogSearch> client = m_client;
    QList<MediaItem> gathered;
    for (const IptvSource& source : remoteSearchTargets(sourceId)) {
        QList<MediaItem> hits;
        try {
            hits = co_await client->searchSource(source, query);
        } catch (const std::exception& e) {
            if (!alive) co_return gathered;
            ZelvLog::w(kTag, QStringLiteral("remote search of %1 failed: %2")
                                 .arg(source.id(), QString::fromUtf8(e.what())));
            continue;
        }
        if (!alive || generation != m_generation) co_return gathered;
        if (hits.isEmpty()) continue;
        gathered.append(hits);
        if (onPartial) onPartial(gathered);
    }
    co_return gathered;
}

} // namespace zelv
