// The live edge, DVR seeks, the live pause and the way back to live.

#include "library/playback/playback_dvr.h"

#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/playback/player_errors.h"
#include "library/core/library_provider.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_transport.h"
#include "models/downloads/catchup_air_date.h"
#include "models/playback/live_edge.h"
#include "models/playback/timeshift_window.h"

#include <algorithm>

namespace zelv {

using std::chrono::milliseconds;
using namespace Qt::StringLiterals;

namespace {

// Answers where a live session stands in time and moves it to another time. Session data sits in
// the shared PlaybackState, so the queries recompute from its item, position, clip start and pause
// mark. A seek by offset, scrub fraction or programme start becomes a wall-clock time for
// seekLiveDvrTo, unless it stays inside the open clip or lands at the live end. That method picks
// between the stream's own buffer, the open clip, a new archive clip and the way back to live.
// Opens raise openEpoch, and a suspended operation rechecks it after an await, so a superseded one
// stops touching the session.
constexpr QStringView kPlaybackTag = u"playback";

// Negative when `later` is in fact the earlier time, so callers clamp where that matters. Integer
// division drops anything below a millisecond.
milliseconds between(const DateTime& later, const DateTime& earlier) {
    return milliseconds((later.micros() - earlier.micros()) / 1000);
}

DateTime minus(const DateTime& time, milliseconds span) {
    return time.addMillis(-span.count());
}

QString errorText(const std::exception& e) {
    return shownPlayerError(QString::fromUtf8(e.what()));
}

} // namespace

PlaybackDvr::PlaybackDvr(PlaybackProvider& playback) : m_playback(playback) {}

PlaybackDvr::~PlaybackDvr() {
    m_scope.dispose();
}

// Both timers live in the shared state rather than in this object, so they are released by hand;
// the pause ticker's callback captures `this` and must not fire after disposal.
void PlaybackDvr::dispose() {
    PlaybackState& s = state();
    s.livePauseTicker.reset();
    s.plexLiveKeepaliveTimer.reset();
    m_scope.dispose();
}

PlaybackState& PlaybackDvr::state() const {
    return m_playback.state();
}

DateTime PlaybackDvr::now() const {
    return m_playback.clock().now();
}

bool PlaybackDvr::isCatchupItem() const {
    const PlaybackState& s = state();
    return s.item && s.item->kind() == MediaKind::catchup;
}

// ---- the live edge and the window ----

std::optional<MediaItem> PlaybackDvr::liveChannel() const {
    // A catch-up clip replaces `item`, so the stored channel comes first: it still names the
    // channel to return to while a clip plays.
    const PlaybackState& s = state();
    if (s.liveChannel) return s.liveChannel;
    if (s.item && s.item->kind() == MediaKind::live) return s.item;
    return std::nullopt;
}

// True only while the live item itself plays. With a clip open the engine's duration is the clip's
// length and says nothing about a live buffer.
bool PlaybackDvr::nativeHlsDvrEnabled() const {
    const PlaybackState& s = state();
    if (s.timeshiftStart || !s.item || s.item->kind() != MediaKind::live) return false;
    return hlsNativeDvrEnabled(s.item->playUrl(), m_playback.engine().engineDuration());
}

// A live pause or an open clip is behind by definition. An item that is not of the live kind still
// counts when a live channel is stored, except a catch-up item.
bool PlaybackDvr::isAtLiveEdge() const {
    const PlaybackState& s = state();
    if (s.livePausedAt || s.timeshiftStart) return false;
    if (!s.item) return false;
    if (s.item->kind() != MediaKind::live && (!s.liveChannel || s.item->kind() == MediaKind::catchup))
        return false;
    // Without a buffer to fall behind in, a playing channel is taken to be at its edge.
    if (!nativeHlsDvrEnabled()) return true;
    return hlsNativeDvrAtLiveEdge(m_playback.engine().engineDuration(), s.position);
}

// Empty means "at live". The order matters: an open clip is placed by its start plus the position,
// so a clip from 20:00 at 5 minutes gives 20:05; then a live pause holds its frozen time; only
// then is the delay inside the HLS buffer measured, and a delay within the margin counts as live.
std::optional<DateTime> PlaybackDvr::dvrPlayheadWallClock() const {
    const PlaybackState& s = state();
    if (s.timeshiftStart) return s.timeshiftStart->addMillis(s.position.count());
    if (s.livePausedAt) return s.livePausedAt;
    if (nativeHlsDvrEnabled()) {
        const milliseconds delay = hlsNativeDvrDelay(m_playback.engine().engineDuration(), s.position);
        if (delay > kLiveEdgeMargin) return minus(now(), delay);
    }
    return std::nullopt;
}

DateTime PlaybackDvr::playbackWallClock() const {
    return dvrPlayheadWallClock().value_or(now());
}

// How far back a seek may go. The family's archive channel wins over the stream's buffer: 2
// archive days give 48 hours, cut to kCatchupRewindWindow if that is shorter. Zero means there is
// no window, and the scrub methods then do nothing.
milliseconds PlaybackDvr::liveDvrWindow() const {
    const std::optional<MediaItem> channel = liveChannel();
    LibraryProvider* library = m_playback.library();
    if (!channel) return milliseconds::zero();
    if (library) {
        const std::optional<MediaItem> archive = library->live().families().resolveCatchupChannel(*channel);
        if (archive && archive->catchupDays() > 0)
            return std::clamp<milliseconds>(std::chrono::hours(24 * archive->catchupDays()),
                                            std::chrono::hours(1), kCatchupRewindWindow);
    }
    return nativeHlsDvrEnabled() ? m_playback.engine().engineDuration() : milliseconds::zero();
}

bool PlaybackDvr::canLiveDvr() const {
    const std::optional<MediaItem> channel = liveChannel();
    if (!channel) return false;
    LibraryProvider* library = m_playback.library();
    return (library && library->live().families().liveSupportsCatchup(*channel)) || nativeHlsDvrEnabled();
}

milliseconds PlaybackDvr::liveDelay() const {
    const std::optional<DateTime> playhead = dvrPlayheadWallClock();
    if (!canLiveDvr() || !playhead) return milliseconds::zero();
    // A playhead ahead of the clock would give a negative delay, so it is shown as zero.
    return std::max(between(now(), *playhead), milliseconds::zero());
}

// Position in the sliding window, where 1.0 is live and also the answer when there is no DVR. With
// a 2 hour window and a playhead 30 minutes behind, 90 of 120 minutes gives 0.75.
double PlaybackDvr::liveDvrProgress() const {
    const std::optional<DateTime> playhead = dvrPlayheadWallClock();
    const milliseconds window = liveDvrWindow();
    if (!canLiveDvr() || !playhead || window < milliseconds(1)) return 1.0;
    // One reading of the clock serves both ends of the window. With a window of at least 1 ms the
    // start stays below the end, as std::clamp requires.
    const DateTime n = now();
    const DateTime start = minus(n, window);
    const DateTime held = std::clamp(*playhead, start, n);
    return std::clamp(double(between(held, start).count()) / double(window.count()), 0.0, 1.0);
}

bool PlaybackDvr::usesProgramScrubber() {
    LibraryProvider* library = m_playback.library();
    return library && library->live().families().liveScrubMode() == LiveScrubMode::program &&
           currentProgram().has_value();
}

// Keeps the current and next programme for one channel, one second of the playhead and one guide
// revision. Repeated queries within that second cost no guide lookup, while a channel change, a
// seek or a new guide revision changes the key and forces one.
void PlaybackDvr::refreshProgramCache() {
    PlaybackState& s = state();
    const std::optional<MediaItem> channel = liveChannel();
    LibraryProvider* library = m_playback.library();
    if (!channel || !library) {
        // The key goes together with the programmes; if it stayed, the same channel coming back
        // within the same second would match it and keep the empty results.
        s.programCacheKey.reset();
        s.cachedCurrentProgram.reset();
        s.cachedNextProgram.reset();
        return;
    }
    // The playhead's time, not the present, so a clip from yesterday shows yesterday's programme.
    const DateTime at = playbackWallClock();
    const QString key = channel->id() + u'@' + QString::number(at.seconds()) + u'#' +
                        QString::number(library->epg().epgRevision());
    if (s.programCacheKey == key) return;
    s.programCacheKey = key;
    s.cachedCurrentProgram = library->epg().guides().programAt(*channel, at);
    s.cachedNextProgram = library->epg().guides().nextProgramFor(*channel, at);
}

std::optional<EpgProgram> PlaybackDvr::currentProgram() {
    refreshProgramCache();
    return state().cachedCurrentProgram;
}

std::optional<EpgProgram> PlaybackDvr::nextProgram() {
    refreshProgramCache();
    return state().cachedNextProgram;
}

// How much of the programme has aired by now, wherever the playhead is: 15 minutes into a 60
// minute programme gives 0.25. It is 1.0 from the end time on, which is usual for a programme
// watched from the archive.
std::optional<double> PlaybackDvr::liveProgramLiveFraction() {
    const std::optional<EpgProgram> programme = currentProgram();
    if (!programme) return std::nullopt;
    const milliseconds length = between(programme->end(), programme->start());
    // A programme whose end is not after its start has no usable length and would make the
    // division below meaningless.
    if (length < milliseconds(1)) return std::nullopt;
    const DateTime n = now();
    if (n.isBefore(programme->start())) return 0.0;
    if (!n.isBefore(programme->end())) return 1.0;
    return double(between(n, programme->start()).count()) / double(length.count());
}

// The same scale as liveProgramLiveFraction, but measured at the playhead, so the distance between
// the two is the part already aired and not yet watched.
std::optional<double> PlaybackDvr::liveProgramProgress() {
    const std::optional<EpgProgram> programme = currentProgram();
    if (!programme) return std::nullopt;
    const milliseconds length = between(programme->end(), programme->start());
    if (length < milliseconds(1)) return std::nullopt;
    const DateTime at = playbackWallClock();
    return std::clamp(double(between(at, programme->start()).count()) / double(length.count()), 0.0, 1.0);
}

// Any one of three sources is enough: catch-up in the channel's family, an archive flag on the
// programme itself, or a stream buffer that still reaches back to the programme's start.
bool PlaybackDvr::canStartOver() {
    const std::optional<MediaItem> channel = liveChannel();
    const std::optional<EpgProgram> programme = currentProgram();
    LibraryProvider* library = m_playback.library();
    if (!channel || !programme) return false;
    if (library && library->live().families().liveSupportsCatchup(*channel)) return true;
    if (programme->hasArchive()) return true;
    return nativeHlsDvrEnabled() &&
           hlsNativeDvrContains(now(), programme->start(), m_playback.engine().engineDuration());
}

// ---- seeking by time ----

bool PlaybackDvr::canUseNativeHlsDvrFor(const DateTime& time) const {
    return nativeHlsDvrEnabled() && hlsNativeDvrContains(now(), time, m_playback.engine().engineDuration());
}

QCoro::Task<> PlaybackDvr::seekNativeHlsDvrTo(DateTime time) {
    // Dropped before the duration check, so the pause mark is gone even when the seek is then
    // deferred.
    clearLivePausedAt();
    const milliseconds duration = m_playback.engine().engineDuration();
    if (duration < milliseconds(1)) {
        ZelvLog::i(kPlaybackTag, u"native hls dvr seek deferred \u2014 duration unknown"_s);
        co_return;
    }
    // No position for this time means that the way to serve it is the live edge.
    const std::optional<milliseconds> target = hlsNativeDvrSeekPosition(now(), time, duration);
    if (!target) {
        co_await jumpToLive();
        co_return;
    }
    co_await m_playback.transport().seekTo(*target);
}

// Seeks to a wall-clock time by the cheapest route that holds it. Tried in order: the live edge,
// the stream's own buffer, the open clip, then a new clip from the archive. Does nothing while
// another DVR operation is busy.
QCoro::Task<> PlaybackDvr::seekLiveDvrTo(DateTime time) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!canLiveDvr() || s.dvrBusy || !library) co_return;
    clearLivePausedAt();
    // canLiveDvr is false without a channel, so the optional holds a value here. The copy keeps
    // the channel stable while the session's item changes below.
    const MediaItem channel = *liveChannel();
    // The archive may belong to another member of the channel's family. Clips are requested from
    // it, while guide lookups and the return to live keep using the watched channel.
    const MediaItem archive = library->live().families().resolveCatchupChannel(channel).value_or(channel);
    const DateTime n = now();
    const DateTime windowStart = minus(n, liveDvrWindow());
    // A time this close to now, or in the future, is not worth a clip and joins live instead.
    if (time.isAfter(minus(n, kJoinLiveWithin))) {
        co_await jumpToLive();
        co_return;
    }
    // Older times are moved to the window's oldest point instead of being refused.
    if (time.isBefore(windowStart)) time = windowStart;
    if (canUseNativeHlsDvrFor(time)) {
        co_await seekNativeHlsDvrTo(time);
        co_return;
    }
    const bool catchup = library->live().families().liveSupportsCatchup(channel);
    if (nativeHlsDvrEnabled() && !catchup) {
        // Outside what the stream holds: its oldest point.
        co_await m_playback.transport().seekTo(milliseconds::zero());
        co_return;
    }
    // A target inside the clip already open needs only an engine seek. The offset counts from the
    // clip's start: 20:12 in a clip from 20:00 is 12 minutes.
    if (s.timeshiftStart && isCatchupItem()) {
        const milliseconds offset = between(time, *s.timeshiftStart);
        if (canSeekWithinOpenTimeshift(offset)) {
            co_await m_playback.transport().seekTo(offset);
            co_return;
        }
    }

    const LivenessToken alive = m_scope.token();
    // A clip open replaces the session as an open does.
    const int epoch = ++s.openEpoch;
    // Checked after the awaits below, because another open, another seek or disposal may have
    // happened while this coroutine was suspended.
    const auto current = [&] { return alive && !s.disposed && s.openEpoch == epoch; };
    s.dvrBusy = true;
    s.error.reset();
    m_playback.notifyListeners();
    try {
        const std::optional<EpgProgram> programme = library->epg().guides().programAt(channel, time);
        const QString title =
            programme ? programme->title() + u" (Catchup)"_s : channel.title() + u" (DVR)"_s;
        const Duration requested = continuousTimeshiftDuration(time);
        const std::optional<MediaItem> clip =
            library->epg().catchup().liveDvrItem(archive, time, title,
                                                 {.allowWithoutCatchup = programme && programme->hasArchive(),
                                                  .clampToLive = false,
                                                  .duration = requested});
        // The clip may start at another time than the one asked for. Its real start is kept, since
        // the playhead is computed from it.
        const DateTime clipStart = (clip ? catchupStartOf(*clip) : std::nullopt).value_or(time);
        Duration length = clip && clip->duration() ? *clip->duration() : requested;
        // Covers a missing or near-zero length with 1800 seconds.
        if (length < std::chrono::seconds(1)) length = kDefaultClipLength;
        std::optional<QString> artwork = programme ? programme->imageUrl() : std::nullopt;
        if (!artwork) artwork = channel.thumbnailUrl();
        const bool opened =
            co_await openTimeshift(archive, length, channel, clipStart, artwork, title, epoch);
        if (current() && opened) {
            // Makes up for a clip that starts early: a request for 20:10 with a clip from 20:00
            // seeks 10 minutes in. Gaps up to kJoinLiveWithin are left as they are.
            const milliseconds offset = between(time, clipStart);
            if (canSeekWithinOpenTimeshift(offset) && offset > kJoinLiveWithin)
                co_await m_playback.transport().seekTo(offset);
            // Started in the scope rather than awaited, so saving the history does not hold
            // dvrBusy.
            if (current()) m_scope.start(persistDvrProgress());
        }
    } catch (const std::exception& e) {
        // A superseded seek keeps its failure to itself, as the error on screen belongs to the
        // newer session.
        if (current()) s.error = errorText(e);
    }
    if (!alive) co_return;
    s.dvrBusy = false;
    m_playback.notifyListeners();
}

QCoro::Task<> PlaybackDvr::seekLiveDvrBy(milliseconds offset) {
    const PlaybackState& s = state();
    if (!canLiveDvr()) co_return;
    // Read before the pause mark is cleared, so skipping back 30 seconds from a pause at 20:00:00
    // aims at 19:59:30.
    DateTime base = playbackWallClock();
    if (s.timeshiftStart && isCatchupItem()) {
        const milliseconds target = s.position + offset;
        if (canSeekWithinOpenTimeshift(target)) {
            clearLivePausedAt();
            co_await m_playback.transport().seekTo(target);
            co_return;
        }
        base = s.timeshiftStart->addMillis(s.position.count());
    }
    // Outside the open clip the offset becomes a time again, and seekLiveDvrTo may open a
    // neighbouring clip or join live.
    co_await seekLiveDvrTo(base.addMillis(offset.count()));
}

// The inverse of liveDvrProgress: 0.75 of a 2 hour window is 30 minutes back from now.
QCoro::Task<> PlaybackDvr::seekLiveDvrProgress(double fraction) {
    const milliseconds window = liveDvrWindow();
    if (!canLiveDvr() || state().dvrBusy || window < milliseconds(1)) co_return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The last stretch of the bar snaps to live, since hitting exactly 1.0 by hand is hard.
    if (fraction >= kScrubLiveFraction) {
        co_await jumpToLive();
        co_return;
    }
    const auto back = milliseconds(std::llround(double(window.count()) * (1.0 - fraction)));
    co_await seekLiveDvrTo(minus(now(), back));
}

// The fraction spans the whole programme, including what has not aired. For 20:00 to 21:00 at
// 20:30 the aired part is 0.5, and a fraction of 0.25 seeks to 20:15.
QCoro::Task<> PlaybackDvr::seekLiveProgramProgress(double fraction) {
    const std::optional<EpgProgram> programme = currentProgram();
    if (!canLiveDvr() || state().dvrBusy || !programme) co_return;
    const milliseconds length = between(programme->end(), programme->start());
    if (length < milliseconds(1)) co_return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double aired = liveProgramLiveFraction().value_or(1.0);
    if (aired <= 0) co_return;
    // The snap point scales with the aired part, so dragging into the future half of the bar goes
    // to live.
    if (fraction >= aired * kScrubLiveFraction) {
        co_await jumpToLive();
        co_return;
    }
    fraction = std::clamp(fraction, 0.0, aired);
    co_await seekLiveDvrTo(programme->start().addMillis(std::llround(double(length.count()) * fraction)));
}

QCoro::Task<> PlaybackDvr::seekLiveScrubProgress(double fraction) {
    if (usesProgramScrubber())
        co_await seekLiveProgramProgress(fraction);
    else
        co_await seekLiveDvrProgress(fraction);
}

QCoro::Task<bool> PlaybackDvr::startOverCurrentProgram() {
    if (!canStartOver()) co_return false;
    // canStartOver has just confirmed a programme. Its start is copied out because the seek
    // refreshes the programme cache.
    const DateTime start = currentProgram()->start();
    co_await seekLiveDvrTo(start);
    co_return true;
}

// Leaves a pause, a clip or a delayed position and returns to the channel. The stream is reopened
// only if something else is loaded; otherwise playback resumes and, for a playlist, seeks near the
// end. It does not wait for dvrBusy, so it can take over from a running DVR seek.
QCoro::Task<> PlaybackDvr::jumpToLive() {
    PlaybackState& s = state();
    const std::optional<MediaItem> found = liveChannel();
    if (!found) co_return;
    const MediaItem channel = *found;
    const LivenessToken alive = m_scope.token();
    clearLivePausedAt();
    co_await snapRateToRealtimeIfNeeded(u"jump to live"_s, true);
    if (!alive || s.disposed) co_return;
    s.pendingLiveEdgeSeek = false;
    // Must be decided before the clip start and the item are overwritten below, as they are the
    // evidence that a clip is loaded.
    const bool reopen = s.timeshiftStart || !s.item || s.item->playUrl() != channel.playUrl();
    // The way back replaces the session as an open does.
    const int epoch = ++s.openEpoch;
    const auto current = [&] { return alive && !s.disposed && s.openEpoch == epoch; };
    s.dvrBusy = true;
    s.error.reset();
    m_playback.notifyListeners();
    s.timeshiftStart.reset();
    s.lastTimeshiftExtendAt.reset();
    s.item = channel;
    try {
        PlaybackEngine& engine = m_playback.engine();
        bool ready = true;
        if (reopen) {
            co_await engine.clearEngineBeforeLoad(true);
            // Carried through each await: once the epoch moves, the remaining engine calls are
            // skipped, so a stale return cannot load over a newer open.
            ready = current();
            if (ready) {
                const PreparedPlayable prepared = co_await m_playback.playable().preparePlayable(channel);
                ready = current();
                if (ready) {
                    // The prepared item keeps the channel's own address, so the comparison for
                    // `reopen` still recognises the channel on the next jump.
                    s.item = prepared.item.copyWith({.playUrl = channel.playUrl()});
                    // Has to precede openMedia, as the tracks apply to the next file loaded.
                    engine.setNextFileTracks(prepared.renditions);
                    co_await engine.openMedia(prepared.request(std::nullopt));
                    ready = current();
                    if (ready) co_await engine.enginePlay();
                }
            }
        } else if (!engine.enginePlaying()) {
            co_await engine.enginePlay();
        }
        // Back at the channel: a live visit for the history.
        if (ready && current())
            if (LibraryProvider* library = m_playback.library())
                co_await library->history().recordWatch(channel);
        // Only a playlist has an edge to seek to; a transport stream joins at its edge.
        if (ready && current() && looksLikeHlsPlaylistUrl(channel.playUrl()))
            co_await seekNearLiveEdge(epoch);
    } catch (const std::exception& e) {
        if (current()) s.error = errorText(e);
    }
    if (!alive) co_return;
    s.dvrBusy = false;
    m_playback.notifyListeners();
}

// Polls until the engine reports a duration, then seeks to the margin before the end: with a 3
// second margin, a 60 second duration gives 57 seconds. Running out of time ends it quietly, with
// playback where it was.
QCoro::Task<> PlaybackDvr::seekNearLiveEdge(std::optional<int> openEpoch) {
    PlaybackState& s = state();
    const int epoch = openEpoch.value_or(s.openEpoch);
    // Only the newest edge seek survives; raising the generation makes an older loop fail its next
    // check.
    const int generation = ++s.liveEdgeSeekGeneration;
    const LivenessToken alive = m_scope.token();
    const auto current = [&] {
        return alive && !s.disposed && s.openEpoch == epoch && s.liveEdgeSeekGeneration == generation &&
               s.item && s.item->kind() == MediaKind::live && !s.timeshiftStart;
    };
    // Monotonic time, so a change of the system clock can neither cut the wait short nor extend
    // it.
    const int64_t started = m_playback.clock().monotonicMicros();
    const auto elapsed = [&] {
        return milliseconds((m_playback.clock().monotonicMicros() - started) / 1000);
    };
    while (current() && elapsed() < kEdgeSeekWait) {
        const milliseconds d = m_playback.engine().engineDuration();
        const milliseconds p = s.position;
        if (d >= milliseconds(1) && d > kLiveEdgeMargin) {
            // Already within the margin, and a seek would only cause rebuffering.
            if (d - p <= kLiveEdgeMargin) co_return;
            const milliseconds target = d - kLiveEdgeMargin;
            std::optional<QString> failure;
            try {
                co_await m_playback.engine().engineSeek(target);
            } catch (const std::exception& e) {
                // C++ allows no co_await inside a catch handler, so the message is carried out and
                // the retry delay runs after it.
                failure = QString::fromUtf8(e.what());
            }
            if (!failure) {
                // The seek may finish after the session changed; its target must not become the
                // position of another item.
                if (current()) {
                    s.position = target;
                    m_playback.notifyPosition();
                }
                co_return;
            }
            // A benign message ends the attempt; any other failure falls through to the sleep and
            // is tried again until the deadline.
            if (isBenignPlayerMessage(*failure)) co_return;
        } else if (d >= milliseconds(1)) {
            co_return;
        }
        co_await m_playback.timers().sleep(kEdgeSeekPoll);
    }
}

// Only rates above 1.01 are reset, so slow motion stays. `force` skips the live-edge test, which
// jumpToLive needs because it calls this while still behind. `reason` is taken by value since a
// started task can outlive the caller's string.
QCoro::Task<> PlaybackDvr::snapRateToRealtimeIfNeeded(QString reason, bool force) {
    const double rate = m_playback.engine().engineRate();
    if (!(force || isAtLiveEdge()) || rate <= 1.01) co_return;
    ZelvLog::i(kPlaybackTag, u"snap rate "_s + QString::number(rate, 'f', 2) + u"\u21921.0 at live edge ("_s +
                                 reason + u')');
    try {
        co_await m_playback.engine().engineSetRate(1.0);
    } catch (const std::exception& e) {
        // Logged and swallowed: a failed rate change must not stop the jump to live that awaits
        // it.
        ZelvLog::w(kPlaybackTag, u"snap rate failed"_s, QString::fromUtf8(e.what()));
    }
}

// ---- the live pause ----

void PlaybackDvr::armLivePauseTicker() {
    PlaybackState& s = state();
    s.livePauseTicker = m_playback.timers().newTimer([this] {
        PlaybackState& st = state();
        if (!st.livePausedAt) {
            // Stops the ticker if the pause ended by another path than clearLivePausedAt.
            if (st.livePauseTicker) st.livePauseTicker->stop();
            return;
        }
        // The delay on screen grows.
        m_playback.notifyListeners();
    });
    s.livePauseTicker->start(kLivePauseTick, true);
}

// Mark and ticker go together. Resuming and the DVR seeks call this first, since a leftover mark
// would freeze the reported playhead at the old pause.
void PlaybackDvr::clearLivePausedAt() {
    PlaybackState& s = state();
    s.livePausedAt.reset();
    s.livePauseTicker.reset();
}

QCoro::Task<bool> PlaybackDvr::toggleLivePause(bool wantPlaying) {
    PlaybackState& s = state();
    // A clip has its own position to pause at, so the plain toggle handles it.
    if (s.timeshiftStart) co_return false;
    PlaybackEngine& engine = m_playback.engine();
    const auto applyPlaying = [&engine](bool playing) -> QCoro::Task<> {
        // A QCoro task starts running when it is created, so the engine call is under way before
        // the override shows the new state, and the interface need not wait for the engine. The
        // lambda's captures live in the closure, so each call has to be awaited while this frame
        // exists.
        QCoro::Task<> apply = engine.applyEnginePlaying(playing);
        engine.setPlayingOverride(playing);
        co_await std::move(apply);
    };
    if (!wantPlaying) {
        if (!s.item || s.item->kind() != MediaKind::live || !canLiveDvr() ||
            !(isAtLiveEdge() || nativeHlsDvrEnabled()))
            co_return false;
        // At the edge the mark is now; behind it, the delayed time. Pausing again keeps the
        // earlier mark, because dvrPlayheadWallClock returns it.
        s.livePausedAt = dvrPlayheadWallClock().value_or(now());
        armLivePauseTicker();
        co_await applyPlaying(false);
        co_return true;
    }
    if (!s.livePausedAt) co_return false;
    // Copied out, as clearLivePausedAt empties the field before the time is used.
    const DateTime pausedAt = *s.livePausedAt;
    const LivenessToken alive = m_scope.token();
    clearLivePausedAt();
    const milliseconds behind = between(now(), pausedAt);
    // While the buffer still holds the paused time, the seek comes first and playback starts from
    // there.
    if (canUseNativeHlsDvrFor(pausedAt)) {
        if (behind > kLiveEdgeMargin) co_await seekNativeHlsDvrTo(pausedAt);
        if (!alive) co_return true;
        co_await applyPlaying(true);
        co_return true;
    }
    co_await applyPlaying(true);
    // Short pauses simply play on: after 10 seconds nothing is sought, after 20 seconds the 12
    // second limit is passed and the archive is opened at the paused time.
    if (alive && behind > kPausedSeekBack) co_await seekLiveDvrTo(pausedAt);
    co_return true;
}

// ---- engine events ----

void PlaybackDvr::onEngineDuration(milliseconds duration) {
    PlaybackState& s = state();
    if (!s.pendingLiveEdgeSeek || duration <= milliseconds::zero() || !s.item ||
        s.item->kind() != MediaKind::live || s.timeshiftStart)
        return;
    // Consumed even when no seek follows, so later duration updates of the growing playlist do not
    // pull the viewer to the edge again.
    s.pendingLiveEdgeSeek = false;
    if (duration - s.position <= kLiveEdgeMargin) return;
    m_scope.start(seekNearLiveEdge(s.openEpoch));
}

// Ends a faster catch-up rate once the buffer runs out. The rate test here spares starting a task
// on each tick; whether the edge is reached is decided inside snapRateToRealtimeIfNeeded.
void PlaybackDvr::onLiveTick() {
    const PlaybackState& s = state();
    if (!s.item || s.item->kind() != MediaKind::live || s.timeshiftStart || !nativeHlsDvrEnabled()) return;
    if (m_playback.engine().engineRate() > 1.01)
        m_scope.start(snapRateToRealtimeIfNeeded(u"native hls dvr caught up"_s));
}

void PlaybackDvr::onEngineBuffering() {
    const PlaybackState& s = state();
    if (!s.item || s.item->kind() != MediaKind::live || s.timeshiftStart) return;
    if (m_playback.engine().engineRate() > 1.01)
        m_scope.start(snapRateToRealtimeIfNeeded(u"live-edge buffering"_s));
}

void PlaybackDvr::onTimeshiftEnded() {
    // Run in the scope because the engine's event handler cannot await it.
    m_scope.start(onTimeshiftCompleted());
}

} // namespace zelv
