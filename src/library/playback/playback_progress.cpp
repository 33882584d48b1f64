/*
 * Turns the engine's position and completed events into session state, stored progress and the
 * move to the next episode. A tick stores the position, serves ads or live recording, records
 * progress at five-second marks and asks whether the item has as good as ended; the completed
 * event asks the same with end-of-file set. Both routes meet in onVodCompleted, where
 * completedItemId and advancingToNext turn away a second completion. The state belongs to the
 * provider, so coroutines that use it after a wait first check a liveness token.
 */
#include "library/playback/playback_progress.h"

#include "library/ads/playback_vast.h"

#include "base/log_hook.h"
#include "foundation/async/timer_source.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "services/torrents/torrent_stream_service.h"

#include <algorithm>

namespace zelv {

namespace {

using std::chrono::milliseconds;

constexpr QStringView kTag = u"play";

// Whole seconds for the log, cut towards zero: 61999 ms gives 61.
QString secs(int64_t ms) {
    return QString::number(ms / 1000);
}

QString secs(milliseconds d) {
    return secs(d.count());
}

QString secs(Duration d) {
    return secs(durationToMillis(d));
}

QString yesNo(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

Duration toDuration(milliseconds d) {
    return std::chrono::duration_cast<Duration>(d);
}

} // namespace

PlaybackProgress::PlaybackProgress(PlaybackProvider& playback)
    : m_playback(playback),
      m_positionNotifyTimer(playback.timers().newTimer([this] { firePendingPositionNotify(); })) {}

PlaybackProgress::~PlaybackProgress() = default;

// The timer goes first, so no delayed notification fires during the teardown. Server reports
// started on the library's task scope are not part of m_scope and can still finish after this.
void PlaybackProgress::dispose() {
    m_positionNotifyTimer->stop();
    m_scope.dispose();
}

bool PlaybackProgress::isTimeshifted() const {
    return m_playback.state().timeshiftStart.has_value();
}

// ---- the tick ----

void PlaybackProgress::onPositionTick(milliseconds position, milliseconds engineDuration) {
    PlaybackState& s = m_playback.state();
    // Ticks during a reopening are dropped before they can overwrite the session's position.
    if (m_playback.vast().reopeningContent()) return;
    s.position = position;
    // In a break the position is the ad's. Returning here keeps contentPosition at the place where
    // the content stopped and keeps ad time out of the item's progress.
    if (m_playback.inAdBreak()) {
        // An engine duration of zero means not known yet, so the old value stays until the ad's
        // length arrives.
        if (engineDuration > milliseconds::zero()) s.duration = engineDuration;
        m_playback.vast().fireAdProgress(position, engineDuration);
        schedulePositionUiNotify();
        return;
    }
    m_playback.vast().maybeStartMidroll(position, engineDuration);
    // Written only outside a break, unlike s.position, which also follows an ad.
    s.contentPosition = position;
    if (!s.item) return;
    const bool live = s.item->kind() == MediaKind::live;
    // A live channel has no end to measure a fraction against, so it leaves before the progress
    // part. A timeshifted one goes on, because its progress is kept by the recording.
    if (live && !isTimeshifted()) {
        m_playback.dvr().onLiveTick();
        schedulePositionUiNotify();
        return;
    }
    if (engineDuration.count() > 0) {
        const double fraction = double(position.count()) / double(engineDuration.count());
        const int wholeSeconds = int(position.count() / 1000);
        // Ticks come several times a second, so lastProgressSecond lets a mark through once: 10.4
        // s is second 10 and is recorded, 10.6 s is second 10 again and is skipped. A jump from
        // 14.9 s to 16.1 s misses the mark at 15, and the next record comes at 20. Second 0 never
        // counts.
        if (fraction > 0 && wholeSeconds > 0 && wholeSeconds % kProgressEverySeconds == 0 &&
            wholeSeconds != s.lastProgressSecond) {
            s.lastProgressSecond = wholeSeconds;
            if (!isTimeshifted() && !live) {
                const std::optional<Duration>& known = s.item->duration();
                const Duration engine = toDuration(engineDuration);
                // The item takes the engine's length if it has none or if the engine's is over
                // half a second longer. With 1200000 ms known, 1200400 changes nothing and 1200600
                // replaces it. A shorter engine length is ignored, since a demuxer may not have
                // seen the whole file yet.
                if (!known || durationToMillis(*known) + 500 < engineDuration.count()) {
                    s.item = s.item->copyWith({.duration = engine});
                    noteLongerVodRuntime(engine);
                    // The item itself changed.
                    m_playback.notifyListeners();
                }
                if (LibraryProvider* library = m_playback.library()) {
                    // Started, not awaited, so storage never holds up the tick. The task gets the
                    // item after the length above was corrected.
                    m_scope.start(library->history().recordProgress(*s.item, fraction, engine));
                    // Asked on every such tick past 5 %; the library runs it once per episode.
                    if (fraction >= kDownloadAheadFraction && s.item->isEpisode())
                        m_scope.start([](LibraryDownloads& downloads, MediaItem item) -> QCoro::Task<> {
                            co_await downloads.enqueueDownloadAhead(std::move(item));
                        }(library->downloads(), *s.item));
                }
                // Called at each five-second mark, but the throttle inside lets through about one
                // report in 30 s.
                reportServerProgress(false);
            } else if (isTimeshifted()) {
                m_scope.start(m_playback.dvr().persistDvrProgress(fraction));
            }
        }
        // Outside the five-second block on purpose: the end is checked on every tick, so
        // completion need not wait for the next mark.
        if (!isTimeshifted() && !live) maybeCompleteVodNearEnd(position, engineDuration);
    }
    schedulePositionUiNotify();
}

void PlaybackProgress::schedulePositionUiNotify() {
    PlaybackState& s = m_playback.state();
    const DateTime now = m_playback.clock().now();
    // Leading and trailing throttle. With a notification at 0 ms, a tick at 90 ms arms the timer
    // for 290 ms; a tick at 210 ms is past the window, so it notifies at once and cancels that
    // timer. If no such tick comes, the timer delivers the last position, so the view does not
    // stay behind when playback stops.
    if (!s.lastPositionNotifyAt || now.micros() - s.lastPositionNotifyAt->micros() > 199'999) {
        // This one covers a notification still pending.
        if (s.positionNotifyPending) {
            m_positionNotifyTimer->stop();
            s.positionNotifyPending = false;
        }
        s.lastPositionNotifyAt = now;
        m_playback.notifyPosition();
        return;
    }
    // One pending timer is enough: it reads the position when it fires, so later ticks in the
    // window are covered without restarting it.
    if (s.positionNotifyPending) return;
    s.positionNotifyPending = true;
    m_positionNotifyTimer->start(kPositionNotifyInterval, false);
}

void PlaybackProgress::firePendingPositionNotify() {
    PlaybackState& s = m_playback.state();
    if (s.disposed) return;
    s.positionNotifyPending = false;
    // The window is counted from this notification too, otherwise the next tick could notify right
    // behind it.
    s.lastPositionNotifyAt = m_playback.clock().now();
    m_playback.notifyPosition();
}

// ---- progress ----

QCoro::Task<> PlaybackProgress::flushProgress(std::optional<MediaItem> item) {
    const PlaybackState& s = m_playback.state();
    // During a break the engine's position and length are the ad's and must not be stored as the
    // item's.
    if (m_playback.inAdBreak()) co_return;
    if (!item) item = s.item;
    if (!item) co_return;
    LibraryProvider* library = m_playback.library();
    if (!library) co_return;
    // The library's token, not this object's: after the waits only the library and local copies
    // are used, so the final writes go on even if the session is disposed meanwhile.
    const LivenessToken alive = library->livenessToken();
    // Read now: the stop that started this clears the session next.
    const bool timeshifted = isTimeshifted();
    const milliseconds duration = m_playback.engine().engineDuration();
    const milliseconds position = m_playback.engine().enginePosition();
    if (!timeshifted) {
        // A live item has no fraction, so only the fact that it was watched is recorded.
        if (item->kind() == MediaKind::live) {
            co_await library->history().recordWatch(*item);
        } else if (duration.count() >= 1 && position.count() > 0) {
            // The engine's own position is used, not the session's, and both values were read
            // before the first wait. The branch condition rules out a division by zero and a start
            // at 0, which would wipe earlier progress.
            const double fraction = double(position.count()) / double(duration.count());
            co_await library->history().recordProgress(*item, fraction, toDuration(duration), true);
            if (!alive) co_return;
            co_await library->history().reportServerProgress(*item, toDuration(duration), true,
                                                             toDuration(position), true);
        }
        if (!alive) co_return;
    }
    // Runs for timeshifted sessions and items without a length as well, so writes queued by
    // earlier ticks reach storage before the caller goes on.
    co_await library->flushPendingWrites();
}

void PlaybackProgress::reportServerProgress(bool paused, bool force) {
    PlaybackState& s = m_playback.state();
    // Only on-demand items that carry a server item id are reported; a timeshift position means
    // nothing to the server's item.
    if (!s.item || s.item->kind() == MediaKind::live || !s.item->serverItemId() || isTimeshifted()) return;
    const DateTime now = m_playback.clock().now();
    // With the last report at 100 s, one at 125 s is dropped and one at 130 s goes out. A paused
    // or forced report skips this check.
    if (!force && !paused && s.lastServerProgressAt &&
        now.micros() - s.lastServerProgressAt->micros() < 30'000'000)
        return;
    // Paused and forced reports move the stamp too, so the next routine one waits a full 30 s
    // after them.
    s.lastServerProgressAt = now;
    LibraryProvider* library = m_playback.library();
    if (!library) return;
    const std::optional<Duration> duration =
        s.duration.count() > 0 ? toDuration(s.duration) : s.item->duration();
    // Runs in the library's scope, so a report sent just before the session ends is not cut off
    // with it.
    library->taskScope().start(
        library->history().reportServerProgress(*s.item, duration, paused, toDuration(s.position), false));
}

// The value only grows. It stands in for the catalogue runtime in vodEndDecision, so a later,
// falsely short engine length cannot make an early end look real.
void PlaybackProgress::noteLongerVodRuntime(Duration duration) {
    PlaybackState& s = m_playback.state();
    if (durationToMillis(duration) <= 0) return;
    if (!s.longestRuntime || *s.longestRuntime < duration) s.longestRuntime = duration;
}

double PlaybackProgress::sessionProgress(const MediaItem& item) const {
    const PlaybackState& s = m_playback.state();
    double p = item.progress();
    // The running position counts only for the session's own item and only with a known length;
    // otherwise the item's stored progress is used. At 54 of 60 minutes the result is 0.9,
    // whatever was stored. The clamp covers a position slightly past the end.
    if (s.duration.count() >= 1 && s.item && s.item->id() == item.id())
        p = double(s.position.count()) / double(s.duration.count());
    return std::clamp(p, 0.0, 1.0);
}

// ---- the end ----

VodEndDecision PlaybackProgress::vodEndDecision(std::optional<milliseconds> engineDuration, bool eofReached,
                                                std::optional<milliseconds> position) const {
    // Missing arguments are filled from the session's position and the engine's length. The method
    // only gathers inputs and changes nothing, so ticks can call it freely.
    const PlaybackState& s = m_playback.state();
    const PlaybackEngine& engine = m_playback.engine();
    VodEndInputs in;
    in.position = toDuration(position.value_or(s.position));
    in.engineDuration = toDuration(engineDuration.value_or(engine.engineDuration()));
    // The longest runtime seen wins over the item's own.
    in.catalogRuntime = s.longestRuntime ? s.longestRuntime : (s.item ? s.item->duration() : std::nullopt);
    in.buffering = engine.engineBuffering();
    in.eofReached = eofReached;
    if (LibraryProvider* library = m_playback.library()) {
        const TorrentStreamService& torrents = library->torrentStreamService();
        if (const std::optional<TorrentStreamHealth> health = torrents.activeHealth()) {
            in.torrentIncomplete = health->incomplete;
            in.torrentDownloading = health->downloading;
        } else {
            // A stream that is active but has no health figures yet counts as incomplete, so an
            // end of file there is not taken for the true end on missing data.
            in.torrentIncomplete = torrents.hasActiveStream();
        }
    }
    return decideVodEnd(in);
}

void PlaybackProgress::maybeCompleteVodNearEnd(milliseconds position, milliseconds engineDuration) {
    const PlaybackState& s = m_playback.state();
    // The completedItemId test matters most here: ticks keep coming after the completion and would
    // start it again each time.
    if (m_playback.inAdBreak() || !s.item || s.item->kind() == MediaKind::live || isTimeshifted() ||
        s.advancingToNext || s.completedItemId == s.item->id())
        return;
    // The tick's own position and length are passed, with end-of-file false, so the decision rests
    // on how near the end playback is.
    const VodEndDecision d = vodEndDecision(engineDuration, false, position);
    if (!d.finished) return;
    logI(kTag, u"near-end item=" + s.item->id() + u" pos=" + secs(position) + u"s engine=" +
                   secs(engineDuration) + u"s reason=" + d.reason);
    m_scope.start(onVodCompleted(*s.item));
}

void PlaybackProgress::onCompleted(bool completed) {
    const PlaybackState& s = m_playback.state();
    // Loading the content again after an ad can end the old file; that event says nothing about
    // the item.
    if (!completed || m_playback.vast().reopeningContent()) return;
    // In a break it is the ad that ended, so this must be asked before the item is judged.
    if (m_playback.inAdBreak()) {
        m_scope.start(m_playback.vast().finishCurrentAd(false));
        return;
    }
    // Playback has caught up with the end of the recording, which the recorder group handles;
    // there is no item to complete.
    if (isTimeshifted() && s.liveChannel) {
        m_playback.dvr().onTimeshiftEnded();
        return;
    }
    if (!s.item || s.item->kind() == MediaKind::live) return;
    const milliseconds engine = m_playback.engine().engineDuration();
    const VodEndDecision d = vodEndDecision(engine, true);
    const std::optional<Duration> catalog = s.longestRuntime ? s.longestRuntime : s.item->duration();
    logI(kTag, u"eof item=" + s.item->id() + u" pos=" + secs(s.position) + u"s engine=" + secs(engine) +
                   u"s catalog=" + (catalog ? secs(*catalog) : QStringLiteral("null")) + u"s finished=" +
                   yesNo(d.finished) + u" reason=" + d.reason);
    if (d.finished) {
        m_scope.start(onVodCompleted(*s.item));
    } else if (d.reason != u"too-early") {
        // Any unfinished end other than too-early is taken as false, and playback is nudged on. A
        // too-early one gets neither completion nor recovery.
        m_scope.start(recoverFalseVodEnd(d.reason));
    }
}

QCoro::Task<> PlaybackProgress::onVodCompleted(MediaItem item) {
    PlaybackState& s = m_playback.state();
    // The item came by value, so it stays the finished one even if the session moves on during the
    // waits below.
    if (s.advancingToNext || s.completedItemId == item.id()) co_return;
    // A post-roll plays first; its end completes the item.
    {
        const LivenessToken alive = m_scope.token();
        if (co_await m_playback.vast().maybeStartPostroll(item)) co_return;
        if (!alive) co_return;
        // Asked again because another tick may have started a second completion during the wait
        // and got here first.
        if (s.advancingToNext || s.completedItemId == item.id()) co_return;
    }
    // Set only after the post-roll check. If it were set earlier, the completion that follows the
    // ad would be turned away by the guard at the top.
    s.completedItemId = item.id();
    logI(kTag, u"vod-complete item=" + item.id() + u" episode=" + yesNo(item.isEpisode()) + u" pos=" +
                   secs(s.position) + u"s");
    const LivenessToken alive = m_scope.token();
    LibraryProvider* library = m_playback.library();
    if (!library) co_return;
    co_await library->history().recordProgress(item, 1.0);
    if (!alive) co_return;
    {
        // The server gets the full length as the position: an item judged finished at 1795 s of
        // 1800 s is reported at 1800 s. Without a known length the session's position is sent.
        const std::optional<Duration> duration =
            s.duration.count() > 0 ? toDuration(s.duration) : item.duration();
        library->taskScope().start(library->history().reportServerProgress(
            item, duration, false, duration ? *duration : toDuration(s.position), true));
    }
    // Completion is proof enough of watching, so the 0.8 threshold is waived.
    co_await maybeRemoveDownloadAfterAdvancing(item.copyWith({.progress = 1.0}), false);
    if (!alive) co_return;
    if (!item.isEpisode()) co_return;

    // Usually filled beforehand by refreshAdjacentEpisodes; the lookup below covers an end that
    // comes before that answer.
    std::optional<MediaItem> next = s.nextEpisode;
    if (!next) {
        next = co_await library->details().navigation().nextEpisodeItem(item);
        if (!alive) co_return;
    }
    if (!next) {
        logI(kTag, u"vod-complete no-next item=" + item.id());
        co_return;
    }
    logI(kTag, u"advance-next from=" + item.id() + u" to=" + next->id());
    // Seeded before the open, so the entry does not depend on whether the next episode opens.
    co_await library->history().seedContinueWatchingNext(*next);
    if (!alive) co_return;
    // If something else was opened during the waits, it must not be replaced by the next episode.
    if (!s.item || s.item->id() != item.id()) co_return;
    // Only a session that is docked and not expanded opens the next episode docked.
    const bool expand = s.expanded || !s.docked;
    // While this is set, leftover end events of the old file start neither a completion nor a
    // recovery.
    s.advancingToNext = true;
    try {
        co_await m_playback.open(*next, expand);
    } catch (...) {
        // Cleared on failure too; left set, it would block later completions. The token is checked
        // first because the state may be gone with the provider.
        if (alive) s.advancingToNext = false;
        throw;
    }
    if (alive) s.advancingToNext = false;
}

QCoro::Task<> PlaybackProgress::maybeRemoveDownloadAfterAdvancing(MediaItem item, bool requireWatched) {
    LibraryProvider* library = m_playback.library();
    if (!library || !library->downloads().downloadSettings().removeAfterWatch()) co_return;
    const LivenessToken alive = library->livenessToken();
    // While the item is still the session's, the running position decides, not the progress stored
    // in the item.
    const double progress = sessionProgress(item);
    // At 0.79 the download stays; at 0.8 it goes on to removal.
    if (requireWatched && progress < 0.8) co_return;
    co_await library->history().recordProgress(item, progress);
    if (!alive) co_return;
    co_await library->downloads().scheduleRemoveDownloadAfterWatch(item.copyWith({.progress = progress}));
}

QCoro::Task<> PlaybackProgress::recoverFalseVodEnd(QString reason) {
    PlaybackState& s = m_playback.state();
    // An open, a quality change or an advance ends the old file by itself, and a seek now would
    // disturb the new one.
    if (s.advancingToNext || s.opening || s.qualityRetuneDepth > 0) co_return;
    const DateTime now = m_playback.clock().now();
    if (s.lastFalseEndRecoveryAt) {
        const int64_t since = now.micros() - s.lastFalseEndRecoveryAt->micros();
        // Ends less than 2 s after the last attempt are ignored, as that attempt may still be
        // taking effect.
        if (since <= 1'999'999) co_return;
        if (since > 30'000'000) s.falseEndRecoveries = 0; // a new burst
    }
    s.lastFalseEndRecoveryAt = now;
    s.falseEndRecoveries += 1;
    // With false ends every 5 s, six are answered and the seventh gives up. The stamp has moved by
    // then, so further ends at that pace stay refused; only a gap of over 30 s starts the count
    // anew.
    if (s.falseEndRecoveries > kFalseEndRecoveryLimit) {
        logW(kTag,
             u"eof recover gave up after " + QString::number(s.falseEndRecoveries) + u" (" + reason + u")");
        co_return;
    }
    logW(kTag, u"eof recover seek+unpause (" + reason + u")");
    const LivenessToken alive = m_scope.token();
    try {
        if (s.position > milliseconds::zero()) {
            // Seeking to the current place makes the engine read from there again. At position 0
            // only the unpause is tried.
            co_await m_playback.transport().seekTo(s.position);
            if (!alive) co_return;
        }
        co_await m_playback.engine().mpvSetPaused(false);
    } catch (const std::exception& e) {
        // Nobody waits for this coroutine's result, so a failure ends in the log.
        if (alive) logW(kTag, u"eof recover failed: " + errorText(e));
    }
}

// ---- adjacent episodes ----

QCoro::Task<std::optional<MediaItem>> PlaybackProgress::askAdjacent(MediaItem episode, bool next) {
    LibraryProvider* library = m_playback.library();
    if (!library) co_return std::nullopt;
    EpisodeNavigation& nav = library->details().navigation();
    if (next) co_return co_await nav.nextEpisodeItem(std::move(episode));
    co_return co_await nav.previousEpisodeItem(std::move(episode));
}

QCoro::Task<> PlaybackProgress::refreshAdjacentEpisodes() {
    PlaybackState& s = m_playback.state();
    // Neighbours left from an earlier episode must not stay on offer for a film or a channel.
    if (!s.item || !s.item->isEpisode()) {
        if (s.nextEpisode || s.previousEpisode) {
            s.nextEpisode.reset();
            s.previousEpisode.reset();
            m_playback.notifyListeners();
        }
        co_return;
    }
    const MediaItem item = *s.item;
    const LivenessToken alive = m_scope.token();
    // QCoro tasks start when called, so both lookups run side by side and the wait is as long as
    // the slower one.
    QCoro::Task<std::optional<MediaItem>> previousTask = askAdjacent(item, false);
    QCoro::Task<std::optional<MediaItem>> nextTask = askAdjacent(item, true);
    const std::optional<MediaItem> previous = co_await std::move(previousTask);
    if (!alive) co_return;
    const std::optional<MediaItem> next = co_await std::move(nextTask);
    // A switch to another item during the lookups makes these answers stale, so they are dropped.
    if (!alive || !s.item || s.item->id() != item.id()) co_return;
    const auto idOf = [](const std::optional<MediaItem>& m) {
        return m ? std::optional(m->id()) : std::nullopt;
    };
    // Only ids decide whether listeners are told; fresh data for the same neighbours is still
    // stored below.
    const bool changed = idOf(s.nextEpisode) != idOf(next) || idOf(s.previousEpisode) != idOf(previous);
    s.nextEpisode = next;
    s.previousEpisode = previous;
    if (changed) m_playback.notifyListeners();
}

bool PlaybackProgress::nextOpenExpands() const {
    // isMinimized is false while picture-in-picture is active, so there the episode opens expanded
    // even if the session is docked.
    return m_playback.isExpanded() || !m_playback.isMinimized();
}

QCoro::Task<bool> PlaybackProgress::playNextEpisode() {
    PlaybackState& s = m_playback.state();
    const LivenessToken alive = m_scope.token();
    std::optional<MediaItem> candidate = s.nextEpisode;
    if (!candidate && s.item && s.item->isEpisode()) {
        candidate = co_await askAdjacent(*s.item, true);
        if (!alive) co_return false;
        // Kept in the session, so another request for the same neighbour needs no lookup.
        s.nextEpisode = candidate;
    }
    if (!candidate) co_return false;
    // Removing the watched download comes with the downloads subsystem.
    co_await m_playback.open(*candidate, nextOpenExpands());
    // A failed open throws through to the caller; false means only that there was nothing to open
    // or the session ended.
    co_return true;
}

QCoro::Task<bool> PlaybackProgress::playPreviousEpisode() {
    PlaybackState& s = m_playback.state();
    const LivenessToken alive = m_scope.token();
    // Works as in playNextEpisode: the cached neighbour first, then a lookup for an episode.
    std::optional<MediaItem> candidate = s.previousEpisode;
    if (!candidate && s.item && s.item->isEpisode()) {
        candidate = co_await askAdjacent(*s.item, false);
        if (!alive) co_return false;
        s.previousEpisode = candidate;
    }
    if (!candidate) co_return false;
    co_await m_playback.open(*candidate, nextOpenExpands());
    co_return true;
}

} // namespace zelv
