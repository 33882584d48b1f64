#include "library/search/remote_search.h"

#include "base/text.h"
#include "foundation/async/liveness.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/m3u/local_source_path.h"
#include "ingest/plans/vod_search_index.h"
#include "library/core/library_provider.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"

#include "services/catalogs/remote_catalog_search.h"
#include <QSet>

namespace zelv {

namespace {
const QString kTag = QStringLiteral("search");
// Hits asked of one source.
constexpr int kRemoteSearchLimit = 40;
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

bool RemoteSearch::isSearchableCatalog(const IptvSource& source) {
    if (!source.enabled() || source.type() != IptvSourceType::custom) return false;
    const QString root = source.playlistUrl().value_or(QString()).trimmed();
    return !root.isEmpty() && !SourceSyncTheme::isAssetCatalogUrl(root) &&
           !LocalSourcePath::tryLocalFilePath(root);
}

QList<MediaItem> RemoteSearch::searchCachedCustomCatalogTitles(int limit, const QString& query,
                                                               const QString& sourceId) const {
    const QStringList tokens = text::searchTokens(query);
    QList<MediaItem> out;
    if (tokens.isEmpty() || limit < 1) return out;
    QSet<QString> seen;
    const auto consider = [&](const MediaItem& item) {
        if (out.size() >= limit || item.sourceId() != sourceId || item.kind() == MediaKind::live) return;
        if (seen.contains(item.id())) return;
        seen.insert(item.id());
        if (VodSearchIndex::matchesTokens(IptvSearchQuery::hayForItem(item), tokens)) out.append(item);
    };
    for (const MediaItem& item : m_lib.catalog()) {
        if (out.size() >= limit) return out;
        consider(item);
    }
    for (const MediaItem& item : m_lib.vod().vodStreamCache()) {
        if (out.size() >= limit) return out;
        consider(item);
    }
    return out;
}

QCoro::Task<QList<MediaItem>>
RemoteSearch::searchRemoteCatalogs(QString query, int limit, std::function<bool()> isCurrent,
                                   std::function<void(QList<MediaItem>)> onPartial,
                                   std::optional<QString> sourceId) {
    QList<MediaItem> hits;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) co_return hits;
    const auto current = [&] { return !isCurrent || isCurrent(); };
    QSet<QString> ids;
    for (const IptvSource& source : m_lib.sources().sources()) {
        if (!isSearchableCatalog(source) || (sourceId && source.id() != *sourceId)) continue;
        if (!current()) break;
        bool added = false;
        for (const MediaItem& item : searchCachedCustomCatalogTitles(limit, trimmed, source.id())) {
            if (ids.contains(item.id())) continue;
            ids.insert(item.id());
            hits.append(item);
            added = true;
        }
        if (added && current() && onPartial) onPartial(hits);
    }
    co_return hits;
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
            if (source.type() == IptvSourceType::custom)
                hits = co_await searchRemoteCatalogs(
                    query, kRemoteSearchLimit, [this, generation] { return generation == m_generation; }, {},
                    source.id());
            else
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
