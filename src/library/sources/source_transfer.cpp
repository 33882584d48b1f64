// Moving the source list between devices and profiles (export and import), the packaged demo
// catalogue and source colours. An import keeps the secrets stored for the sources it matches when
// the document brings none, and a replace drops the secrets of the sources it removed only once
// the new list has been saved.

#include "library/sources/sources_theme.h"

#include "base/log_hook.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/home/home_shelves.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/sources/source_sync_theme.h"
#include "library/vod/vod_theme.h"
#include "models/address_credentials.h"
#include "models/iptv/sync_reasons.h"
#include "storage/stores/library_store.h"

#include <QUrl>

namespace zelv {

namespace {

bool hasText(const std::optional<QString>& v) {
    return v && !v->isEmpty();
}

// Scheme, host and port of an address ("" without one); the default port stands for none.
QString serverOrigin(const std::optional<QString>& address) {
    if (!address) return QString();
    const QUrl url(address->trimmed());
    if (!url.isValid() || url.host().isEmpty()) return QString();
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
    return scheme + u"://" + url.host().toLower() + u':' + QString::number(port);
}

// The servers a stored secret was given for: the one the source signs in to and its alternate.
QString secretServers(const IptvSource& s) {
    const std::optional<QString>& primary =
        s.type() == IptvSourceType::m3u || s.type() == IptvSourceType::custom ? s.playlistUrl()
        : s.type() == IptvSourceType::xmltv                                   ? s.epgUrl()
                                                                              : s.serverUrl();
    return serverOrigin(primary) + u' ' + serverOrigin(s.alternateServerUrl());
}

// Sources of the new list that kept a stored id and came without a secret keep the stored one:
// saving them without it would delete the user's password. Only while the source stays on the
// servers the secret was given for: a source moved elsewhere needs its credentials again.
QList<IptvSource> keepStoredSecrets(QList<IptvSource> next, const QList<IptvSource>& current) {
    QHash<QString, const IptvSource*> byId;
    for (const IptvSource& s : current)
        byId.insert(s.id(), &s);
    for (IptvSource& s : next) {
        const IptvSource* old = byId.value(s.id());
        if (!old) continue;
        // The servers are compared only for a source that would keep something: reading four
        // addresses for each of hundreds of imported sources held the loop.
        const bool lacksSecret = (!hasText(s.password()) && hasText(old->password())) ||
                                 (!hasText(s.plexAccountToken()) && hasText(old->plexAccountToken()));
        const bool masked = (s.playlistUrl() && isMaskedAddress(*s.playlistUrl())) ||
                            (s.epgUrl() && isMaskedAddress(*s.epgUrl()));
        if ((!lacksSecret && !masked) || secretServers(*old) != secretServers(s)) continue;
        IptvSource::Changes c;
        bool changed = false;
        if (!hasText(s.password()) && hasText(old->password())) {
            c.password = old->password();
            changed = true;
        }
        if (!hasText(s.plexAccountToken()) && hasText(old->plexAccountToken())) {
            c.plexAccountToken = old->plexAccountToken();
            changed = true;
        }
        if (changed) s = s.copyWith(c);
        // An address that came masked is the stored one when it masks to it (same server, same
        // place): its credentials stay.
        const auto kept = [](const std::optional<QString>& given, const std::optional<QString>& stored) {
            return given && stored && isMaskedAddress(*given) && maskAddressCredentials(*stored) == *given;
        };
        const bool playlist = kept(s.playlistUrl(), old->playlistUrl());
        const bool guide = kept(s.epgUrl(), old->epgUrl());
        if (playlist || guide) {
            IptvSource::Fields f = s.fields();
            if (playlist) f.playlistUrl = old->playlistUrl();
            if (guide) f.epgUrl = old->epgUrl();
            s = IptvSource(std::move(f));
        }
    }
    return next;
}

std::optional<QString> trimmedColor(const std::optional<QString>& color) {
    if (!color) return std::nullopt;
    const QString t = color->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

} // namespace

QCoro::Task<SourcesExportDocument> SourcesTheme::buildSourcesExport(SourcesSecretsMode mode,
                                                                    std::optional<QString> passphrase,
                                                                    std::optional<QSet<QString>> sourceIds) {
    // An unread list would export as an empty one.
    requireReadableSources();
    QList<IptvSource> chosen;
    for (const IptvSource& s : std::as_const(m_sources))
        if (!sourceIds || sourceIds->contains(s.id())) chosen.append(s);
    co_return co_await SourcesExportDocument::create(std::move(chosen), mode, std::move(passphrase),
                                                     m_lib.clock().nowUtc());
}

QCoro::Task<int> SourcesTheme::importSourcesDocument(SourcesExportDocument document, SourcesImportMode mode,
                                                     std::optional<QString> passphrase) {
    requireReadableSources();
    LivenessToken alive = m_lib.livenessToken();
    const QList<IptvSource> imported =
        co_await SourcesExportDocument::materialize(std::move(document), std::move(passphrase));
    if (!alive || m_lib.isDisposed())
        throw ZelvError(QStringLiteral("The library was closed during the import"));
    requireReadableSources();

    // Merged with the list as it is now, after the document was opened.
    const QList<IptvSource> previous = m_sources;
    const QList<IptvSource> next = assignMissingSourceColors(
        keepStoredSecrets(mergeImportedSources(previous, imported, mode), previous));
    setSources(next);
    co_await saveSourcesOrRestore(previous);
    if (!alive) co_return int(next.size());

    if (mode == SourcesImportMode::replace) {
        QSet<QString> kept;
        for (const IptvSource& s : next)
            kept.insert(s.id());
        for (const IptvSource& s : previous) {
            if (kept.contains(s.id())) continue;
            // A source that came back meanwhile (an add, another import) keeps its secrets.
            if (sourceById(s.id())) continue;
            try {
                co_await m_lib.store().deleteSourcePassword(s.id());
            } catch (const std::exception& e) {
                // The new list is saved; a secret left behind is only logged.
                logW(u"sources", QStringLiteral("import could not delete the secrets of id=%1: %2")
                                     .arg(s.id(), errorText(e)));
            }
            if (!alive) co_return int(next.size());
        }
    }

    bumpSourcesRevision();
    dropSourceNameIndex();
    markSourceListLoaded();
    // The saved home shelves show nothing of sources that are gone or hidden now.
    m_lib.home().snapshot().pruneHomeShelfSnapshotToVisibleSources();
    m_lib.notifyListeners();
    m_lib.noteSyncableChange(true);
    m_lib.logSourcesFeatureSummary(QStringLiteral("import"));

    QSet<QString> importedIds, importedKeys;
    for (const IptvSource& s : imported) {
        importedIds.insert(s.id());
        const QString key = s.dedupeKey();
        if (!key.isEmpty()) importedKeys.insert(key);
    }
    for (const IptvSource& s : next) {
        if (!s.enabled()) continue;
        if (importedIds.contains(s.id())) {
            kickSoftSyncAfterHomeReady(s.id(), kSyncReasonImport);
            continue;
        }
        const QString key = s.dedupeKey();
        if (!key.isEmpty() && importedKeys.contains(key))
            kickSoftSyncAfterHomeReady(s.id(), kSyncReasonImport);
    }
    co_return int(next.size());
}

QCoro::Task<> SourcesTheme::loadDemoCatalog() {
    if (!sourceById(kDemoSourceId)) {
        requireReadableSources();
        const QList<IptvSource> previous = m_sources;
        QStringList inUse;
        for (const IptvSource& s : previous)
            if (s.color()) inUse.append(*s.color());
        IptvSource::Fields f;
        f.id = kDemoSourceId;
        f.type = IptvSourceType::custom;
        f.name = QStringLiteral("Demo — open media");
        f.playlistUrl = QStringLiteral("asset://demo/catalog.json");
        f.epgEnabled = true;
        f.enabled = true;
        f.vodEnabled = true;
        f.catalogVersion = 1;
        f.color = nextDefaultSourceColor(inUse, previous.size());
        f.createdAt = m_lib.clock().now();
        QList<IptvSource> list = previous;
        list.append(IptvSource(std::move(f)));
        setSources(std::move(list));
        co_await saveSourcesOrRestore(previous);
        m_lib.notifyListeners();
        m_lib.noteSyncableChange(true);
        m_lib.logSourcesFeatureSummary(QStringLiteral("add"));
    }
    co_await m_lib.sync().requestSourceSync(kDemoSourceId, false, false, kSyncReasonUnspecified);
}

QCoro::Task<> SourcesTheme::setSourceColor(QString sourceId, std::optional<QString> color) {
    const std::optional<QString> wanted = trimmedColor(color);
    const std::optional<IptvSource> found = sourceById(sourceId);
    if (!found || trimmedColor(found->color()) == wanted) co_return;
    requireReadableSources();
    const QList<IptvSource> previous = m_sources;
    QList<IptvSource> list = previous;
    for (IptvSource& s : list) {
        if (s.id() != sourceId) continue;
        IptvSource::Changes c;
        if (wanted)
            c.color = wanted;
        else
            c.clearColor = true;
        s = s.copyWith(c);
    }
    setSources(std::move(list));
    dropSourceNameIndex();
    bumpSourceLabelsRevision();
    m_lib.notifyListenersIgnoringGate();
    co_await saveSourcesOrRestore(previous);
    m_lib.noteSyncableChange(true);
}

std::optional<SourceColor> SourcesTheme::colorForSourceId(const std::optional<QString>& sourceId) {
    if (!sourceId || sourceId->isEmpty()) return std::nullopt;
    const QHash<QString, std::optional<QString>>& colors = sourceColorById();
    const auto it = colors.constFind(*sourceId);
    if (it == colors.constEnd()) return std::nullopt;
    return parseSourceColor(*it);
}

std::optional<SourceColor> SourcesTheme::sourceColorFor(const MediaItem& item) {
    return sourceColorFor(item, m_lib.history().isTrackerListShell(item),
                          m_lib.home().shelves().vodSourceCountFor(item));
}

std::optional<SourceColor> SourcesTheme::sourceColorFor(const MediaItem& item, bool trackerListShell,
                                                        int familySources) {
    if (trackerListShell) return std::nullopt;
    // A family several sources carry belongs to none of them.
    if (familySources >= 2) return std::nullopt;
    if (std::optional<SourceColor> own = colorForSourceId(item.sourceId())) return own;
    std::optional<QString> derived = recoveredSourceIdFor(item);
    if (!derived) derived = soleSourceIdForOrigin(item.origin());
    if (!derived) return std::nullopt;
    return colorForSourceId(derived);
}

} // namespace zelv
