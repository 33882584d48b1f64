// Foreground and background, window focus and blur, the shell thaw after the user comes back,
// the restart of paused live-category prefetches, and the reaction to a stalled event loop.

#include "base/log_hook.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/home/home_shelves.h"
#include "library/home/library_home.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/sync/source_sync_handle.h"
#include "library/vod/vod_theme.h"

#include <algorithm>

namespace zelv {

namespace {

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Sorted, every id longer than the limit cut to its first characters: stall lines stay short.
QStringList shortIds(const QSet<QString>& ids) {
    QStringList out(ids.begin(), ids.end());
    // Sorted before the cut, because a QSet has no fixed order and log lines should compare. Ids
    // that share their first characters turn into equal entries and all stay, so the list keeps
    // the size of the set.
    out.sort();
    for (QString& id : out)
        if (id.size() > LibraryCore::kSnapshotIdChars) id.truncate(LibraryCore::kSnapshotIdChars);
    return out;
}

} // namespace

// ---- foreground ----

void LibraryCore::setAppForeground(bool foreground) {
    if (isDisposed()) return;
    // Unlike setDesktopShellActive, there is no check for a repeated call: a second call with the
    // same value goes through all the steps again. Each of them has to bear that, as
    // pauseLiveCategoryPrefetches does by returning 0 once nothing runs.
    if (!foreground) {
        // Whatever is dirty is written now: the process may not come back.
        m_scope.start(flushPendingWrites());
        m_appForeground = false;
        ++m_idleGeneration;
        cancelShellThaw();
        // Going to the background holds the whole queue, while a blur only takes out the
        // opportunistic jobs and lets the rest run. The pending jobs stay queued until the
        // foreground branch lifts the pause.
        m_backgroundQueue->setPaused(true);
        m_vod->cancelVodVariantIndexResume();
        startup().stopIdleCoalesce();
        if (const int paused = pauseLiveCategoryPrefetches(); paused > 0)
            logI(u"tv", u"prefetch live categories cancel on background n=" + QString::number(paused));
        const bool building = m_vod->vodVariantIndexBuilding();
        if (building || m_vodIndexDeferred) {
            m_vodIndexDeferred = true;
            // An earlier blur time is kept, so the absence counts from the moment the user left
            // the window. Blur at 10 s, background at 40 s, focus at 100 s: the focus reports 90
            // s, not 60 s.
            if (!m_shellBlurredAtMicros) m_shellBlurredAtMicros = m_timers->clock().monotonicMicros();
        }
        logI(u"lifecycle", u"background queuePending=" + QString::number(m_backgroundQueue->pendingCount()) +
                               u" deferredIndex=" + boolText(m_vodIndexDeferred) + u" idleGen=" +
                               QString::number(m_idleGeneration));
        return;
    }
    m_appForeground = true;
    // The shell can still be marked inactive here if no focus event came. The call below runs the
    // whole focus path first; the steps after it then repeat part of that under the reason
    // "foreground", which is why thaw and prefetch resume must tolerate being started twice in a
    // row.
    if (!m_desktopShellActive) {
        logW(u"desktop", QStringLiteral("recover shell on foreground (missed onWindowFocus)"));
        setDesktopShellActive(true);
    }
    beginShellThaw(QStringLiteral("foreground"));
    startup().coalesceIdleJobsAfterResume(QStringLiteral("foreground"));
    m_backgroundQueue->setPaused(false);
    resumeLiveCategoryPrefetchAfterFocus();
    logI(u"lifecycle", u"foreground queuePending=" + QString::number(m_backgroundQueue->pendingCount()) +
                           u" deferredIndex=" + boolText(m_vodIndexDeferred));
    // No blur length is measured on this path, so none is passed; the focus path passes one.
    m_vod->scheduleDeferredVodVariantIndexResume(QStringLiteral("foreground"), std::nullopt);
}

// ---- focus and blur ----

void LibraryCore::setDesktopShellActive(bool active) {
    if (isDisposed()) return;
    // Only a blur is held back; a focus always gets through. The shell stays marked active
    // meanwhile, so the focus that follows an ignored blur finds nothing changed and returns below
    // without a thaw.
    if (!active && !m_manualSyncHoldIds.isEmpty()) {
        logI(u"desktop",
             u"ignore shell blur during manual sync hold n=" + QString::number(m_manualSyncHoldIds.size()));
        return;
    }
    if (active == m_desktopShellActive) return;
    m_desktopShellActive = active;
    const int64_t now = m_timers->clock().monotonicMicros();
    if (active) {
        beginShellThaw(QStringLiteral("focus"));
        // Microseconds become milliseconds here and whole seconds in the log: 90,500,000 µs gives
        // 90,500 ms and "90s". With no blur recorded yet, the length is 0.
        const std::chrono::milliseconds blurredFor(
            m_shellBlurredAtMicros ? (now - *m_shellBlurredAtMicros) / 1000 : 0);
        startup().coalesceIdleJobsAfterResume(QStringLiteral("focus"));
        resumePostHydrateIndexesIfNeeded();
        resumeLiveCategoryPrefetchAfterFocus();
        logI(u"desktop", u"shell focus blurFor=" + QString::number(blurredFor.count() / 1000) +
                             u"s deferredIndex=" + boolText(m_vodIndexDeferred) + u" queuePending=" +
                             QString::number(m_backgroundQueue->pendingCount()));
        m_vod->scheduleDeferredVodVariantIndexResume(QStringLiteral("focus"), blurredFor);
        return;
    }
    ++m_idleGeneration;
    cancelShellThaw();
    m_shellBlurredAtMicros = now;
    m_vod->cancelVodVariantIndexResume();
    startup().stopIdleCoalesce();
    const bool building = m_vod->vodVariantIndexBuilding();
    const bool hasIndex = m_vod->hasVodVariantIndex();
    // Deferred when a build was under way, or when streams are cached but have no index yet. In
    // other cases the flag keeps its value, so an earlier deferral is not lost by a second blur.
    if (building || (!hasIndex && !m_vod->vodStreamCache().isEmpty())) m_vodIndexDeferred = true;
    if (const int paused = pauseLiveCategoryPrefetches(); paused > 0)
        logI(u"tv", u"prefetch live categories cancel on blur n=" + QString::number(paused));
    // The queue keeps running on blur; only the opportunistic jobs go.
    const int dropped = m_backgroundQueue->cancelPending(kOpportunisticJobTags);
    if (dropped > 0) {
        m_idleVodWarmQueued = false;
        m_idleSourceSyncQueued = false;
    }
    logI(u"desktop", u"shell blur deferredIndex=" + boolText(m_vodIndexDeferred) + u" droppedIdle=" +
                         QString::number(dropped) + u" queuePending=" +
                         QString::number(m_backgroundQueue->pendingCount()) + u" idleGen=" +
                         QString::number(m_idleGeneration));
}

// Moves the running prefetches to the paused list and returns how many were running, not how many
// ids were new to that list. With sources A, B, C, running {C, X, A} and paused [A], the paused
// list becomes [A, C, X] and the result is 3.
int LibraryCore::pauseLiveCategoryPrefetches() {
    if (m_liveCategoryPrefetchIds.isEmpty()) return 0;
    // In source order, so that they restart in the order the user arranged them.
    QStringList ids;
    for (const IptvSource& s : sources().sources())
        if (m_liveCategoryPrefetchIds.contains(s.id())) ids.append(s.id());
    // Running ids that match no current source are not lost: they go last, sorted, since the set
    // gives no stable order. The resume job drops them when its lookup finds no source.
    QStringList rest;
    for (const QString& id : m_liveCategoryPrefetchIds)
        if (!ids.contains(id)) rest.append(id);
    rest.sort();
    ids += rest;
    for (const QString& id : ids)
        if (!m_pausedLiveCategoryPrefetchIds.contains(id)) m_pausedLiveCategoryPrefetchIds.append(id);
    // Each running prefetch sees its id gone at its next category and stops.
    const int count = int(m_liveCategoryPrefetchIds.size());
    m_liveCategoryPrefetchIds.clear();
    return count;
}

// ---- thaw ----

void LibraryCore::beginShellThaw(const QString& reason) {
    if (isDisposed()) return;
    m_shellThawing = true;
    m_shellThawReason = reason;
    if (!m_shellThawTimer) m_shellThawTimer = m_timers->newTimer([this] { onShellThawDone(); });
    // A thaw already running starts over at full length, and the latest reason is the one logged
    // at its end. Focus followed directly by foreground therefore gives one end, not two.
    m_shellThawTimer->stop();
    logI(u"lifecycle", u"shell thaw start reason=" + reason);
    m_shellThawTimer->start(kShellThaw, false);
}

// A notification held back in m_notifyAfterThaw is not sent or forgotten here; it waits for the
// end of the next thaw.
void LibraryCore::cancelShellThaw() {
    if (m_shellThawTimer) m_shellThawTimer->stop();
    m_shellThawing = false;
}

void LibraryCore::onShellThawDone() {
    if (isDisposed()) return;
    // Cleared before the notification below: notifyListenersAfterIdle would otherwise see a
    // running thaw and only set m_notifyAfterThaw again.
    m_shellThawing = false;
    logI(u"lifecycle", u"shell thaw done reason=" + m_shellThawReason);
    if (m_notifyAfterThaw) {
        m_notifyAfterThaw = false;
        notifyListenersAfterIdle();
        m_syncStatusTick->tick();
    }
    // The focus path made the same attempt while the thaw was still running. If a condition
    // refused it then, this is the next chance.
    resumePostHydrateIndexesIfNeeded();
    m_home->shelves().scheduleHomeFamilyHydratePump();
}

// ---- resumed work ----

void LibraryCore::resumeLiveCategoryPrefetchAfterFocus() {
    if (isDisposed() || m_pausedLiveCategoryPrefetchIds.isEmpty()) return;
    LivenessToken alive = m_liveness.token();
    // The job works on its own copy, because it waits before using the ids and removes entries
    // from the member list while it loops.
    const QStringList ids = m_pausedLiveCategoryPrefetchIds;
    // A job queued under the same tag replaces a pending one.
    m_scope.start(m_backgroundQueue->enqueue(
        [this, ids, alive] { return resumeLiveCategoryPrefetchJob(ids, alive); },
        QStringLiteral("live-category-prefetch-resume"), BackgroundPriority::low, alive));
}

// Both parameters are taken by value, so the coroutine keeps them across its wait, when the
// caller's own are gone. After the wait, alive is tested before any member is touched, since the
// library may have been destroyed meanwhile.
QCoro::Task<> LibraryCore::resumeLiveCategoryPrefetchJob(QStringList ids, LivenessToken alive) {
    // The thaw that the focus itself started still runs when the job is queued: it is only
    // checked after the wait, with the other conditions.
    if (!alive || isDisposed() || !attentionApartFromThaw()) co_return;
    co_await m_timers->sleep(kLiveCategoryPrefetchResumeDelay);
    for (const QString& id : ids) {
        // Tested again for each id, as conditions can change with every prefetch started. Leaving
        // here keeps the remaining ids in the paused list, so a later focus can queue them again.
        if (!alive || isDisposed() || !allowIdleBackgroundWork()) co_return;
        const std::optional<IptvSource> source = sources().sourceById(id);
        // The source may have been removed or changed to another type during the pause. Its id is
        // taken off the paused list, or each focus would bring it up again.
        if (!source || source->type() != IptvSourceType::xtream) {
            m_pausedLiveCategoryPrefetchIds.removeAll(id);
            continue;
        }
        // This source is already being prefetched; a second run beside it is not started.
        if (m_liveCategoryPrefetchIds.contains(id)) continue;
        m_live->prefetchXtreamLiveCategories(*source);
    }
}

int LibraryCore::syncSchedulerDepth() const {
    return SyncScheduler::instance().depth();
}

void LibraryCore::resumePostHydrateIndexesIfNeeded() {
    // Every early return below leaves the pending state alone, so the call can be repeated freely:
    // both a focus and the end of a thaw make it, and the first to pass all conditions runs the
    // indexes.
    if (!m_vod->postHydrateIndexesPending()) return;
    if (!m_vod->vodHydrated()) return;
    if (isDisposed() || !allowIdleBackgroundWork() || !m_manualSyncHoldIds.isEmpty()) return;
    if (syncSchedulerDepth() != 0) return;
    // Either a guide still loading for some source or a reload of the merged guide holds the
    // indexes back. Nothing is scheduled from here; the work waits for another call.
    const bool guideBusy = !m_epgLoadingSourceIds.isEmpty() || m_epg->mergedGuideReloadInFlight();
    if (guideBusy) {
        logI(u"vod", QStringLiteral("post-hydrate indexes wait for guide"));
        return;
    }
    logI(u"vod", QStringLiteral("post-hydrate indexes resume after focus"));
    m_vod->clearVodGroupIndexAbort();
    m_vod->runPostHydrateIndexes();
}

// ---- stalls ----

LibraryWorkDebugSnapshot LibraryCore::debugWorkSnapshot() const {
    // Only reads state, so it can be taken in the middle of any work. The id sets are copied in
    // shortened form, fit for a log line but not for looking up sources.
    LibraryWorkDebugSnapshot s;
    s.route = ZelvLog::currentRouteOrDash();
    s.stallPhase = UiStallWatchdog::phase();
    s.yieldAgeMs = UiStallWatchdog::lastYieldAgeMs();
    s.foreground = m_appForeground;
    s.shellActive = m_desktopShellActive;
    s.shellThawing = m_shellThawing;
    s.uiQuiet = uiQuiet();
    s.syncPhase = m_debugSyncPhase;
    s.playlistSources = shortIds(m_syncingSourceIds);
    s.epgSources = shortIds(m_epgLoadingSourceIds);
    s.vodSources = shortIds(m_vodFetchSourceIds);
    s.liveSources = shortIds(m_liveCategoryPrefetchIds);
    s.deepSources = shortIds(m_deepSyncingSourceIds);
    s.status = m_epgReloadProgress;
    return s;
}

void LibraryCore::onStallDetected(int64_t gapMs, const QString& phase) {
    if (isDisposed()) return;
    // What runs notices the new generation; the queued opportunistic jobs go now.
    const int dropped = dropOpportunisticIdle(QStringLiteral("ui-stall"));
    // Logged after the drop, so the generation and the work snapshot show the state that the drop
    // left behind.
    logW(u"ui-stall", u"abort idle gap=" + QString::number(gapMs) + u"ms phase=" + phase + u" dropped=" +
                          QString::number(dropped) + u" idleGen=" + QString::number(m_idleGeneration) +
                          u" marks=" + UiStallWatchdog::recentMarks() + u' ' +
                          UiStallWatchdog::desktopContextSuffix() + u' ' + debugWorkSnapshot().toLogLine());
}

QString LibraryCore::stallDesktopHints() const {
    if (isDisposed()) return {};
    const bool useVodDb = m_vod->useVodDb();
    const bool hydrated = m_vod->vodHydrated();
    const qsizetype vodDbSources = m_vod->vodDbSourceIds().size();
    // An empty handle counts in syncClients but not in syncWorkers: three entries, one empty and
    // one with no worker running, give syncClients=3 syncWorkers=1.
    const auto workers =
        std::count_if(m_syncClients.begin(), m_syncClients.end(),
                      [](const std::shared_ptr<SourceSyncHandle>& c) { return c && c->workerRunning(); });
    // The shell value follows window focus, not m_appForeground: a blurred window reads "bg" even
    // while the app is in the foreground.
    return u"useVodDb=" + boolText(useVodDb) + u" hydrated=" + boolText(hydrated) + u" vodDbSources=" +
           QString::number(vodDbSources) + u" syncClients=" + QString::number(m_syncClients.size()) +
           u" syncWorkers=" + QString::number(workers) + u" shell=" +
           (m_desktopShellActive ? QStringLiteral("fg") : QStringLiteral("bg"));
}

} // namespace zelv
