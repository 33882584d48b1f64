// The on-demand hydrate: after start, the cache becomes ready either from the catalogue
// database (its count and group names) or from the side file merged into memory in slices. It
// runs once at a time; an idle (delayed) hydrate waits at a gate that a demand opens. A source
// removal moves the epoch, and a hydrate that sees it stops without touching the cache. Nothing
// is read before the source list is, and nothing is pruned on the strength of a list or a side
// file that could not be read.

#include "library/vod/vod_store.h"

#include "base/log_hook.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/trackers/trackers_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

namespace zelv {

namespace {

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

QString msOf(std::chrono::milliseconds d) {
    return QString::number(d.count());
}

} // namespace

// Stricter than the wait in waitForSourceList, which also ends for an unreadable list. Code that
// would lose items on an incomplete list (the prune and the move to the database) has to ask this
// first.
bool VodStore::sourceListRead() const {
    return m_lib.sources().sourceListLoaded() && !m_lib.sources().sourcesUnreadable();
}

// Disabled sources are included, so switching a source off does not make its titles prunable.
QSet<QString> VodStore::knownSourceIds() const {
    QSet<QString> ids;
    for (const IptvSource& s : m_lib.sources().sources())
        ids.insert(s.id());
    return ids;
}

// Returns at once when the list is loaded or known to be unreadable. Otherwise the promise is
// parked with the waiters; the stored copy and the awaited one share their state, so completing
// the former resumes this coroutine.
QCoro::Task<> VodStore::waitForSourceList() {
    if (m_lib.sources().sourceListLoaded() || m_lib.sources().sourcesUnreadable()) co_return;
    Promise<> read;
    m_sourceListWaiters.push_back(read);
    co_await read;
}

// Records the outcome in m_sideFileUnreadable, which pruneVodCacheToKnownSources consults before
// it writes the file again. The error is passed on so callers can tell an unreadable file from an
// empty one, and they must check their own liveness token afterwards.
QCoro::Task<QList<MediaItem>> VodStore::readSideFile() {
    // The read runs off the loop; the library may be gone when it answers.
    LivenessToken alive = m_ctx.liveness.token();
    try {
        QList<MediaItem> items = co_await m_sideFile.loadVodCache(knownSourceIds());
        if (alive) m_sideFileUnreadable = false;
        co_return items;
    } catch (const UnreadableSectionError&) {
        if (alive) m_sideFileUnreadable = true;
        throw;
    }
}

void VodStore::openIdleGate() {
    if (m_vodHydrateIdleGate) m_vodHydrateIdleGate->complete();
}

// ---- the single-flight entry ----

QCoro::Task<> VodStore::ensureVodDiskHydrated(std::chrono::milliseconds delay) {
    if (m_vodHydrated) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    // Zero or a negative delay means somebody needs the titles now; a positive one is an idle
    // hydrate that may wait.
    const bool demand = delay.count() <= 0;
    if (demand && !m_useVodDb) {
        // Tried here as well as inside the run, because a run parked at the idle gate would not
        // reach its own attempt until the gate opens. If this hydrates the cache, the gate is
        // still opened so that the parked run can end.
        co_await maybeMigrateVodJsonToDb();
        if (!alive) co_return;
        if (m_vodHydrated) {
            openIdleGate();
            co_return;
        }
    }
    if (demand && m_vodHydrateIdleGate && !m_vodHydrateIdleGate->isCompleted()) {
        logI(u"vod", u"disk hydrate demand opens idle gate queue=" + queueText());
        openIdleGate();
        // The opened run may have ended already.
        if (m_vodHydrated) co_return;
    }
    if (m_vodDiskHydrate) {
        logI(u"vod", u"disk hydrate join in-flight delayMs=" + msOf(delay) + u" idleWaiting=" +
                         boolText(m_vodHydrateIdleWaiting) + u" queue=" + queueText());
        // A copy, because the caller that started the run resets m_vodDiskHydrate when it ends,
        // possibly while this one is still resuming.
        const SharedTask<> running = *m_vodDiskHydrate;
        co_await running;
        co_return;
    }
    m_vodDiskHydrate.emplace(hydrateBody(delay));
    // An idle run stays silent here; it reports loading from runVodDiskHydrate, once past its
    // gate.
    if (demand) Q_EMIT loadingChanged();
    const SharedTask<> task = *m_vodDiskHydrate;
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        // Held back until the state below is cleared. Thrown straight through, the finished run
        // would stay in m_vodDiskHydrate and each later call would join it instead of starting a
        // new one.
        failure = std::current_exception();
    }
    if (!alive) co_return;
    m_vodDiskHydrate.reset();
    m_vodHydrateIdleWaiting = false;
    Q_EMIT loadingChanged();
    if (failure) std::rethrow_exception(failure);
}

// The wait for the source list is part of the shared run, so callers that join wait for it too,
// and an idle delay starts counting after it.
QCoro::Task<> VodStore::hydrateBody(std::chrono::milliseconds delay) {
    LivenessToken alive = m_ctx.liveness.token();
    co_await waitForSourceList();
    if (!alive) co_return;
    co_await runVodDiskHydrate(delay);
}

// Two things complete the gate: the timer after the delay, or openIdleGate on a demand. The
// timer's callback holds copies of the gate and the flag and does not touch this object. With a
// delay of 5000 ms and a demand after 1200 ms, the log shows early=true and waitedMs of about
// 1200.
QCoro::Task<> VodStore::waitAtIdleGate(std::chrono::milliseconds delay) {
    LivenessToken alive = m_ctx.liveness.token();
    m_vodHydrateIdleWaiting = true;
    Promise<> gate;
    m_vodHydrateIdleGate = gate;
    auto timedOut = std::make_shared<bool>(false);
    std::unique_ptr<LoopTimer> timer = m_ctx.timers.newTimer([gate, timedOut]() mutable {
        *timedOut = true;
        gate.complete();
    });
    timer->start(delay, false);
    logI(u"vod", u"disk hydrate idle-wait begin delayMs=" + msOf(delay));
    const int64_t started = m_ctx.clock.monotonicMicros();
    co_await gate;
    if (!alive) co_return;
    // After an early opening the timer is still pending; dropping it keeps it from completing the
    // gate a second time.
    timer.reset();
    logI(u"vod", u"disk hydrate idle-wait end early=" + boolText(!*timedOut) + u" waitedMs=" +
                     QString::number((m_ctx.clock.monotonicMicros() - started) / 1000));
    m_vodHydrateIdleWaiting = false;
    m_vodHydrateIdleGate.reset();
}

// ---- one run ----

QCoro::Task<> VodStore::runVodDiskHydrate(std::chrono::milliseconds delay) {
    LivenessToken alive = m_ctx.liveness.token();
    // Taken before the first suspension and compared after later ones: any difference means a
    // source removal happened in between and the items read may belong to a source that is gone.
    const int epoch = m_vodHydrateEpoch;
    QElapsedTimer watch;
    watch.start();
    int contributing = 0;
    for (const IptvSource& s : m_lib.sources().sources())
        contributing += s.enabled() && (s.type() != IptvSourceType::xtream || s.vodEnabled()) ? 1 : 0;
    logI(u"vod", u"disk hydrate scheduled delayMs=" + msOf(delay) + u" hydrated=" + boolText(m_vodHydrated) +
                     u" useDb=" + boolText(m_useVodDb) + u" sources=" + QString::number(contributing) +
                     u" queue=" + queueText());
    const auto total = [&] { return QString::number(watch.elapsed()); };
    try {
        // Only a hydrate from the side file is worth postponing; with the database already in use,
        // an idle run goes on without delay.
        if (delay.count() > 0 && !m_useVodDb && !m_vodHydrated) {
            co_await waitAtIdleGate(delay);
            if (!alive) co_return;
        }
        // The flag is read again because a demand may have switched to the database while this run
        // was at the gate.
        if (!m_useVodDb) {
            co_await maybeMigrateVodJsonToDb();
            if (!alive) co_return;
        }
        if (m_useVodDb) {
            co_await finishVodDiskHydrateViaDb(epoch, watch);
            co_return;
        }
        if (m_vodHydrated) {
            logI(u"vod", u"disk hydrate skip after sqlite probe useDb=" + boolText(m_useVodDb) +
                             u" hydrated=" + boolText(m_vodHydrated) + u" totalMs=" + total());
            co_return;
        }
        if (epoch != m_vodHydrateEpoch) {
            logI(u"vod", u"disk hydrate cancelled epoch-mismatch before-parse elapsedMs=" + total());
            co_return;
        }
        if (delay.count() > 0) Q_EMIT loadingChanged();
        logI(u"vod", u"disk hydrate parse start elapsedMs=" + total() + u" queue=" + queueText());
        QList<MediaItem> items;
        try {
            items = co_await readSideFile();
        } catch (const UnreadableSectionError& e) {
            if (!alive) co_return;
            // Its bytes were kept aside; memory keeps what it has, and nothing is pruned.
            logW(u"vod", u"disk hydrate side file unreadable totalMs=" + total() + u": " + e.message());
            // Counts as hydrated, so later calls return at once and do not read the same file
            // again.
            m_vodHydrated = true;
            co_return;
        }
        if (!alive) co_return;
        if (items.isEmpty()) {
            m_vodHydrated = true;
            logI(u"vod", u"disk hydrate done items=0 (empty/missing) totalMs=" + total());
            co_return;
        }
        if (epoch != m_vodHydrateEpoch) {
            logI(u"vod",
                 u"disk hydrate cancelled epoch-mismatch after-parse items=" + QString::number(items.size()));
            co_return;
        }
        bool merged = false;
        {
            LibraryCore::QuietScope quiet(m_lib);
            // Grown in the merge, the table would be rehashed whole inside one slice (tens of
            // milliseconds at 100,000 titles); sized first, it rehashes only what it holds.
            if (m_vodStreamCache.size() < items.size())
                m_vodStreamCache.reserve(m_vodStreamCache.size() + items.size());
            for (qsizetype i = 0; i < items.size(); ++i) {
                // Both are checked for each item since pumpUi lets other work run, and that work
                // may remove a source or enable the database. The loop walks the local list by
                // index, so changes to the cache do not disturb it.
                if (epoch != m_vodHydrateEpoch || m_useVodDb) break;
                const MediaItem& item = items.at(i);
                m_vodStreamCache.insert(item.id(), item);
                merged = true;
                // The slice is counted from one: with slices of 500, the first pause comes after i
                // = 499.
                if ((i + 1) % kHydrateSliceItems == 0) {
                    co_await pumpUi(QStringLiteral("vod-hydrate-merge"));
                    if (!alive) co_return;
                }
            }
            // A merge cut short is pruned too: items of the removed source may already be in the
            // cache, and stopping without this would leave them there.
            if (merged || epoch != m_vodHydrateEpoch) {
                co_await pruneVodCacheToKnownSources();
                if (!alive) co_return;
            }
            if (epoch != m_vodHydrateEpoch) {
                logI(u"vod", u"disk hydrate cancelled epoch-mismatch during-merge items=" +
                                 QString::number(items.size()));
                co_return;
            }
            if (m_useVodDb) {
                logI(u"vod", u"disk hydrate abandoned json merge after sqlite enable items=" +
                                 QString::number(items.size()));
                co_return;
            }
            touchVodCache();
        }
        if (epoch != m_vodHydrateEpoch || m_useVodDb) co_return;
        // Set before the signal, so a listener that asks for a hydrate in response returns
        // immediately.
        m_vodHydrated = true;
        schedulePostHydrateFollowups();
        logI(u"vod", u"disk hydrate done items=" + QString::number(m_vodStreamCache.size()) + u" totalMs=" +
                         total() + u" queue=" + queueText());
        Q_EMIT vodChanged();
    } catch (const std::exception& e) {
        // The failure ends here and is not rethrown. When it struck before m_vodHydrated was set,
        // the next call to ensureVodDiskHydrated starts a fresh run.
        if (!alive) co_return;
        logW(u"vod", u"disk hydrate failed totalMs=" + total() + u": " + errorText(e));
    }
}

// The epoch is compared once, on entry. The timer comes by value, still counting from the start of
// the run, so the logged total includes any gate wait.
QCoro::Task<> VodStore::finishVodDiskHydrateViaDb(int epoch, QElapsedTimer watch) {
    if (epoch != m_vodHydrateEpoch) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    bool counted = false;
    try {
        std::optional<int64_t> cached = co_await m_ctx.vodDb.cachedItemCount();
        if (!alive) co_return;
        // A stored count spares a recount; without one the count is refreshed and stored for the
        // next start.
        if (cached) {
            m_vodDbCount = *cached;
        } else {
            co_await refreshVodDbCountCache();
            if (!alive) co_return;
            co_await m_ctx.vodDb.storeCachedItemCount(m_vodDbCount);
        }
        counted = true;
    } catch (const std::exception&) {
    }
    if (!alive) co_return;
    // Done outside the handler because co_await is not allowed in a catch block. It also runs when
    // the count succeeded but storing it threw; an error here reaches the handler in
    // runVodDiskHydrate.
    if (!counted) co_await refreshVodDbCountCache();
    if (!alive) co_return;
    m_vodHydrated = true;
    co_await pumpUi(QStringLiteral("vod-hydrate-previews"));
    if (!alive) co_return;
    VodGroupIndex& groups = m_lib.vod().groups();
    // With the abort flag set, the candidates and group names are skipped, yet the hydrate still
    // completes and signals.
    if (!groups.vodGroupIndexAbort()) {
        co_await groups.refreshVodHomePreviewsFromDb();
        if (!alive) co_return;
        co_await pumpUi(QStringLiteral("vod-hydrate-group-cache"));
        if (!alive) co_return;
        co_await refreshVodDbGroupCache();
        if (!alive) co_return;
    }
    // The revision is part of PreviewKey, so it moves before the signal: shelves rebuilt in
    // response no longer match the lists cached under the old key.
    groups.bumpVodPreviewRevision();
    Q_EMIT homeShelvesReset();
    schedulePostHydrateFollowups();
    logI(u"vod", u"disk hydrate done via sqlite count=" + QString::number(m_vodDbCount) + u" totalMs=" +
                     QString::number(watch.elapsed()) + u" (group-index deferred)");
    Q_EMIT vodChanged();
}

// ---- the one-time switch or move ----

QCoro::Task<> VodStore::maybeMigrateVodJsonToDb() {
    if (m_useVodDb) co_return;
    LivenessToken alive = m_ctx.liveness.token();
    try {
        // Items already in the database win: the store switches over without reading the side
        // file.
        if (co_await m_ctx.vodDb.hasItems()) {
            if (!alive) co_return;
            co_await enableVodDb(QStringLiteral("existing-db"));
            co_return;
        }
        if (!alive) co_return;
        // Items of sources missing from a list that was not read would be lost by the move.
        if (!sourceListRead()) co_return;
        QList<MediaItem> items;
        try {
            items = co_await readSideFile();
        } catch (const UnreadableSectionError& e) {
            if (alive) logW(u"vod", u"json→sqlite migrate skipped: side file unreadable: " + e.message());
            co_return;
        }
        if (!alive || items.isEmpty()) co_return;
        logI(u"vod", u"migrating json cache → sqlite n=" + QString::number(items.size()));
        // The order protects the titles: the side file is emptied only after the database has
        // taken them and the move is marked. An exception before that leaves the file as it was
        // and the store on its in-memory path.
        co_await m_ctx.vodDb.migrateFromMediaItems(items);
        if (!alive) co_return;
        co_await m_ctx.vodDb.markMigratedFromJson();
        if (!alive) co_return;
        co_await m_sideFile.saveVodCache({});
        if (!alive) co_return;
        co_await enableVodDb(QStringLiteral("migrate-json"));
    } catch (const std::exception& e) {
        if (alive) logW(u"vod", u"json→sqlite migrate failed: " + errorText(e));
    }
}

// ---- pruning ----

QCoro::Task<bool> VodStore::pruneVodCacheToKnownSources() {
    if (!sourceListRead()) {
        logI(u"vod", QStringLiteral("prune skip (source list not read)"));
        co_return false;
    }
    LivenessToken alive = m_ctx.liveness.token();
    QSet<QString> known = knownSourceIds();
    // Items without a source id and local ones are kept. With known sources a and b, an item of c
    // goes, while one with no id stays.
    const auto unknown = [&known](const MediaItem& item) {
        const QString id = item.sourceId().value_or(QString());
        return !id.isEmpty() && id != kLocalSourceId && !known.contains(id);
    };
    const auto dropUnknownFromMemory = [&] {
        for (auto it = m_vodStreamCache.begin(); it != m_vodStreamCache.end();)
            it = unknown(*it) ? m_vodStreamCache.erase(it) : std::next(it);
    };
    if (m_useVodDb) {
        // The database gets just a set of ids to keep, so the exceptions the lambda makes for
        // memory must be spelled out as members of it.
        QSet<QString> keep = known;
        keep.insert(kLocalSourceId);
        keep.insert(kUnknownSourceId);
        const int64_t deleted = co_await m_ctx.vodDb.pruneUnknownSources(std::move(keep));
        if (!alive || deleted == 0) co_return false;
        dropUnknownFromMemory();
        touchVodCache();
        co_await refreshVodDbCountCache();
        // Still true: the rows are deleted even though the library has gone.
        if (!alive) co_return true;
        Q_EMIT vodChanged();
        co_return true;
    }
    const qsizetype before = m_vodStreamCache.size();
    dropUnknownFromMemory();
    if (m_vodStreamCache.size() == before) co_return false;
    touchVodCache();
    Q_EMIT vodChanged();
    if (m_sideFileUnreadable) co_return true; // what the file held stays aside, unwritten
    co_await persistVodCache();
    co_return true;
}

// ---- the follow-ups ----

void VodStore::schedulePostHydrateFollowups() {
    // The newest schedule wins. If a second hydrate raises the generation from 1 to 2 while the
    // first follow-up sleeps, that one wakes, sees 2 and stops, so the work is not done twice.
    const uint64_t generation = ++m_followupGeneration;
    m_lib.vod().setPostHydrateIndexesPending(false);
    logI(u"vod", u"post-hydrate followups scheduled settleMs=" + msOf(kPostHydrateSettle) +
                     u" accueilNotify=defer-to-group-index queue=" + queueText());
    m_ctx.scope.start(postHydrateFollowups(m_ctx.liveness.token(), generation));
}

QCoro::Task<> VodStore::postHydrateFollowups(LivenessToken alive, uint64_t generation) {
    co_await m_ctx.timers.sleep(kPostHydrateSettle);
    if (!alive || m_lib.isDisposed() || generation != m_followupGeneration) co_return;
    logI(u"vod", u"post-hydrate settle -> hay + tracker relinks queue=" + queueText());
    m_lib.trackers().relinkAfterCatalogLoad();
    co_await m_ctx.timers.sleep(kPostHydrateIndexDelay);
    // Checked anew after each sleep, since disposal or a newer schedule can come during either.
    if (!alive || m_lib.isDisposed() || generation != m_followupGeneration) co_return;
    const bool allowIdle = m_lib.allowIdleBackgroundWork();
    const bool abort = m_lib.vod().groups().vodGroupIndexAbort();
    if (allowIdle && !abort) {
        m_lib.vod().runPostHydrateIndexes();
    } else {
        // Leaves a mark that the indexes are still owed; the next schedulePostHydrateFollowups
        // clears it and tries again after both delays.
        m_lib.vod().setPostHydrateIndexesPending(true);
        logI(u"vod", u"post-hydrate indexes deferred allowIdle=" + boolText(allowIdle) + u" abort=" +
                         boolText(abort) + u" — resume on focus");
    }
}

} // namespace zelv
