// The group index and the home previews. The in-memory build walks a snapshot of the cache's
// keys and stores nothing when the cache changed meanwhile; the database pass reads the group
// counts and keeps what memory holds of each group. Every step after an await checks that the
// library still lives and, for the database pass, that no abort came in.

#include "library/vod/vod_group_index.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "foundation/async/liveness.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "ingest/rules/vod_grouping.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_families.h"
#include "library/vod/vod_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/vod/vod_catalog_db.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

// Decides which titles may enter the film shelf's candidates. Titles that fail, such as episodes,
// still go into their group's list.
bool isFilmCandidate(const MediaItem& item) {
    return item.kind() == MediaKind::vod && !item.seasonNumber() && !item.episodeNumber() &&
           !text::hasText(item.seriesId());
}

} // namespace

VodGroupIndex::VodGroupIndex(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

VodGroupIndex::~VodGroupIndex() = default;

// The scheduler given in the library's options takes precedence over the shared instance, so the
// busy check asks the one this library's sync was set up with.
SyncScheduler& VodGroupIndex::scheduler() const {
    SyncScheduler* own = m_lib.options().syncClient.scheduler;
    return own ? *own : SyncScheduler::instance();
}

// Keeps a built index usable after one title changed, without a rebuild. The group is the item's
// own, else the previous version's, else the empty name, under which the in-memory build files
// titles without a group.
void VodGroupIndex::replaceIndexedItem(const MediaItem& item, const std::optional<MediaItem>& previous) {
    if (!m_vodGroupIndex) return;
    const QString group = item.group().value_or(previous ? previous->group().value_or(QString()) : QString());
    const QList<MediaItem>* found = m_vodGroupIndex->find(group);
    if (!found) return;
    // A copy: a holder of the old list keeps seeing the old content.
    QList<MediaItem> list = *found;
    // A known title keeps its position in the list; an unknown one goes to the end.
    bool replaced = false;
    for (MediaItem& m : list)
        if (m.id() == item.id()) {
            m = item;
            replaced = true;
            break;
        }
    if (!replaced) list.append(item);
    m_vodGroupIndex->insert(group, std::move(list));
    // A title that moved group leaves its old group's list, which would show it with stale fields.
    const QString oldGroup = previous ? previous->group().value_or(QString()) : group;
    if (oldGroup == group) return;
    if (const QList<MediaItem>* old = m_vodGroupIndex->find(oldGroup)) {
        QList<MediaItem> left = *old;
        left.removeIf([&](const MediaItem& m) { return m.id() == item.id(); });
        // The list is written back only when the title was really in it.
        if (left.size() != old->size()) m_vodGroupIndex->insert(oldGroup, std::move(left));
    }
}

// The index counts as current only while its stored revision equals that of the on-demand cache.
// Both the in-memory build and the database pass record the revision, so the check serves either.
bool VodGroupIndex::vodGroupIndexCurrent() const {
    return m_vodGroupIndex && m_vodGroupIndexRevision &&
           *m_vodGroupIndexRevision == m_lib.vod().vodRevision();
}

void VodGroupIndex::invalidateHomeShelfCaches() {
    dropHomeCaches();
    Q_EMIT homeShelvesReset();
}

// Drops the finished shelves and buckets silently. The signal is left to
// invalidateHomeShelfCaches, so a change of the cache can discard them without announcing new
// shelves before there is anything better to show.
void VodGroupIndex::dropHomeCaches() {
    m_vodMoviePreviewCache.reset();
    m_vodSeriesPreviewCache.reset();
    m_catalogGroupBucketsCache.reset();
    m_catalogGroupBucketsKey.reset();
}

// The preview candidates go with the index because both were picked from the old cache content.
// The samples read from the database are kept, as they do not come from memory.
void VodGroupIndex::onVodCacheTouched() {
    m_vodGroupIndex.reset();
    m_vodGroupIndexRevision.reset();
    m_vodMoviePreviews.reset();
    m_vodSeriesPreviews.reset();
    dropHomeCaches();
}

// ---- the in-memory build ----

void VodGroupIndex::scheduleVodGroupIndexBuild() {
    if (m_vodGroupIndexBuilding || vodGroupIndexCurrent()) return;
    if (m_lib.vod().vodStreamCache().isEmpty()) return;
    // Flag and promise are set before the start because the build's first slice runs inside it: a
    // small cache is finished, and the flag lowered again, before start returns.
    m_vodGroupIndexBuilding = true;
    Promise<> done;
    m_vodGroupIndexBuild = done;
    m_ctx.scope.start(settle(
        finishVodGroupIndexBuild(m_lib.vod().locale().preferredContentLangs(), m_lib.vod().vodRevision()),
        done));
}

// Runs the work and passes its outcome to the promise, so several callers can wait for one run. An
// exception ends here and reaches only those who await the promise.
QCoro::Task<> VodGroupIndex::settle(QCoro::Task<> work, Promise<> done) {
    try {
        co_await std::move(work);
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}

QCoro::Task<> VodGroupIndex::finishVodGroupIndexBuild(QStringList langs, int revision) {
    LivenessToken alive = m_ctx.liveness.token();
    VodTheme& vod = m_lib.vod();
    try {
        SliceWatch watch;
        // The keys are copied once and looked up batch by batch, since the cache may change while
        // the loop has control. Their number is compared with the cache's size at the end.
        const QList<QString> keys = vod.vodStreamCache().keys();
        const qsizetype n = keys.size();
        const int mask = n > 50000 ? 31 : 63;
        GroupMap groups;
        VodPreviewCandidates films;
        VodPreviewCandidates series;
        // A group's first titles are those its row bucket takes: their keys are kept for it.
        const QStringList normalized = VodGrouping::normalizePreferredLangs(langs);
        const IptvLocale device = normalized.isEmpty()
                                      ? IptvLocale{}
                                      : IptvLocaleHints::normalize(IptvLocaleHints::contentLocale());
        // The titles past a group's first take their keys for the shelves alone.
        const VodAffinityLanguages affinity(device, normalized);
        const QString noGroup;
        const qsizetype batch = mask + 1;
        // These pointers lead into the cache's own storage and hold only until the next yield. The
        // vector is emptied and refilled for each batch and must not be read across an await.
        std::vector<const MediaItem*> run;
        run.reserve(size_t(batch));
        for (qsizetype start = 0; start < n; start += batch) {
            // A moved revision gives the build up without storing anything. The flag has to be
            // lowered first, or no later build could start.
            if (vod.vodRevision() != revision) {
                m_vodGroupIndexBuilding = false;
                co_return;
            }
            // Nothing else runs between two checkpoints: the titles up to the next one are found
            // first and their records fetched ahead, so the walk waits on memory once a batch
            // rather than at every title.
            const qsizetype end = std::min(n, start + batch);
            const QHash<QString, MediaItem>& cache = vod.vodStreamCache();
            run.clear();
            for (qsizetype i = start; i < end; ++i) {
                const auto found = cache.constFind(keys.at(i));
                if (found == cache.cend()) continue;
                run.push_back(&*found);
                prefetchHomeKeyFields(*found);
            }
            for (const MediaItem* item : run)
                prefetchHomeKeyTexts(*item);
            for (const MediaItem* entry : run) {
                const MediaItem& item = *entry;
                QList<MediaItem>& list = groups.slot(item.group() ? *item.group() : noGroup);
                list.append(item);
                // Series and films feed separate shelves; for everything else the pointer is null
                // and the title is only grouped.
                VodPreviewCandidates* candidates =
                    item.kind() == MediaKind::series ? &series : (isFilmCandidate(item) ? &films : nullptr);
                // The size is read after the append, so exactly the first kItemCap titles of a
                // group get their full key. Warming the memo here spares catalogGroupBuckets,
                // which shares it, the same work later.
                if (list.size() <= CatalogGroupBucketBuilder::kItemCap) {
                    const VodHomeKey& key = m_bucketMemo.warm(item, normalized, device);
                    if (candidates) candidates->insert(item, key);
                } else if (candidates) {
                    // Most titles of a big group rank after a full shelf's last: their
                    // affinity tells, and their title is not needed.
                    const int score = VodGrouping::localeAffinity(item, affinity);
                    // Only a title whose score could still earn a place pays for its lowercased
                    // display title.
                    if (candidates->mayTake(score))
                        candidates->insert(item, VodHomeKey{score, VodGrouping::lowerDisplayTitle(item)});
                }
            }
            // A batch shorter than the full size is the last. With 130 titles and batches of 64,
            // the third covers two titles and ends the walk without a yield; with 128 the second
            // is full, so a yield follows it.
            if (end - start < batch) break;
            co_await yieldUiIfDue(watch, QStringLiteral("vod-group-index-build"));
            if (!alive) co_return;
        }
        // Needed because that final yield may have let the cache change after the last check
        // inside the loop.
        if (vod.vodRevision() != revision) {
            m_vodGroupIndexBuilding = false;
            co_return;
        }
        if (vod.vodStreamCache().size() != n) {
            // Titles came or went during the walk: it starts again over the new cache.
            m_vodGroupIndexBuilding = false;
            // The flag must already be down, since scheduling returns at once while a build is
            // marked as running. The new build gets its own promise; whoever awaited this one
            // wakes and has to look again, as ensureVodGroupIndex does in its rounds.
            scheduleVodGroupIndexBuild();
            co_return;
        }
        // Index, revision and candidates are stored without an await between them, so no reader
        // sees a new index beside old candidates.
        m_vodGroupIndex = std::move(groups);
        m_vodGroupIndexRevision = revision;
        m_vodMoviePreviews = films.items();
        m_vodSeriesPreviews = series.items();
        ++m_vodPreviewRevision;
        m_vodGroupIndexBuilding = false;
        // Buckets made from a partial scan are cached under a key that does not change when the
        // index is finished. Dropping them here is what lets the complete index replace them.
        invalidateHomeShelfCaches();
        if (!m_lib.isDisposed()) m_lib.notifyListenersAfterIdle();
    } catch (const std::exception& e) {
        // After an await the object may be gone, so the token is checked before the flag is
        // touched.
        if (!alive) co_return;
        m_vodGroupIndexBuilding = false;
        logW(u"vod", u"group index build failed: " + QString::fromUtf8(e.what()));
    }
}

// ---- the database rebuild ----

bool VodGroupIndex::rebuildHeldBack() const {
    // While a manual sync holds sources or a catalogue writer is busy, the rebuild waits rather
    // than reading the database beside them.
    if (!m_lib.manualSyncHoldIds().isEmpty()) return true;
    if (scheduler().isCatalogWriterBusy()) return true;
    // A guide load only holds it back when it runs in this process.
    if (qEnvironmentVariable("ZELV_SYNC_INPROCESS") == u"1" &&
        (!m_lib.epgLoadingSourceIds().isEmpty() || m_lib.epg().mergedGuideReloadInFlight()))
        return true;
    return false;
}

// At most one rebuild runs at a time. When it is held back or aborted, the caller gets a promise
// that is already complete and the work is noted as pending, so a finished wait does not prove
// that the index was rebuilt.
Promise<> VodGroupIndex::startRebuildCoalesced() {
    if (m_vodGroupIndexAbort || rebuildHeldBack()) {
        m_lib.vod().setPostHydrateIndexesPending(true);
        Promise<> held;
        held.complete();
        return held;
    }
    // A request during a running pass asks for one more pass and waits for the whole run, so
    // changes made after the counts were read are still picked up. Ten such requests during one
    // pass still cause a single extra pass.
    if (m_vodGroupIndexRebuild) {
        m_vodGroupIndexRerun = true;
        return *m_vodGroupIndexRebuild;
    }
    // The number ties the clean-up to its own run, so a run that ends late cannot clear the
    // promise of a newer one.
    const uint64_t run = ++m_rebuildRun;
    Promise<> done;
    m_vodGroupIndexRebuild = done;
    m_ctx.scope.start(settle(runVodGroupIndexRebuild(run), done), [](std::exception_ptr) {
        // The error reached the callers that await the rebuild.
    });
    // The local copy is returned because the run may already have finished inside start and reset
    // the member.
    return done;
}

QCoro::Task<> VodGroupIndex::rebuildVodGroupIndexCoalesced() {
    const Promise<> rebuild = startRebuildCoalesced();
    co_await rebuild;
}

QCoro::Task<> VodGroupIndex::runVodGroupIndexRebuild(uint64_t run) {
    LivenessToken alive = m_ctx.liveness.token();
    const auto finish = [this, run] {
        if (m_rebuildRun != run) return;
        m_vodGroupIndexRebuild.reset();
        m_vodGroupIndexRerun = false;
    };
    try {
        while (!m_vodGroupIndexAbort) {
            // Lowered before each pass, so that after it the flag tells only of requests that
            // arrived while it ran.
            m_vodGroupIndexRerun = false;
            co_await UiStallWatchdog::span(QStringLiteral("vod-group-index"),
                                           [this] { return ensureVodGroupIndexFromDb(); });
            if (!alive) co_return;
            if (!m_vodGroupIndexRerun || m_lib.isDisposed() || m_vodGroupIndexAbort) break;
        }
    } catch (...) {
        // The state is cleared before the error travels on, or later requests would be attached to
        // a run that is already over.
        if (alive) finish();
        throw;
    }
    finish();
}

// Stops nothing at once: the flag is seen at the next check after an await. It stays up until
// ensureVodGroupIndex finds that nothing holds the rebuild back, and the pending mark keeps the
// skipped work from being forgotten.
void VodGroupIndex::abortForManualSync() {
    m_vodGroupIndexAbort = true;
    m_vodGroupIndexRerun = false;
    m_lib.vod().setPostHydrateIndexesPending(true);
}

QCoro::Task<> VodGroupIndex::ensureVodGroupIndexFromDb() {
    VodTheme& vod = m_lib.vod();
    if (!vod.useVodDb() || m_vodGroupIndexAbort) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    QElapsedTimer watch;
    watch.start();
    logI(u"vod", QStringLiteral("group-index from-db start"));
    co_await pumpUi(QStringLiteral("vod-group-index-enter"));
    if (!alive) co_return;
    if (m_vodGroupIndexAbort) {
        logI(u"vod", QStringLiteral("group-index from-db abort after enter"));
        co_return;
    }
    // No list means that all sources are allowed, as the log line below shows; an empty list is a
    // different case.
    const std::optional<QStringList> allowed = vod.store().vodAllowedSourceIds();
    const bool excludeAdult = vod.store().parentalExcludeAdult();
    logI(u"vod", u"group-index counts query begin allowed=" +
                     (allowed ? QString::number(allowed->size()) : QStringLiteral("all")));
    const QList<VodGroupCount> rows = co_await m_ctx.vodDb.listGroupCounts(allowed, excludeAdult);
    if (!alive) co_return;
    if (m_vodGroupIndexAbort) {
        logI(u"vod", QStringLiteral("group-index from-db abort after counts"));
        co_return;
    }
    logI(u"vod", QStringLiteral("group-index counts n=%1 ms=%2").arg(rows.size()).arg(watch.elapsed()));
    co_await pumpUi(QStringLiteral("vod-group-index-counts"));
    if (!alive) co_return;

    // The database names the groups; memory keeps the items it holds of each, and its groups
    // with visible items stay even when the database does not list them.
    const std::optional<GroupMap> current = m_vodGroupIndex;
    GroupMap next;
    for (const VodGroupCount& row : rows) {
        // A group that memory holds nothing of still enters the index, with an empty list, so its
        // name is known.
        const QList<MediaItem>* held = current ? current->find(row.name) : nullptr;
        next.insert(row.name, held && !held->isEmpty() ? *held : QList<MediaItem>());
    }
    if (current) {
        const SourcesTheme& sources = m_lib.sources();
        for (const auto& [name, items] : current->entries()) {
            if (items.isEmpty()) continue;
            QList<MediaItem> visible;
            for (const MediaItem& item : items)
                if (sources.isListedVodSourceVisible(item.sourceId())) visible.append(item);
            // Overwrites what the first loop stored under the name: of five held titles with three
            // visible, the three remain.
            if (!visible.isEmpty()) next.insert(name, std::move(visible));
        }
    }
    const qsizetype groupCount = next.size();
    m_vodGroupIndex = std::move(next);
    // The revision is read here and not at the start of the pass, because the lists were taken
    // from memory just above with no await in between.
    m_vodGroupIndexRevision = vod.vodRevision();

    // An abort from here on leaves the new index in place and skips only the caches and previews
    // that follow.
    if (m_vodGroupIndexAbort) co_return;
    co_await pumpUi(QStringLiteral("vod-group-index-cache"));
    if (!alive) co_return;
    co_await UiStallWatchdog::span(QStringLiteral("vod-group-cache"),
                                   [&vod] { return vod.store().refreshVodDbGroupCache(); });
    if (!alive || m_vodGroupIndexAbort) co_return;
    co_await pumpUi(QStringLiteral("vod-group-index-previews"));
    if (!alive) co_return;
    // The rows are captured by copy, so the lambda does not depend on this frame's variable.
    co_await UiStallWatchdog::span(QStringLiteral("vod-home-previews"),
                                   [this, rows] { return refreshHomeRowsFromDb(rows); });
    if (!alive) co_return;
    invalidateHomeShelfCaches();
    if (!m_lib.isDisposed()) m_lib.notifyListenersAfterIdle();
    logI(u"vod",
         QStringLiteral("group-index from-db done groups=%1 ms=%2").arg(groupCount).arg(watch.elapsed()));
}

QCoro::Task<> VodGroupIndex::refreshVodHomePreviewsFromDb() {
    VodTheme& vod = m_lib.vod();
    if (!vod.useVodDb()) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    // Both numbers are noted before the reads and compared after them. The two pages are awaited
    // one after the other, so a source removed between them would otherwise leave its titles on
    // the shelves.
    const int epoch = vod.store().vodHydrateEpoch();
    const int sourcesRevision = m_lib.sources().sourcesRevision();
    const std::optional<QStringList> allowed = vod.store().vodAllowedSourceIds();
    const bool excludeAdult = vod.store().parentalExcludeAdult();
    const QStringList langs = vod.locale().preferredContentLangs();
    try {
        QList<MediaItem> films = co_await m_ctx.vodDb.pageHomePreviewItems(allowed, excludeAdult, false);
        if (!alive) co_return;
        QList<MediaItem> series = co_await m_ctx.vodDb.pageHomePreviewItems(allowed, excludeAdult, true);
        if (!alive) co_return;
        // A removal or a source change meanwhile makes the pages stale.
        if (epoch != vod.store().vodHydrateEpoch() || sourcesRevision != m_lib.sources().sourcesRevision())
            co_return;
        VodHomeOrder::sortForHome(films, langs);
        VodHomeOrder::sortForHome(series, langs);
        m_vodMoviePreviews = std::move(films);
        m_vodSeriesPreviews = std::move(series);
        // This number is part of the preview cache's key, so shelves made from the earlier
        // candidates are no longer matched.
        ++m_vodPreviewRevision;
    } catch (const std::exception&) {
        // The previous candidates stay.
    }
}

QCoro::Task<> VodGroupIndex::refreshHomeRowsFromDb(QList<VodGroupCount> counts) {
    LivenessToken alive = m_ctx.liveness.token();
    co_await refreshVodHomePreviewsFromDb();
    if (!alive || m_vodGroupIndexAbort) co_return;
    co_await refreshCatalogGroupSamplesFromDb(std::move(counts));
}

QCoro::Task<> VodGroupIndex::refreshCatalogGroupSamplesFromDb(QList<VodGroupCount> counts) {
    VodTheme& vod = m_lib.vod();
    if (!vod.useVodDb()) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    const QStringList langs = vod.locale().preferredContentLangs();
    // The order the rows would rank the groups in, as far as names and sizes tell.
    struct Ranked {
        int score;
        int64_t count;
        QString lowerName;
        QString name;
    };
    std::vector<Ranked> ranked;
    for (const VodGroupCount& c : std::as_const(counts)) {
        // The trimmed name serves the tests and the ranking, while the name as the database gave
        // it is kept for the query, which has to match it.
        const QString name = c.name.trimmed();
        if (c.count < kGroupRowMinItems || name.isEmpty() || VodHomeOrder::isGenericGroupName(name)) continue;
        ranked.push_back({VodGrouping::groupHomeScore(name, {}, langs), c.count, name.toLower(), c.name});
    }
    // Higher score first, then the larger group, then the name. With equal scores a group of 300
    // titles precedes one of 120, and only equal counts are decided by the alphabet.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& x, const Ranked& y) {
        if (x.score != y.score) return x.score > y.score;
        if (x.count != y.count) return x.count > y.count;
        return x.lowerName < y.lowerName;
    });
    // Each remaining group costs one query, so the ranking is cut before the database is asked.
    if (ranked.size() > size_t(kSampledGroups)) ranked.resize(kSampledGroups);
    VodPageQuery query;
    query.excludeAdult = vod.store().parentalExcludeAdult();
    query.limit = CatalogGroupBucketBuilder::kItemCap;
    query.order = VodCatalogOrder::title;
    query.allowedSourceIds = vod.store().vodAllowedSourceIds();
    // Collected locally and stored only when every group has been read; a failure halfway leaves
    // the previous samples whole.
    QList<CatalogGroupBucket> samples;
    try {
        for (const Ranked& r : ranked) {
            query.groupName = r.name;
            QList<MediaItem> items = co_await m_ctx.vodDb.pageItems(query);
            if (!alive) co_return;
            samples.append({r.name, std::move(items)});
        }
    } catch (const std::exception&) {
        co_return; // the previous samples stay
    }
    m_dbGroupSamples = std::move(samples);
    // Part of the buckets' key, so the next call builds them again with the new samples.
    ++m_dbGroupSamplesRevision;
}

QCoro::Task<> VodGroupIndex::ensureVodGroupIndex() {
    LivenessToken alive = m_ctx.liveness.token();
    VodTheme& vod = m_lib.vod();
    co_await vod.store().ensureVodDiskHydrated();
    if (!alive) co_return;
    if (vod.useVodDb()) {
        // An earlier abort is lifted only when nothing holds the rebuild back. Otherwise the call
        // below returns at once and leaves the work pending.
        if (!rebuildHeldBack()) clearVodGroupIndexAbort();
        co_await rebuildVodGroupIndexCoalesced();
        if (!alive) co_return;
        if (m_vodGroupIndexRebuild) {
            // The promise is copied because the member is reset when the run ends, which happens
            // during this very await.
            const Promise<> running = *m_vodGroupIndexRebuild;
            co_await running;
        }
        co_return;
    }
    // A build can end without a current index when the cache changed under it, so waiting once is
    // not enough. The number of rounds is limited so that a cache in constant change cannot keep
    // the caller here forever.
    for (int round = 0; round < kEnsureBuildRounds; ++round) {
        if (vodGroupIndexCurrent() || vod.vodStreamCache().isEmpty()) break;
        scheduleVodGroupIndexBuild();
        if (!m_vodGroupIndexBuild) break;
        const Promise<> build = *m_vodGroupIndexBuild;
        co_await build;
        if (!alive) co_return;
    }
}

// ---- the home shelves ----

QList<MediaItem> VodGroupIndex::vodPreview(int limit, bool series) {
    VodTheme& vod = m_lib.vod();
    const SourcesTheme& sources = m_lib.sources();
    const QStringList langs = vod.locale().preferredContentLangs();
    const std::shared_ptr<ParentalLockProvider>& lock = sources.parentalLock;
    // Holds what the shelf is made from and filtered by: revisions, catalogue, sources, languages
    // and the state of the parental lock. An input added to this method must also be added here,
    // or an old shelf would be served after it changes.
    const PreviewKey key{series,
                         limit,
                         vod.vodRevision(),
                         m_vodPreviewRevision,
                         m_lib.catalogStamp(),
                         m_lib.catalog().size(),
                         sources.sourcesRevision(),
                         langs,
                         lock ? lock->lockFilterStamp() : QStringLiteral("none")};
    // One shelf is kept for films and one for series, so a call with another limit replaces the
    // one stored before.
    std::optional<PreviewCache>& cache = series ? m_vodSeriesPreviewCache : m_vodMoviePreviewCache;
    if (cache && cache->key == key) return cache->items;

    // Four times the limit is gathered because editions of one title collapse into a single tile:
    // for a shelf of 20, up to 80 titles are picked. A negative limit counts as zero.
    const qsizetype target = qsizetype(std::max(limit, 0)) * 4;
    QList<MediaItem> picked;
    QSet<QString> accepted;
    // The one gate for all three origins, namely candidates, cache and catalogue. An id is marked
    // as accepted only after passing the filters, and the first copy of it wins.
    const auto take = [&](const MediaItem& item) {
        if (picked.size() >= target) return;
        if (series ? item.kind() != MediaKind::series
                   : item.isEpisode() || (item.kind() != MediaKind::vod && item.kind() != MediaKind::local &&
                                          item.kind() != MediaKind::network))
            return;
        if (accepted.contains(item.id())) return;
        if (!sources.isListedVodSourceVisible(item.sourceId())) return;
        if (lock && lock->isItemHidden(item)) return;
        accepted.insert(item.id());
        picked.append(item);
    };
    const std::optional<QList<MediaItem>>& candidates = series ? m_vodSeriesPreviews : m_vodMoviePreviews;
    if (candidates && !candidates->isEmpty()) {
        for (const MediaItem& item : *candidates)
            take(item);
    } else {
        // Without candidates the index is requested for later calls, and this call makes do with a
        // scan of the cache.
        if (!vodGroupIndexCurrent()) {
            if (vod.useVodDb())
                requestVodGroupIndexRebuild();
            else
                scheduleVodGroupIndexBuild();
        }
        int scanned = 0;
        for (const MediaItem& item : vod.vodStreamCache()) {
            // The cap counts titles looked at, not those accepted, so a cache full of hidden
            // titles cannot make the scan long.
            if (scanned++ >= kPreviewScanCap || picked.size() >= target) break;
            take(item);
        }
    }
    for (const MediaItem& item : m_lib.catalog()) {
        if (picked.size() >= target) break;
        take(item);
    }
    QList<MediaItem> shelf = vod.families().collapseVodVariants(picked);
    // Sorting has to follow the collapse, which may put another edition in a title's place, and
    // precede the cut, which would otherwise drop better titles.
    VodHomeOrder::sortForHome(shelf, langs);
    if (shelf.size() > limit) shelf.resize(std::max(limit, 0));
    // The key was taken before the index was requested above. If that build finished meanwhile,
    // the preview revision has moved on and this shelf will not be reused.
    cache = PreviewCache{key, shelf};
    return shelf;
}

QList<CatalogGroupBucket> VodGroupIndex::catalogGroupBuckets() {
    VodTheme& vod = m_lib.vod();
    const SourcesTheme& sources = m_lib.sources();
    const QStringList langs = vod.locale().preferredContentLangs();
    // The sample revision belongs to the key because the samples feed the buckets directly; the
    // state of the index does not, so a finished build drops the cache itself.
    const BucketsKey key{m_lib.catalogStamp(),      m_lib.catalog().size(),   vod.vodRevision(),
                         sources.sourcesRevision(), m_dbGroupSamplesRevision, langs};
    if (m_catalogGroupBucketsCache && m_catalogGroupBucketsKey == key) return *m_catalogGroupBucketsCache;

    CatalogGroupBucketBuilder builder(
        [&sources](const std::optional<QString>& sourceId) {
            return sources.isListedVodSourceVisible(sourceId);
        },
        &m_bucketMemo);
    for (const MediaItem& item : m_lib.catalog())
        builder.consider(item);
    // The build's first slice runs here; a small catalogue is indexed within it.
    if (!vodGroupIndexCurrent()) scheduleVodGroupIndexBuild();
    // Asked again because the call above may just have finished the index. If not, a capped scan
    // of the cache stands in for it until the build is done.
    if (vodGroupIndexCurrent()) {
        for (const auto& [name, items] : m_vodGroupIndex->entries()) {
            const QString trimmed = name.trimmed();
            if (trimmed.isEmpty() || VodHomeOrder::isGenericGroupName(trimmed)) continue;
            builder.considerGroup(items);
        }
    } else {
        int walked = 0;
        for (const MediaItem& item : vod.vodStreamCache()) {
            if (walked++ >= kBucketScanCap) break;
            builder.consider(item);
        }
    }
    // With the database, memory holds few titles: the groups' titles come from its samples.
    if (vod.useVodDb())
        for (const CatalogGroupBucket& sample : std::as_const(m_dbGroupSamples))
            for (const MediaItem& item : sample.items)
                builder.consider(item);
    QList<CatalogGroupBucket> buckets = builder.finish(langs);
    m_catalogGroupBucketsCache = buckets;
    m_catalogGroupBucketsKey = key;
    return buckets;
}

// Titles already shown elsewhere are taken out before a row's size is judged. A bucket left with
// too few is skipped without using up a row, so the next bucket moves into its place.
QList<CatalogGroupPreview> VodGroupIndex::catalogGroupPreviews(const QSet<QString>& excludeIds) {
    QList<CatalogGroupPreview> out;
    for (const CatalogGroupBucket& bucket : catalogGroupBuckets()) {
        if (out.size() >= kGroupRows) break;
        QList<MediaItem> left;
        for (const MediaItem& item : bucket.items)
            if (!excludeIds.contains(item.id())) left.append(item);
        if (left.size() < kGroupRowMinItems) continue;
        if (left.size() > kGroupRowItems) left.resize(kGroupRowItems);
        out.append({std::move(left), bucket.name});
    }
    return out;
}

} // namespace zelv
