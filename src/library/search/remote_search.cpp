/*
 * Asks the remote sources for a query and folds their answers into the library.
 * searchRemoteSources is the outer call: it runs searchRemoteCatalogs for custom catalogues first,
 * then the media servers one after another, and hands growing lists of hits to onPartial. Pages
 * also go into the shared catalogue, where they replace older copies of the same items. A newer
 * search raises m_generation, and the current callback carries that news into the inner steps, so
 * a stale search stops before it writes another page.
 */
#include "library/search/remote_search.h"

#include "base/text.h"
#include "foundation/async/liveness.h"
#include "foundation/async/promise.h"
#include "foundation/async/timer_source.h"
#include "foundation/background/interactive_work_gate.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"
#include "ingest/m3u/local_source_path.h"
#include "ingest/plans/vod_search_index.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/iptv_search_query.h"
#include "services/catalogs/custom_catalog_client.h"
#include "services/catalogs/custom_catalog_http_client.h"

namespace zelv {

namespace {

const QString kTag = QStringLiteral("search");
const QString kCatalogTag = QStringLiteral("catalog");
// Above this the remote search line is a warning.
constexpr int64_t kSlowRemoteMs = 1500;

template <typename T> QCoro::Task<> settleInto(QCoro::Task<T> task, Promise<T> result) {
    try {
        result.complete(co_await std::move(task));
    } catch (...) {
        result.fail(std::current_exception());
    }
}

// The task's answer, or a TimeoutException once the limit passed; an answer after that is
// dropped.
template <typename T>
QCoro::Task<T> answerWithin(QCoro::Task<T> task, TimerSource& timers, std::chrono::milliseconds limit) {
    Promise<T> result;
    // QCoro starts a task when it is called and lets it run on when its handle is dropped, so the
    // work is under way here and its outcome comes through result.
    settleInto(std::move(task), result);
    std::unique_ptr<LoopTimer> timer = timers.newTimer([result, limit]() mutable {
        result.fail(std::make_exception_ptr(
            TimeoutException(QStringLiteral("no answer within %1 ms").arg(QString::number(limit.count())))));
    });
    // A task that settled without suspending needs no timer. Otherwise the first outcome counts:
    // the timer fails the promise, yet the task itself is not cancelled and may still be running
    // afterwards.
    if (!result.isCompleted()) timer->start(limit, false);
    co_return co_await result;
}

bool isOnDemandKind(const MediaItem& item) {
    return item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
}

// Adds the items whose ids are new; answers how many were added.
int addNew(QList<MediaItem>& hits, QSet<QString>& ids, const QList<MediaItem>& items) {
    int added = 0;
    for (const MediaItem& item : items) {
        // The first copy of an id is kept: with A in hits, a page of A and B adds B alone and
        // answers 1.
        if (ids.contains(item.id())) continue;
        ids.insert(item.id());
        hits.append(item);
        ++added;
    }
    return added;
}

// The catalogue without the source's items that the page names, then the page's items.
QList<MediaItem> catalogWithPage(const QList<MediaItem>& catalog, const QString& sourceId,
                                 const QList<MediaItem>& page) {
    // Both source and id must match for an item to be replaced. With A1, B1, A2 in the catalogue
    // and a page of source A holding a new A2 and A3, the result is A1, B1, A2, A3, so replaced
    // items move to the end.
    QSet<QString> pageIds;
    for (const MediaItem& item : page)
        pageIds.insert(item.id());
    QList<MediaItem> out;
    out.reserve(catalog.size() + page.size());
    for (const MediaItem& item : catalog)
        if (item.sourceId() != sourceId || !pageIds.contains(item.id())) out.append(item);
    out.append(page);
    return out;
}

// A page writes details only under its own items' ids and details ids.
DetailsMap ownDetailsOf(const CustomCatalogPage& page) {
    QSet<QString> own;
    for (const MediaItem& item : page.items) {
        own.insert(item.id());
        if (item.detailsId()) own.insert(*item.detailsId());
    }
    DetailsMap out;
    // With one item m1 whose details id is d1, entries for m1 and d1 are kept and one for x9 is
    // dropped, so a page cannot overwrite the details of titles it does not list.
    for (auto it = page.details.constBegin(); it != page.details.constEnd(); ++it)
        if (own.contains(it.key())) out.insert(it.key(), it.value());
    return out;
}

} // namespace

RemoteSearch::RemoteSearch(LibraryProvider& lib) : m_lib(lib) {}

RemoteSearch::~RemoteSearch() = default;

// Judges by type and, for a custom source, by a non-blank address. Whether the source is enabled
// is for the caller to check.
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
    // Stricter than sourceSupportsRemoteSearch: an asset address or a path to a local file is
    // refused as well, which also keeps such a source out of the cached-title search in
    // searchRemoteCatalogs.
    return !root.isEmpty() && !SourceSyncTheme::isAssetCatalogUrl(root) &&
           !LocalSourcePath::tryLocalFilePath(root);
}

bool RemoteSearch::advertisesSearch(const IptvSource& source) {
    // Compared without regard to case and outer spaces, so " Search " counts.
    for (const QString& word : source.catalogCapabilities())
        if (word.trimmed().toLower() == u"search") return true;
    return false;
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
        // The id is marked before the text is tested, so the catalogue's copy decides for an id
        // that is also in the stream cache, even when that copy does not match.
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

QCoro::Task<QList<MediaItem>> RemoteSearch::searchRemoteCatalogs(QString query, int limit,
                                                                 CatalogSearchOptions options) {
    QList<MediaItem> hits;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) co_return hits;
    QList<IptvSource> eligible;
    for (const IptvSource& source : m_lib.sources().sources())
        if (isSearchableCatalog(source) && (!options.sourceId || source.id() == *options.sourceId))
            eligible.append(source);
    if (eligible.isEmpty()) co_return hits;

    const LivenessToken alive = m_lib.livenessToken();
    const auto current = [&] { return !options.isCurrent || options.isCurrent(); };
    const auto publish = [&] {
        // The list handed over is the full set so far, not just the newest page.
        if (options.onPartial && current()) options.onPartial(hits);
    };
    QSet<QString> ids;
    bool catalogChanged = false;
    for (const IptvSource& source : eligible) {
        // Hits found so far are still returned after this break, but the check after the loop
        // skips saving and notifying.
        if (!current()) break;
        // A program without catalogue support answers from the cached titles alone.
        if (advertisesSearch(source) && m_lib.customCatalogClient().available()) {
            std::optional<CustomCatalogPage> page;
            try {
                // The client is shared, so its profile is set again for each request from this
                // loop.
                m_lib.customCatalogClient().profile = m_lib.sync().catalogClientProfile();
                if (!current()) break;
                page = co_await answerWithin(
                    searchCustomCatalog(m_lib.customCatalogClient(),
                                        options.context.value_or(RequestContext::background()),
                                        source.playlistUrl().value_or(QString()).trimmed(),
                                        m_lib.sync().customCatalogHeaders(source).value_or(HttpHeaders{}),
                                        limit, m_lib.sync().catalogLocaleParam(), trimmed, source.id()),
                    m_lib.timers(), kSourceTimeout);
            } catch (const CatalogSearchUnsupportedException&) {
                if (!alive) co_return hits;
                // The lack of a search endpoint is likely to last, so it is warned of once per
                // source; page stays empty and the cached titles answer below.
                if (!m_warnCatalogSearch404Once.contains(source.id())) {
                    m_warnCatalogSearch404Once.insert(source.id());
                    ZelvLog::w(kCatalogTag,
                               u"Custom catalog has no /search (" + source.name() + u"); using local titles");
                }
            } catch (const std::exception& e) {
                if (!alive) co_return hits;
                ZelvLog::w(kCatalogTag, u"Custom catalog search failed (" + source.name() + u')',
                           QString::fromUtf8(e.what()));
            }
            if (!alive) co_return hits;
            if (page) {
                if (!current()) break;
                const DetailsMap own = ownDetailsOf(*page);
                if (!own.isEmpty()) {
                    DetailsCache& details = m_lib.details().cache();
                    details.setDetailsCache(DetailsCache::mergeCatalogDetails(details.snapshot(), own));
                    if (!m_lib.isDisposed()) m_lib.schedulePersist(PersistTarget::detailsCache);
                }
                addNew(hits, ids, page->items);
                if (!page->items.isEmpty()) {
                    m_lib.setCatalog(catalogWithPage(m_lib.catalog(), source.id(), page->items));
                    catalogChanged = true;
                    bool replaced = false;
                    for (const MediaItem& item : page->items) {
                        if (!isOnDemandKind(item)) continue;
                        // touchVod decides between replacing the cached title and merely
                        // remembering it; only a replacement can lead to the variant index being
                        // dropped.
                        if (options.touchVod) {
                            m_lib.vod().store().replaceVodCacheItem(item);
                            replaced = true;
                        } else {
                            m_lib.vod().store().rememberVodCacheItem(item);
                        }
                    }
                    if (replaced && options.invalidateVariants)
                        m_lib.vod().families().invalidateVodVariantIndex();
                    publish();
                }
                // A page counts as the answer even when it is empty; the cached titles are for
                // sources that gave none.
                continue;
            }
        }
        if (addNew(hits, ids, searchCachedCustomCatalogTitles(limit, trimmed, source.id())) > 0) publish();
    }
    // Answers from cached titles leave the catalogue as it was, so there is nothing to save or
    // announce then.
    if (!alive || !current() || !catalogChanged) co_return hits;
    if (options.persist) {
        // Awaited, so that listeners are told after the write; the other branch merely schedules
        // it.
        co_await m_lib.persistence()->saveCatalog(m_lib.catalog());
        if (!alive) co_return hits;
    } else if (current()) {
        m_lib.schedulePersist(PersistTarget::catalog);
    }
    if (options.notify) m_lib.notifyListeners();
    co_return hits;
}

QCoro::Task<MediaServerPage> RemoteSearch::browseMediaServer(QString query, QString sourceId) {
    std::optional<IptvSource> source;
    for (const IptvSource& s : m_lib.sources().sources())
        if (s.id() == sourceId) {
            source = s;
            break;
        }
    if (!source) co_return MediaServerPage{};
    const LivenessToken alive = m_lib.livenessToken();
    co_return co_await m_lib.workGate().run(
        [this, alive, query, s = *source](RequestContext) -> QCoro::Task<MediaServerPage> {
            MediaServerClient& client = m_lib.sources().clientFor(s.type());
            const MediaServerSession session = co_await m_lib.sources().sessionFor(s);
            // answerWithin may have given up on this call long ago, so the library can be gone
            // when the session arrives; the client reference is used only after this check.
            if (!alive) co_return MediaServerPage{};
            co_return co_await client.browse(s, session, QString(), kRemoteSearchLimit, 0, query);
        });
}

QList<MediaItem> RemoteSearch::vodVariantsForSearch(const MediaItem& item,
                                                    const QHash<QString, QList<MediaItem>>& searchFamilies) {
    // The group passed in wins; an absent or empty one falls back to the library's own variants.
    if (const auto it = searchFamilies.constFind(item.id());
        it != searchFamilies.constEnd() && !it->isEmpty())
        return *it;
    return m_lib.vod().families().vodVariantsFor(item);
}

QCoro::Task<QList<MediaItem>>
RemoteSearch::searchRemoteSources(QString query, std::function<void(QList<MediaItem>)> onPartial,
                                  std::optional<QString> sourceId) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) co_return QList<MediaItem>{};
    // Raised after the blank check, so a blank query leaves a running search alone.
    const int generation = ++m_generation;
    const LivenessToken alive = m_lib.livenessToken();
    // alive comes first: once the library is gone, m_generation must not be read.
    const auto current = [this, alive, generation] { return alive && generation == m_generation; };
    co_return co_await m_lib.workGate().run([this, alive, trimmed, onPartial, sourceId, current](
                                                RequestContext context) -> QCoro::Task<QList<MediaItem>> {
        const int64_t started = m_lib.clock().monotonicMicros();
        QList<MediaItem> hits;
        QSet<QString> ids;
        const auto publish = [&] {
            if (onPartial && !hits.isEmpty() && current()) onPartial(hits);
        };
        // Saving and notifying are switched off for the inner call because this method does both
        // once, after the servers. The inner call already sends partial lists; its hits are added
        // again here so that ids also screens the servers' items.
        const int catalogCount = addNew(hits, ids,
                                        co_await searchRemoteCatalogs(trimmed, kRemoteSearchLimit,
                                                                      {.isCurrent = current,
                                                                       .onPartial = onPartial,
                                                                       .sourceId = sourceId,
                                                                       .invalidateVariants = false,
                                                                       .notify = false,
                                                                       .persist = false,
                                                                       .context = context}));
        // A search replaced by this point leaves without a log line, whereas one replaced during
        // the server loop still logs.
        if (!current()) co_return hits;
        if (catalogCount > 0) publish();

        int serverCount = 0;
        int asked = 0;
        // A copy, so that the loop is unharmed when the source list changes during a wait.
        const QList<IptvSource> sources = m_lib.sources().sources();
        for (const IptvSource& source : sources) {
            if (!current()) break;
            const IptvSourceType type = source.type();
            if (!source.enabled() || (sourceId && source.id() != *sourceId)) continue;
            if (type != IptvSourceType::jellyfin && type != IptvSourceType::emby &&
                type != IptvSourceType::plex)
                continue;
            // Counted before the answer, so servers that fail are included.
            ++asked;
            MediaServerPage page;
            try {
                page = co_await answerWithin(browseMediaServer(trimmed, source.id()), m_lib.timers(),
                                             kSourceTimeout);
            } catch (const std::exception&) {
                // A server that fails or keeps silent is skipped.
                continue;
            }
            // A page that arrives for an old search is thrown away here, before it reaches hits or
            // the catalogue.
            if (!current()) break;
            serverCount += addNew(hits, ids, page.items);
            if (!page.items.isEmpty()) {
                // The catalogue is read afresh for each server, since it may have changed during
                // the wait and those changes must be kept.
                m_lib.setCatalog(catalogWithPage(m_lib.catalog(), source.id(), page.items));
                publish();
            }
        }
        // Taken once, so saving and the log line agree; it is also true when the library is gone,
        // which the check below handles.
        const bool superseded = !current();
        if (!superseded && !hits.isEmpty()) {
            m_lib.schedulePersist(PersistTarget::catalog);
            m_lib.notifyListenersAfterIdle();
        }
        if (!alive) co_return hits;
        const int64_t ms = (m_lib.clock().monotonicMicros() - started) / 1000;
        QString line = u"remote in " + QString::number(ms) + u"ms qLen=" + QString::number(trimmed.size()) +
                       u" n=" + QString::number(hits.size()) + u" catalog=" + QString::number(catalogCount) +
                       u" mediaServer=" + QString::number(serverCount) + u" servers=" +
                       QString::number(asked);
        if (sourceId) line += u" source=1";
        if (superseded) line += u" superseded=1";
        m_lastLine = line;
        // The time covers catalogues and servers together, so several slow sources in a row can
        // make the line a warning.
        if (ms < kSlowRemoteMs)
            ZelvLog::slow(kTag, line, ms);
        else
            ZelvLog::w(kTag, line);
        co_return hits;
    });
}

} // namespace zelv
