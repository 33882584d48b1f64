// Keeps the sources fresh without being asked: a low-priority queue job that waits for quiet and
// syncs, two at a time, the sources whose shelf looks empty or whose last sync is a day old; and
// the re-planning of that idle work once the user has been back for a while.

#include "library/startup/startup_theme.h"

#include "base/log_hook.h"
#include "foundation/background/background_action_queue.h"
#include "ingest/rules/source_shelf_checks.h"
#include "library/core/library_provider.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/sync_reasons.h"

#include <algorithm>

namespace zelv {

namespace {

// A day in microseconds: 86,400 × 1,000,000 = 86,400,000,000. That is more than 32 bits hold, so
// the first factor is widened before the multiplication.
constexpr int64_t kStaleMicros = int64_t(86'400) * 1'000'000;
const QString kIdleSourceSyncTag = kSyncReasonIdleSourceSync;
const QString kDemoSourceId = QStringLiteral("demo-open-movies");

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// ---- candidates ----

QHash<QString, int64_t> StartupTheme::catalogItemCountsBySource() const {
    // Counted in one walk over the catalogue, so that shelfLooksEmpty does not have to walk it
    // again for each source. Items with no source id or an empty one belong to no shelf and are
    // left out.
    QHash<QString, int64_t> counts;
    for (const MediaItem& item : m_lib.catalog()) {
        const std::optional<QString>& id = item.sourceId();
        if (id && !id->isEmpty()) ++counts[*id];
    }
    return counts;
}

// A count of 0 is not enough to call a shelf empty, because channels and titles can live in the
// databases instead of the catalogue. Whether the source has rows there is therefore passed along
// with its last sync and its type.
bool StartupTheme::shelfLooksEmpty(const IptvSource& source,
                                   const QHash<QString, int64_t>& itemCounts) const {
    const bool vodRows = m_lib.vod().vodDbSourceIds().contains(source.id());
    return sourceShelfLooksEmpty(itemCounts.value(source.id(), 0),
                                 m_lib.live().liveDbSourceIds().contains(source.id()), vodRows,
                                 source.lastSyncedAt(), source.type());
}

// Lists the sources worth syncing, empty shelves first and then the stale ones from the oldest
// sync on. It changes nothing, so onIdleCoalesceQuiet also uses it merely to ask whether there is
// work.
QList<IptvSource> StartupTheme::idleSourceSyncCandidates() const {
    // A list that could not be read is no list to sync from: a sync would store over it.
    if (m_lib.sources().sourcesUnreadable()) return {};
    const QHash<QString, int64_t> counts = catalogItemCountsBySource();
    const DateTime now = m_lib.clock().now();
    const int64_t staleLimit = now.micros() - kStaleMicros;
    QList<IptvSource> empty;
    QList<IptvSource> stale;
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (!s.enabled() || s.id() == kDemoSourceId || m_lib.syncingSourceIds().contains(s.id())) continue;
        const bool isEmpty = shelfLooksEmpty(s, counts);
        const std::optional<DateTime>& last = s.lastSyncedAt();
        // A source that was never synced is stale. The comparison is strict: a sync exactly 24
        // hours ago is still fresh, one a microsecond older is not.
        const bool isStale = !last || last->micros() < staleLimit;
        if (!isEmpty && !isStale) continue;
        // A playlist with channels is refreshed when the user asks: it is heavy and rarely changes.
        if (!isEmpty && s.type() == IptvSourceType::m3u) continue;
        // An xmltv source goes by age alone: a shelf that looks empty does not bring it in before
        // the day is over.
        if (s.type() == IptvSourceType::xmltv && !isStale) continue;
        if (skipRecentEmptyHeavySyncRetry(last, isEmpty, now, s.type())) continue;
        (isEmpty ? empty : stale).append(s);
    }
    // A missing sync time counts as 0 and sorts first: last syncs of two days ago, never and five
    // days ago come out as never, five days, two days. The stable sort keeps the list order for
    // equal times.
    std::stable_sort(stale.begin(), stale.end(), [](const IptvSource& a, const IptvSource& b) {
        const int64_t at = a.lastSyncedAt() ? a.lastSyncedAt()->micros() : 0;
        const int64_t bt = b.lastSyncedAt() ? b.lastSyncedAt()->micros() : 0;
        return at < bt;
    });
    return empty + stale;
}

// ---- the idle source sync ----

QCoro::Task<> StartupTheme::scheduleIdleSourceSync(QString reason) {
    if (m_lib.isDisposed() || m_lib.idleSourceSyncQueued()) co_return;
    m_lib.setIdleSourceSyncQueued(true);
    // Reduced to its root here because defers and further waves put a prefix in front of it before
    // they come back to this method.
    const QString root = syncReasonRoot(reason);
    logI(u"source", u"idle-source-sync enqueue reason=" + root + u" queue=" +
                        QString::number(m_lib.backgroundQueue().pendingCount()));
    LivenessToken alive = m_lib.livenessToken();
    co_await m_lib.backgroundQueue().enqueue([this, root, alive] { return idleSourceSyncJob(root, alive); },
                                             kIdleSourceSyncTag, BackgroundPriority::low, alive);
}

void StartupTheme::deferIdleSourceSync(const QString& root) {
    // Cleared before the delayed call is started, since scheduleIdleSourceSync returns at once
    // while the flag is set. If someone else queues a job during the delay, the delayed call finds
    // the flag set and drops out.
    m_lib.setIdleSourceSyncQueued(false);
    m_lib.taskScope().start(scheduleIdleSourceSyncAfter(
        kIdleSourceSyncDeferDelay, kSyncReasonDeferPrefix + root, m_lib.livenessToken()));
}

// The token comes in as an argument because the library may be gone after the sleep; it is tested
// before m_lib is used.
QCoro::Task<> StartupTheme::scheduleIdleSourceSyncAfter(std::chrono::milliseconds delay, QString reason,
                                                        LivenessToken alive) {
    co_await m_lib.timers().sleep(delay);
    if (!alive || m_lib.isDisposed()) co_return;
    co_await scheduleIdleSourceSync(reason);
}

QCoro::Task<> StartupTheme::runIdleSourceSync(QString sourceId) {
    co_await m_lib.sync().requestSourceSync(sourceId, false, false, kIdleSourceSyncTag);
}

// Runs one wave. There are two ways to give way: when idle work is not allowed, the job clears the
// flag and ends, and the next resume plans it anew; when other work wants the queue, it defers and
// tries again after a delay. Both conditions are tested again after waits, because the user may
// have come back or started playback meanwhile.
QCoro::Task<> StartupTheme::idleSourceSyncJob(QString root, LivenessToken alive) {
    if (!alive || m_lib.isDisposed()) co_return;
    auto yieldLine = [&](const QString& where) {
        logI(u"source", u"idle-source-sync yield" + where + u" reason=" + root + u" — resume on focus");
    };
    if (!m_lib.allowIdleBackgroundWork()) {
        m_lib.setIdleSourceSyncQueued(false);
        logI(u"source", u"idle-source-sync yield reason=" + root + u" fg=" + boolText(m_lib.appForeground()) +
                            u" shell=" + boolText(m_lib.desktopShellActive()) + u" playback=" +
                            boolText(m_lib.playbackActive()) + u" — resume on focus");
        co_return;
    }
    if (m_lib.backgroundQueue().shouldDeferIdleWork()) {
        deferIdleSourceSync(root);
        logI(u"source", u"idle-source-sync soft-defer reason=" + root + u" queue=" +
                            QString::number(m_lib.backgroundQueue().pendingCount()));
        co_return;
    }
    // Holding the queue: work asked for meanwhile ends the wait, and the sync defers to it.
    co_await m_lib.backgroundQueue().idleWait(kIdleSourceSyncDelay);
    if (!alive || m_lib.isDisposed()) co_return;
    if (!m_lib.allowIdleBackgroundWork()) {
        m_lib.setIdleSourceSyncQueued(false);
        yieldLine(QStringLiteral(" after delay"));
        co_return;
    }
    if (m_lib.backgroundQueue().shouldDeferIdleWork()) {
        deferIdleSourceSync(root);
        co_return;
    }
    co_await m_lib.waitUntilHomeRevealSettled();
    if (!alive || m_lib.isDisposed()) co_return;
    if (!m_lib.allowIdleBackgroundWork()) {
        m_lib.setIdleSourceSyncQueued(false);
        co_return;
    }

    // The monotonic clock is used for the duration, as a change of the system time would distort
    // it.
    const int64_t started = m_lib.timers().clock().monotonicMicros();
    // Worked out after the waits, so sources that were synced or removed during them are judged as
    // they are now.
    const QList<IptvSource> candidates = idleSourceSyncCandidates();
    const qsizetype wave = std::min<qsizetype>(candidates.size(), kIdleSourceSyncWave);
    logI(u"bg", u"idle-source-sync start reason=" + root + u" candidates=" +
                    QString::number(candidates.size()) + u" wave=" + QString::number(wave) + u" delayMs=" +
                    QString::number(kIdleSourceSyncDelay.count()));
    for (qsizetype i = 0; i < wave; ++i) {
        const QString id = candidates.at(i).id();
        // The list was made before the first sync of the wave, and that sync may have taken a
        // while. A source that was removed or began syncing by other means is passed over.
        if (!m_lib.sources().sourceById(id) || m_lib.syncingSourceIds().contains(id)) continue;
        if (!m_lib.allowIdleBackgroundWork()) {
            m_lib.setIdleSourceSyncQueued(false);
            yieldLine(QStringLiteral(" mid-loop"));
            co_return;
        }
        if (m_lib.backgroundQueue().shouldDeferIdleWork()) {
            deferIdleSourceSync(root);
            co_return;
        }
        co_await m_lib.yieldToBrowse(kIdleSourceSyncTag);
        if (!alive || m_lib.isDisposed()) co_return;
        if (!m_lib.allowIdleBackgroundWork()) {
            m_lib.setIdleSourceSyncQueued(false);
            co_return;
        }
        {
            // The sync's own changes must not rebuild the screens; one notification follows.
            LibraryCore::QuietScope quiet(m_lib);
            try {
                co_await runIdleSourceSync(id);
            } catch (...) {
                // The per-source sync records its own failure; the wave goes on.
            }
        }
        // Reached after a failed sync as well, so listeners also hear of whatever it changed
        // before it failed.
        if (!alive || m_lib.isDisposed()) co_return;
        m_lib.notifyListenersAfterIdle();
        co_await m_lib.timers().sleep(kIdleSourceSyncGap);
        if (!alive || m_lib.isDisposed()) co_return;
    }
    const int64_t ms = (m_lib.timers().clock().monotonicMicros() - started) / 1000;
    logI(u"bg", u"idle-source-sync work in " + QString::number(ms) + u"ms wave=" + QString::number(wave) +
                    u" remaining=" + QString::number(candidates.size() - wave) + u" reason=" + root);
    // Cleared before the next wave is scheduled, as a set flag would make that call return without
    // queueing. With five candidates and a wave of two, three remain and another wave follows.
    // Once the candidates fit into one wave, the chain ends.
    m_lib.setIdleSourceSyncQueued(false);
    // The next wave recomputes its candidates.
    if (wave < candidates.size() && m_lib.allowIdleBackgroundWork())
        m_lib.taskScope().start(
            scheduleIdleSourceSyncAfter(kIdleSourceSyncWaveGap, kSyncReasonWavePrefix + root, alive));
}

// ---- coalescing after resume ----

void StartupTheme::coalesceIdleJobsAfterResume(const QString& reason) {
    if (m_lib.isDisposed()) return;
    const int dropped = m_lib.backgroundQueue().cancelPending(m_lib.kOpportunisticJobTags);
    // A job dropped from the queue never runs and so can't clear its own flag. Without these
    // resets the planning below would find the work already queued and do nothing.
    m_lib.setIdleVodWarmQueued(false);
    m_lib.setIdleSourceSyncQueued(false);
    cancelDeepSyncDeferTimer();
    if (m_idleCoalesceTimer) m_idleCoalesceTimer->stop();
    logI(u"bg", u"coalesce idle after " + reason + u" dropped=" + QString::number(dropped) + u" quiet=" +
                    QString::number(kIdleCoalesceQuiet.count() / 1000) + u's');
    // Kept in a member because the timer is created once and reused; its callback reads the reason
    // when it fires.
    m_idleCoalesceReason = reason;
    if (!m_idleCoalesceTimer)
        m_idleCoalesceTimer = m_lib.timers().newTimer([this] { onIdleCoalesceQuiet(); });
    m_idleCoalesceTimer->start(kIdleCoalesceQuiet, false);
}

bool StartupTheme::idleCoalescePending() const {
    return m_idleCoalesceTimer && m_idleCoalesceTimer->isActive();
}

// Plans the work that is needed at this moment, not what was dropped. If idle work is not allowed,
// it plans nothing and does not arm the timer again; another call to coalesceIdleJobsAfterResume
// does that.
void StartupTheme::onIdleCoalesceQuiet() {
    if (m_lib.isDisposed()) return;
    const QString reason = m_idleCoalesceReason;
    if (!m_lib.allowIdleBackgroundWork()) {
        logI(u"bg", u"coalesce idle quiet skip allowIdle=false fg=" + boolText(m_lib.appForeground()) +
                        u" shell=" + boolText(m_lib.desktopShellActive()) + u" playback=" +
                        boolText(m_lib.playbackActive()) + u" — wait for focus");
        return;
    }
    // All three needs are read before any work is started, so starting one can't change the answer
    // for another, and the log line shows what was decided.
    const bool needWarm = m_lib.vod().needsIdleVodWarm();
    const bool needSource = !idleSourceSyncCandidates().isEmpty();
    const bool needDeep = hasPendingDeepSync();
    logI(u"bg", u"coalesce idle quiet fire reason=" + reason + u" needWarm=" + boolText(needWarm) +
                    u" needSource=" + boolText(needSource) + u" needDeep=" + boolText(needDeep));
    if (needWarm) m_lib.vod().scheduleIdleVodWarm(kSyncReasonCoalescePrefix + reason);
    if (needSource) m_lib.taskScope().start(scheduleIdleSourceSync(kSyncReasonCoalescePrefix + reason));
    if (needDeep) startDeepSyncPendingSources();
}

} // namespace zelv
