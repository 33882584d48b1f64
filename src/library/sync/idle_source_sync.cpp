// Keeps the sources fresh without being asked: a low-priority queue job that waits for quiet and
// syncs, two at a time, the sources whose shelf looks empty or whose last sync is a day old; and
// the re-planning of that idle work once the user has been back for a while.

#include "base/log_hook.h"
#include "foundation/background/background_action_queue.h"
#include "ingest/rules/source_shelf_checks.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/vod/vod_theme.h"

#include <algorithm>

namespace zelv {

namespace {

// One day in microseconds, 86,400,000,000. The cast comes first because the product does not fit
// in 32 bits.
constexpr int64_t kStaleMicros = int64_t(86'400) * 1'000'000;
const QString kIdleSourceSyncTag = QStringLiteral("idle-source-sync");
const QString kDemoSourceId = QStringLiteral("demo-open-movies");

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// ---- candidates ----

QHash<QString, int64_t> LibraryProvider::catalogItemCountsBySource() const {
    // One pass over the catalogue gives the counts for every source, so callers take the hash once
    // and pass it on instead of scanning per source.
    QHash<QString, int64_t> counts;
    for (const MediaItem& item : m_catalog) {
        const std::optional<QString>& id = item.sourceId();
        if (id && !id->isEmpty()) ++counts[*id];
    }
    return counts;
}

// A source missing from the hash counts as zero items. Live and VOD rows held in the databases are
// weighed too, so a source with no catalogue items is not judged by that count alone.
bool LibraryProvider::shelfLooksEmpty(const IptvSource& source,
                                      const QHash<QString, int64_t>& itemCounts) const {
    const bool vodRows = m_vod->vodDbSourceIds().contains(source.id());
    return sourceShelfLooksEmpty(itemCounts.value(source.id(), 0),
                                 m_live->liveDbSourceIds().contains(source.id()), vodRows,
                                 source.lastSyncedAt(), source.type());
}

// Empty shelves keep the order of the source list and come before the stale ones, which are sorted
// by age. A source that is both empty and stale goes into the first group only, so no entry is
// listed twice.
QList<IptvSource> LibraryProvider::idleSourceSyncCandidates() const {
    // A list that could not be read is no list to sync from: a sync would store over it.
    if (m_sourcesUnreadable) return {};
    const QHash<QString, int64_t> counts = catalogItemCountsBySource();
    const DateTime now = m_clock->now();
    // The comparison below is strict: a source synced exactly 24 hours ago is still fresh, one
    // microsecond more makes it stale. A source that has never synced is stale whatever the limit.
    const int64_t staleLimit = now.micros() - kStaleMicros;
    QList<IptvSource> empty;
    QList<IptvSource> stale;
    for (const IptvSource& s : m_sources) {
        if (!s.enabled() || s.id() == kDemoSourceId || m_syncingSourceIds.contains(s.id())) continue;
        const bool isEmpty = shelfLooksEmpty(s, counts);
        const std::optional<DateTime>& last = s.lastSyncedAt();
        const bool isStale = !last || last->micros() < staleLimit;
        if (!isEmpty && !isStale) continue;
        // A playlist with channels is refreshed when the user asks: it is heavy and rarely changes.
        if (!isEmpty && s.type() == IptvSourceType::m3u) continue;
        // For this type an empty shelf is not reason enough; the last sync must also be missing or
        // over a day old.
        if (s.type() == IptvSourceType::xmltv && !isStale) continue;
        if (skipRecentEmptyHeavySyncRetry(last, isEmpty, now, s.type())) continue;
        (isEmpty ? empty : stale).append(s);
    }
    // A missing sync time counts as 0 and so sorts ahead of any later time. The stable sort leaves
    // sources with equal times in list order.
    std::stable_sort(stale.begin(), stale.end(), [](const IptvSource& a, const IptvSource& b) {
        const int64_t at = a.lastSyncedAt() ? a.lastSyncedAt()->micros() : 0;
        const int64_t bt = b.lastSyncedAt() ? b.lastSyncedAt()->micros() : 0;
        return at < bt;
    });
    return empty + stale;
}

// ---- the idle source sync ----

QCoro::Task<> LibraryProvider::scheduleIdleSourceSync(QString reason) {
    // The flag covers the job from queueing to its end, so a second request meanwhile returns at
    // once. Every exit of the job that finds the library still alive must clear it, or no later
    // request would be queued.
    if (isDisposed() || m_idleSourceSyncQueued) co_return;
    m_idleSourceSyncQueued = true;
    const QString root = idleJobRootReason(reason);
    logI(u"source", u"idle-source-sync enqueue reason=" + root + u" queue=" +
                        QString::number(m_backgroundQueue->pendingCount()));
    LivenessToken alive = m_liveness.token();
    // The job may run long after this call, so the lambda holds its own copies of the reason and
    // the liveness token.
    co_await m_backgroundQueue->enqueue([this, root, alive] { return idleSourceSyncJob(root, alive); },
                                        kIdleSourceSyncTag, BackgroundPriority::low, alive);
}

// Clears the flag before planning the retry; otherwise the request made 4 s later would see a job
// still queued and return without doing anything.
void LibraryProvider::deferIdleSourceSync(const QString& root) {
    m_idleSourceSyncQueued = false;
    m_scope.start(
        scheduleIdleSourceSyncAfter(kIdleSourceSyncDeferDelay, u"defer:" + root, m_liveness.token()));
}

QCoro::Task<> LibraryProvider::scheduleIdleSourceSyncAfter(std::chrono::milliseconds delay, QString reason,
                                                           LivenessToken alive) {
    co_await m_timers->sleep(delay);
    // The library can go away during the sleep, so the token is tested before any member is
    // touched.
    if (!alive || isDisposed()) co_return;
    co_await scheduleIdleSourceSync(reason);
}

QCoro::Task<> LibraryProvider::runIdleSourceSync(QString sourceId) {
    co_await requestSourceSync(sourceId, false, false, kIdleSourceSyncTag);
}

// Two gates are tested again after the long waits, since either can change meanwhile. When idle
// work is not allowed the job ends without planning another; when the queue is busy it ends but
// tries again after 4 s. Once both pass, it syncs one wave and plans the next if candidates
// remain.
QCoro::Task<> LibraryProvider::idleSourceSyncJob(QString root, LivenessToken alive) {
    if (!alive || isDisposed()) co_return;
    auto yieldLine = [&](const QString& where) {
        logI(u"source", u"idle-source-sync yield" + where + u" reason=" + root + u" — resume on focus");
    };
    if (!allowIdleBackgroundWork()) {
        m_idleSourceSyncQueued = false;
        logI(u"source", u"idle-source-sync yield reason=" + root + u" fg=" + boolText(m_appForeground) +
                            u" shell=" + boolText(m_desktopShellActive) + u" playback=" +
                            boolText(m_playbackActive) + u" — resume on focus");
        co_return;
    }
    if (m_backgroundQueue->shouldDeferIdleWork()) {
        deferIdleSourceSync(root);
        logI(u"source", u"idle-source-sync soft-defer reason=" + root + u" queue=" +
                            QString::number(m_backgroundQueue->pendingCount()));
        co_return;
    }
    // The wait happens inside the queued job, so each wave, follow-ups included, begins with these
    // 25 s.
    co_await m_timers->sleep(kIdleSourceSyncDelay);
    if (!alive || isDisposed()) co_return;
    if (!allowIdleBackgroundWork()) {
        m_idleSourceSyncQueued = false;
        yieldLine(QStringLiteral(" after delay"));
        co_return;
    }
    if (m_backgroundQueue->shouldDeferIdleWork()) {
        deferIdleSourceSync(root);
        co_return;
    }
    co_await waitUntilHomeRevealSettled();
    if (!alive || isDisposed()) co_return;
    if (!allowIdleBackgroundWork()) {
        m_idleSourceSyncQueued = false;
        co_return;
    }

    // Taken after the waits, so the logged duration leaves out the 25 s delay but includes the 3 s
    // gap after each sync.
    const int64_t started = m_timers->clock().monotonicMicros();
    const QList<IptvSource> candidates = idleSourceSyncCandidates();
    // With five candidates the wave is 2 and the log reports 3 remaining; with one candidate the
    // wave is 1 and no follow-up is planned.
    const qsizetype wave = std::min<qsizetype>(candidates.size(), kIdleSourceSyncWave);
    logI(u"bg", u"idle-source-sync start reason=" + root + u" candidates=" +
                    QString::number(candidates.size()) + u" wave=" + QString::number(wave) + u" delayMs=" +
                    QString::number(kIdleSourceSyncDelay.count()));
    for (qsizetype i = 0; i < wave; ++i) {
        const QString id = candidates.at(i).id();
        // The candidates are a snapshot: a source may have been removed or begun syncing while an
        // earlier one ran. A skipped source still uses up its place in the wave.
        if (!sourceById(id) || m_syncingSourceIds.contains(id)) continue;
        if (!allowIdleBackgroundWork()) {
            m_idleSourceSyncQueued = false;
            yieldLine(QStringLiteral(" mid-loop"));
            co_return;
        }
        if (m_backgroundQueue->shouldDeferIdleWork()) {
            deferIdleSourceSync(root);
            co_return;
        }
        co_await yieldToBrowse(kIdleSourceSyncTag);
        if (!alive || isDisposed()) co_return;
        if (!allowIdleBackgroundWork()) {
            m_idleSourceSyncQueued = false;
            co_return;
        }
        {
            // The sync's own changes must not rebuild the screens; one notification follows.
            QuietScope quiet(*this);
            try {
                co_await runIdleSourceSync(id);
            } catch (...) {
                // The per-source sync records its own failure; the wave goes on.
            }
        }
        if (!alive || isDisposed()) co_return;
        // Sent after the block above has closed, so the quiet scope no longer holds when listeners
        // are told.
        notifyListenersAfterIdle();
        co_await m_timers->sleep(kIdleSourceSyncGap);
        if (!alive || isDisposed()) co_return;
    }
    const int64_t ms = (m_timers->clock().monotonicMicros() - started) / 1000;
    logI(u"bg", u"idle-source-sync work in " + QString::number(ms) + u"ms wave=" + QString::number(wave) +
                    u" remaining=" + QString::number(candidates.size() - wave) + u" reason=" + root);
    // Must come before the next wave is planned, because scheduling returns early while the flag
    // is set.
    m_idleSourceSyncQueued = false;
    // The next wave recomputes its candidates.
    if (wave < candidates.size() && allowIdleBackgroundWork())
        m_scope.start(scheduleIdleSourceSyncAfter(kIdleSourceSyncWaveGap, u"wave:" + root, alive));
}

// ---- coalescing after resume ----

void LibraryProvider::coalesceIdleJobsAfterResume(const QString& reason) {
    if (isDisposed()) return;
    // Jobs dropped from the queue never reach the lines that clear their queued flags, so the
    // flags are cleared here; otherwise the planning after the quiet period would be refused.
    const int dropped = m_backgroundQueue->cancelPending(kOpportunisticJobTags);
    m_idleVodWarmQueued = false;
    m_idleSourceSyncQueued = false;
    cancelDeepSyncDeferTimer();
    if (m_idleCoalesceTimer) m_idleCoalesceTimer->stop();
    logI(u"bg", u"coalesce idle after " + reason + u" dropped=" + QString::number(dropped) + u" quiet=" +
                    QString::number(kIdleCoalesceQuiet.count() / 1000) + u's');
    // Kept in a member because the timer is created once and reused: its callback reads the reason
    // of the latest resume, not of the one that created it.
    m_idleCoalesceReason = reason;
    if (!m_idleCoalesceTimer) m_idleCoalesceTimer = m_timers->newTimer([this] { onIdleCoalesceQuiet(); });
    // Each call restarts the full wait: resumes at 0 s and 10 s lead to one firing at 28 s.
    m_idleCoalesceTimer->start(kIdleCoalesceQuiet, false);
}

bool LibraryProvider::idleCoalescePending() const {
    return m_idleCoalesceTimer && m_idleCoalesceTimer->isActive();
}

// What is needed is judged when the timer fires, not at the resume, so work that became
// unnecessary in the meantime is not queued. If idle work is not allowed at that moment, nothing
// is re-armed here.
void LibraryProvider::onIdleCoalesceQuiet() {
    if (isDisposed()) return;
    const QString reason = m_idleCoalesceReason;
    if (!allowIdleBackgroundWork()) {
        logI(u"bg", u"coalesce idle quiet skip allowIdle=false fg=" + boolText(m_appForeground) + u" shell=" +
                        boolText(m_desktopShellActive) + u" playback=" + boolText(m_playbackActive) +
                        u" — wait for focus");
        return;
    }
    const bool needWarm = m_vod->needsIdleVodWarm();
    // Only tells whether a job is worth queueing; the job builds its own list when it gets to run,
    // since this one may be out of date by then.
    const bool needSource = !idleSourceSyncCandidates().isEmpty();
    const bool needDeep = hasPendingDeepSync();
    logI(u"bg", u"coalesce idle quiet fire reason=" + reason + u" needWarm=" + boolText(needWarm) +
                    u" needSource=" + boolText(needSource) + u" needDeep=" + boolText(needDeep));
    if (needWarm) m_vod->scheduleIdleVodWarm(u"coalesce:" + reason);
    if (needSource) m_scope.start(scheduleIdleSourceSync(u"coalesce:" + reason));
    if (needDeep) startDeepSyncPendingSources();
}

} // namespace zelv
