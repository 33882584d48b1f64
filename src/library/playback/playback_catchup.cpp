// Catch-up and time-shift clips: their start, the archive addresses tried one after another,
// the clip item the session shows, the channel kept behind it, and the clip's end.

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
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "models/downloads/catchup_air_date.h"
#include "models/iptv/xtream_url.h"
#include "models/playback/live_edge.h"
#include "models/playback/timeshift_window.h"
#include "services/media_servers/jellyfin_live_ids.h"
#include "services/media_servers/plex_live_ids.h"

#include <QScopeGuard>

#include <algorithm>

namespace zelv {

using std::chrono::milliseconds;
using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kPlaybackTag = u"playback";
constexpr QStringView kPlayTag = u"play";
// Three hours, the upper limit for the duration written into a clip item. The length used to ask
// for archive addresses is not cut by it: a 14400 s request still goes out whole, while the item
// shows 10800 s.
constexpr auto kLongestClip = std::chrono::seconds(10800);
// Two clip ends closer together than this count as a loop of extensions that yield no more video.
constexpr milliseconds kExtendLoopWindow{4000};
// In such a loop, a playhead at most this far behind the present joins live instead of extending
// again.
constexpr milliseconds kExtendLoopJoin{15000};
// How long a failed candidate may take to report its end before the next one is tried.
constexpr milliseconds kCandidateSettle{1000};
const QString kFailedToOpen = QStringLiteral("Failed to open");

// Negative when the first time is the earlier one. Parts of a millisecond are cut off, so 1999
// microseconds give 1 ms.
milliseconds between(const DateTime& later, const DateTime& earlier) {
    return milliseconds((later.micros() - earlier.micros()) / 1000);
}

bool isMediaServer(MediaOrigin origin) {
    return origin == MediaOrigin::jellyfin || origin == MediaOrigin::emby || origin == MediaOrigin::plex;
}

// Text made only of spaces counts as missing.
bool nonBlank(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

// Two items without a stream id are not the same channel, although their empty ids are equal. The
// source must match too, as a stream id only has meaning within its source.
bool sameChannel(const MediaItem& a, const MediaItem& b) {
    return nonBlank(a.streamId()) && a.streamId() == b.streamId() && a.sourceId() == b.sourceId();
}

// Duration counts microseconds; 90400000 becomes 90.4 and is shown as "90". Used for log text
// only.
QString seconds(Duration d) {
    return QString::number(std::llround(double(d.count()) / 1e6));
}

} // namespace

// Sources are tried in order: the start the item itself yields, then one packed into a Plex or
// Jellyfin live id, and last one written in the address. Empty when none of them has a time, which
// callers must handle.
std::optional<DateTime> PlaybackDvr::parseCatchupStart(const MediaItem& item) const {
    if (std::optional<DateTime> start = catchupStartOf(item)) return start;
    if (nonBlank(item.serverItemId())) {
        if (const auto plex = PlexLiveIds::parseLiveServerItemId(*item.serverItemId()); plex && plex->start)
            return plex->start;
        if (const auto jf = JellyfinLiveIds::parseLiveServerItemId(*item.serverItemId()); jf && jf->start)
            return jf->start;
    }
    return parseTimeshiftStart(item.playUrl());
}

std::optional<DateTime> PlaybackDvr::resumeWallClockForCatchup(const MediaItem& item) const {
    const std::optional<DateTime> start = parseCatchupStart(item);
    if (!start) return std::nullopt;
    std::optional<Duration> programLength;
    if (LibraryProvider* library = m_playback.library()) {
        // The guide is asked about the channel behind the session when there is one, because the
        // item may be a clip and not the channel itself.
        const MediaItem& on = state().liveChannel ? *state().liveChannel : item;
        if (const std::optional<EpgProgram> p = library->epg().guides().programAt(on, *start))
            programLength = Duration(p->end().micros() - p->start().micros());
    }
    // The programme's length stays empty when the guide has no entry; the item's own duration is
    // passed beside it.
    return catchupResumeWallClock(item.duration(), programLength, start, item.progress());
}

Duration PlaybackDvr::continuousTimeshiftDuration(const DateTime& start) const {
    // The namespace is needed: inside the class, the bare name would find this method and not the
    // free function.
    return zelv::continuousTimeshiftDuration(now(), start);
}

MediaItem PlaybackDvr::clipItem(const MediaItem& archive, const QString& playUrl, Duration length,
                                const std::optional<MediaItem>& liveChannel, const DateTime& start,
                                const std::optional<QString>& artwork, const QString& title) const {
    // An empty argument falls back to the channel held by the session, so callers store that
    // channel before they build the clip.
    const std::optional<MediaItem>& behind = liveChannel ? liveChannel : state().liveChannel;
    MediaItem::Data d;
    // The start is part of the id, so clips of one channel with different starts can be told
    // apart. openCatchupWithinClip compares these ids.
    d.id = catchupClipId(archive.streamId().value_or(QString()), start);
    d.title = title;
    d.playUrl = playUrl;
    d.kind = MediaKind::catchup;
    d.origin = MediaOrigin::iptvXtream;
    // The clip carries the channel's name as its subtitle; asLiveChannel reads it back from there
    // as the channel's title.
    d.subtitle = behind ? behind->title() : archive.title();
    d.thumbnailUrl = nonBlank(artwork) ? artwork : archive.thumbnailUrl();
    d.group = archive.group();
    d.channelId = archive.channelId();
    d.streamId = archive.streamId();
    d.epgChannelId = archive.epgChannelId();
    d.catchupDays = archive.catchupDays();
    d.sourceId = archive.sourceId();
    d.duration = std::min<Duration>(length, kLongestClip);
    return MediaItem(d);
}

void PlaybackDvr::retainLiveChannelAfterTimeshift(const MediaItem& catchupChannel,
                                                  const std::optional<MediaItem>& liveChannel) {
    PlaybackState& s = state();
    // The given channel wins over the held one, but only if it is of live kind; next comes the
    // archive channel under the same condition. A channel of another kind is stored only when
    // nothing is held, so it cannot push out a live channel to return to.
    const std::optional<MediaItem> first = liveChannel ? liveChannel : s.liveChannel;
    if (first && first->kind() == MediaKind::live)
        s.liveChannel = first;
    else if (catchupChannel.kind() == MediaKind::live)
        s.liveChannel = catchupChannel;
    else if (!s.liveChannel)
        s.liveChannel = catchupChannel;
}

// Tries the archive addresses one by one until a file opens. True means the session now shows the
// clip; false means either that s.error tells why, or that the call was overtaken or had no
// library and left no error of its own. The items and texts are taken by value because the
// coroutine uses them after its waits, when a caller's references could be gone.
QCoro::Task<bool> PlaybackDvr::openTimeshift(MediaItem channel, Duration length,
                                             std::optional<MediaItem> live, DateTime start,
                                             std::optional<QString> artwork, QString title, int epoch) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!library) co_return false;
    const MediaItem archive = library->live().families().resolveCatchupChannel(channel).value_or(channel);
    if (isMediaServer(archive.origin()))
        co_return co_await openMediaServerTimeshift(archive, length, live ? live : s.liveChannel, start,
                                                    artwork, title, epoch);
    const LivenessToken alive = m_scope.token();
    // Checked after the waits. Once openEpoch differs from this call's number, another open owns
    // the session, and this one must return without writing error, item or start.
    const auto current = [&] { return alive && !s.disposed && s.openEpoch == epoch; };
    QStringList candidates = library->epg().catchup().timeshiftUrlsFor(archive, length, start);
    // This marker stands in the list among addresses but is not one to open. If nothing else
    // remains, the channel counts as having no catch-up.
    candidates.removeAll(LibraryCatchup::kMediaServerTimeshift);
    if (candidates.isEmpty()) {
        s.error = kCatchupUnavailable;
        m_playback.notifyListeners();
        co_return false;
    }
    if (candidates.size() > kMaxTimeshiftCandidates) candidates = candidates.mid(0, kMaxTimeshiftCandidates);
    PlaybackEngine& engine = m_playback.engine();
    std::optional<QString> lastFailure;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!current()) co_return false;
        const QString& candidate = candidates.at(i);
        const bool hls = candidate.toLower().contains(u".m3u8"_s);
        const bool last = i + 1 == candidates.size();
        ZelvLog::i(kPlayTag, u"timeshift try "_s + QString::number(i + 1) + u'/' +
                                 QString::number(candidates.size()) + (hls ? u" hls"_s : u""_s));
        // Cleared for each candidate, so the error read after the wait belongs to this file and
        // not to the one before.
        s.error.reset();
        m_playback.notifyListeners();
        std::optional<QString> thrown;
        try {
            // The previous file is stopped first, whether it was the old session or a failed
            // candidate.
            co_await engine.engineStop();
            if (!current()) co_return false;
            co_await engine.openMedia(PlaybackPlayable::mediaRequestFor(candidate, archive.httpHeaders()));
            if (!current()) co_return false;
            co_await engine.enginePlay();
        } catch (const std::exception& e) {
            thrown = shownPlayerError(QString::fromUtf8(e.what()));
        }
        // A throw jumps over the checks inside the try, so the epoch is tested here before the
        // failure is used.
        if (!current()) co_return false;
        if (thrown) {
            // Kept for the message after the loop. A throw on the last candidate ends the loop,
            // and its text is what the user sees.
            lastFailure = thrown;
            continue;
        }
        // This file's own end, so that its late reports are not taken for the next candidate's.
        auto ended = std::make_shared<bool>(false);
        QMetaObject::Connection endWatch;
        if (PlayerEngine* player = engine.engineOrNull())
            endWatch =
                connect(player, &PlayerEngine::fileEnded, this, [ended](const QString&) { *ended = true; });
        // Runs at every way out of this pass, the early returns included, so no watch is left on
        // the player when the next candidate opens.
        const auto unwatch = qScopeGuard([endWatch] { QObject::disconnect(endWatch); });
        // The third-from-last knowledge matters here: the second argument is true only for the
        // last candidate, and only if it is not HLS.
        const bool opened = co_await m_playback.awaitOpenOutcome(hls, !hls && last, epoch);
        if (!current()) co_return false;
        // The engine has reported a specific error, so the end of this file may still be on its
        // way. Polls every 20 ms until it arrives or a second has passed; the clock counts
        // microseconds, hence 1000 ms is compared as 1000000. The last candidate has no successor
        // to protect and skips this.
        if (!opened && !last && s.error && *s.error != kFailedToOpen) {
            const int64_t since = m_playback.clock().monotonicMicros();
            while (!*ended &&
                   m_playback.clock().monotonicMicros() - since < kCandidateSettle.count() * 1000) {
                co_await m_playback.timers().sleep(milliseconds(20));
                if (!current()) co_return false;
            }
        }
        if (opened) {
            // Start, channel and item change only after a successful open, so failed candidates
            // leave the previous ones in place. The channel is stored before clipItem runs, since
            // clipItem may read it from the state.
            s.timeshiftStart = start;
            retainLiveChannelAfterTimeshift(archive, live);
            s.item = clipItem(archive, candidate, length, live, start, artwork, title);
            m_playback.notifyListeners();
            co_return true;
        }
        // A failure without a text still gets the general message, so an empty error is not shown.
        lastFailure = s.error && !s.error->isEmpty() ? *s.error : kFailedToOpen;
    }
    s.error = lastFailure.value_or(kTimeshiftFailed);
    m_playback.notifyListeners();
    co_return false;
}

// The media server counterpart of the candidate loop: the server gives one clip, which is prepared
// and opened once. Return values and the epoch rule are the same as in openTimeshift.
QCoro::Task<bool> PlaybackDvr::openMediaServerTimeshift(MediaItem channel, Duration length,
                                                        std::optional<MediaItem> live, DateTime start,
                                                        std::optional<QString> artwork, QString title,
                                                        int epoch) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!library) co_return false;
    const std::optional<MediaItem> clip = library->epg().catchup().liveDvrItem(
        channel, start, title, {.allowWithoutCatchup = true, .clampToLive = true, .duration = length});
    // Without a server id there is nothing to prepare, so the call ends before the running
    // playback is touched.
    if (!clip || !nonBlank(clip->serverItemId())) {
        s.error = kCatchupUnavailable;
        m_playback.notifyListeners();
        co_return false;
    }
    const LivenessToken alive = m_scope.token();
    const auto current = [&] { return alive && !s.disposed && s.openEpoch == epoch; };
    s.error.reset();
    m_playback.notifyListeners();
    try {
        endMediaServerLiveSession(true);
        PlaybackEngine& engine = m_playback.engine();
        co_await engine.engineStop();
        if (!current()) co_return false;
        const PreparedPlayable prepared = co_await m_playback.playable().preparePlayable(*clip);
        if (!current()) co_return false;
        // Must come before openMedia, because the tracks are meant for the file that is opened
        // next.
        engine.setNextFileTracks(prepared.renditions);
        co_await engine.openMedia(prepared.request(std::nullopt));
        if (!current()) co_return false;
        co_await engine.enginePlay();
        if (!current()) co_return false;
        const bool opened = co_await m_playback.awaitOpenOutcome(true, true, epoch);
        if (!current()) co_return false;
        if (!opened) {
            // A specific error left by the wait is kept; the general text only fills a gap.
            if (!s.error || s.error->isEmpty()) s.error = kTimeshiftFailed;
            m_playback.notifyListeners();
            co_return false;
        }
        s.timeshiftStart = start;
        // Comes before the next line, which reads s.liveChannel when no live channel was passed
        // in.
        retainLiveChannelAfterTimeshift(channel, live);
        const std::optional<MediaItem>& behind = live ? live : s.liveChannel;
        // Starting from the clip's own data keeps fields that are not overwritten below, such as
        // the server item id, from which parseCatchupStart can later read the start.
        MediaItem::Data d = clip->data();
        d.title = title;
        d.playUrl = prepared.playUrl;
        d.kind = MediaKind::catchup;
        d.origin = channel.origin();
        d.subtitle = behind ? behind->title() : channel.title();
        d.thumbnailUrl = nonBlank(artwork) ? artwork : channel.thumbnailUrl();
        d.group = channel.group();
        d.channelId = channel.channelId();
        d.streamId = channel.streamId();
        d.epgChannelId = channel.epgChannelId();
        d.catchupDays = channel.catchupDays();
        d.sourceId = channel.sourceId();
        d.duration = std::min<Duration>(length, kLongestClip);
        d.progress = 0;
        // Subtitles, audio tracks and headers come from the prepared item, so that they belong to
        // the address that was opened.
        d.subtitles = prepared.item.subtitles();
        d.audioTracks = prepared.item.audioTracks();
        d.httpHeaders = prepared.item.httpHeaders();
        s.item = MediaItem(d);
        startPlexLiveKeepalive(*s.item, prepared.playUrl);
        m_playback.notifyListeners();
        co_return true;
    } catch (const std::exception& e) {
        // An error from an overtaken open is dropped, or it would appear over the newer session.
        if (current()) {
            s.error = shownPlayerError(QString::fromUtf8(e.what()));
            m_playback.notifyListeners();
        }
    }
    co_return false;
}

// Only gathers the facts of the open clip; canSeekWithinTimeshiftClip decides. The position is the
// session's, while length and buffer come straight from the engine.
bool PlaybackDvr::canSeekWithinOpenTimeshift(milliseconds offset) const {
    const PlaybackState& s = state();
    const PlaybackEngine& engine = m_playback.engine();
    OpenClip clip;
    clip.hls = s.item && s.item->playUrl().toLower().contains(u".m3u8"_s);
    clip.duration = engine.engineDuration();
    clip.position = s.position;
    clip.buffer = engine.engineBuffer();
    return canSeekWithinTimeshiftClip(offset, clip);
}

// A clip's end is not the end of watching: the session either joins live or goes on from the same
// wall-clock moment in the archive.
QCoro::Task<> PlaybackDvr::onTimeshiftCompleted() {
    PlaybackState& s = state();
    // A candidate that fails while the clip opens ends its file too: that is no end of a clip.
    if (!s.timeshiftStart || !s.liveChannel || s.dvrBusy || s.opening) co_return;
    if (m_playback.engine().engineBuffering()) {
        ZelvLog::i(kPlaybackTag, u"timeshift completed while buffering \u2014 ignore false EOF"_s);
        co_return;
    }
    // Start plus position gives the broadcast time reached: a clip from 20:00 that ends at 600000
    // ms stopped at 20:10. At 20:30 that is 20 minutes behind.
    const DateTime clipEnd = s.timeshiftStart->addMillis(s.position.count());
    const DateTime n = now();
    const milliseconds behind = between(n, clipEnd);
    if (shouldJoinLiveAfterTimeshift(behind)) {
        co_await jumpToLive();
        co_return;
    }
    // A second end within four seconds means the last extension brought hardly anything. Up to 15
    // s behind, live is close enough to join; further back, joining would skip too much, so it is
    // logged and the archive is asked again.
    if (s.lastTimeshiftExtendAt && between(n, *s.lastTimeshiftExtendAt) < kExtendLoopWindow) {
        if (behind <= kExtendLoopJoin) {
            co_await jumpToLive();
            co_return;
        }
        ZelvLog::w(kPlaybackTag, u"timeshift extend loop behind="_s + QString::number(behind.count() / 1000) +
                                     u"s \u2014 retry, not live"_s);
    }
    // Noted before the seek, so that an end reported soon after it is measured against this
    // attempt.
    s.lastTimeshiftExtendAt = n;
    co_await seekLiveDvrTo(clipEnd);
}

// Builds the history entry for the present playhead. A programme from the guide is preferred, then
// an entry for the clip's start, and last the open item itself. Empty without a library, channel,
// item or start.
std::optional<PlaybackDvr::DvrProgress> PlaybackDvr::dvrProgressRecord(std::optional<double> clipProgress) {
    const PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!library || !s.liveChannel || !s.item || !s.timeshiftStart) return std::nullopt;
    const MediaItem channel = *s.liveChannel;
    const DateTime playhead = playbackWallClock();
    const std::optional<EpgProgram> programme = library->epg().guides().programAt(channel, playhead);
    double value = 0;
    const milliseconds engineDuration = m_playback.engine().engineDuration();
    if (clipProgress)
        value = *clipProgress;
    else if (engineDuration >= milliseconds(1))
        value = double(m_playback.engine().enginePosition().count()) / double(engineDuration.count());
    std::optional<MediaItem> item;
    if (programme) {
        const milliseconds length = between(programme->end(), programme->start());
        if (length >= milliseconds(1)) {
            // The share now refers to the programme and replaces the clip's, even one passed in.
            // With a programme from 20:00 to 21:00 and a playhead at 20:15 it is 0.25. The clamp
            // covers a playhead outside the programme.
            value = std::clamp(double(between(playhead, programme->start()).count()) / double(length.count()),
                               0.0, 1.0);
            item = library->epg().catchup().catchupHistoryItem(channel, programme->start(), value);
        }
    }
    // Also reached when a programme was found but gave no entry; the value is then still the
    // programme's share.
    if (!item) item = library->epg().catchup().catchupHistoryItem(channel, *s.timeshiftStart, value);
    if (!item) {
        const QString title = s.item->title();
        // A title that already carries a mark is kept, so the suffix is not added twice.
        item = title.contains(u"(DVR)"_s) || title.contains(u"(Catchup)"_s)
                   ? *s.item
                   : s.item->copyWith({.title = channel.title() + u" (DVR)"_s});
    }
    return DvrProgress{*item, value};
}

QCoro::Task<> PlaybackDvr::persistDvrProgress(std::optional<double> clipProgress) {
    // The record is taken before the wait, so a session that changes during the write does not
    // alter it.
    const std::optional<DvrProgress> record = dvrProgressRecord(clipProgress);
    LibraryProvider* library = m_playback.library();
    if (!record || !library) co_return;
    co_await library->history().recordProgress(record->item, record->value);
}

// Builds the address anew from the source's present settings. Works only for Xtream sources with a
// server address; anything else gives empty, and asLiveChannel then uses the item's own address.
std::optional<QString> PlaybackDvr::liveUrlFromSource(const MediaItem& item) const {
    LibraryProvider* library = m_playback.library();
    if (!library || !nonBlank(item.streamId()) || !item.sourceId()) return std::nullopt;
    const std::optional<IptvSource> source = library->sources().sourceById(*item.sourceId());
    if (!source || source->type() != IptvSourceType::xtream || !nonBlank(source->serverUrl()))
        return std::nullopt;
    return liveStreamUrl(*source, item.streamId()->trimmed());
}

MediaItem PlaybackDvr::asLiveChannel(const MediaItem& item) const {
    // Order of preference: the address built from the source, then the live form of a timeshift
    // address, then the item's address unchanged.
    QString address =
        liveUrlFromSource(item).value_or(liveUrlFromTimeshift(item.playUrl()).value_or(item.playUrl()));
    // The channel item holds the address without the login parts.
    if (isXtreamStreamUrl(address)) address = stripXtreamCredentials(address);
    std::optional<QString> serverItemId = item.serverItemId();
    if (nonBlank(serverItemId)) {
        if (item.origin() == MediaOrigin::plex) {
            if (const auto plex = PlexLiveIds::parseLiveServerItemId(*serverItemId))
                serverItemId = PlexLiveIds::liveServerItemId(plex->channelId, plex->dvrKey);
        } else if (item.origin() == MediaOrigin::jellyfin || item.origin() == MediaOrigin::emby) {
            const auto jf = JellyfinLiveIds::parseLiveServerItemId(*serverItemId);
            // An id that cannot be parsed falls back to the stream id. If that is blank as well,
            // the server item id stays as it was.
            const QString channelId = jf ? jf->channelId : item.streamId().value_or(QString());
            if (!channelId.trimmed().isEmpty()) serverItemId = JellyfinLiveIds::liveServerItemId(channelId);
        }
    }
    MediaItem::Data d;
    // Source "s1" and stream "42" give "live-s1-42".
    d.id = u"live-"_s + item.sourceId().value_or(QString()) + u'-' + item.streamId().value_or(QString());
    // Undoes clipItem, where the subtitle holds the channel's name and the title the programme's.
    d.title = nonBlank(item.subtitle()) ? *item.subtitle() : item.title();
    d.playUrl = address;
    d.kind = MediaKind::live;
    d.origin = item.origin();
    d.subtitle = item.group();
    d.group = item.group();
    d.thumbnailUrl = item.thumbnailUrl();
    d.channelId = item.channelId();
    d.streamId = item.streamId();
    d.epgChannelId = item.epgChannelId();
    d.catchupDays = item.catchupDays();
    d.sourceId = item.sourceId();
    d.resolution = item.resolution();
    d.serverItemId = serverItemId;
    // Duration and progress are left unset, as they describe the clip and not the channel.
    return MediaItem(d);
}

// Serves a catch-up item of the channel already open by moving within the session instead of
// opening anew. False tells the caller that this shortcut does not apply: another kind, no clip
// open, another channel, or the very clip that is already showing.
QCoro::Task<bool> PlaybackDvr::openCatchupWithinClip(MediaItem item) {
    const PlaybackState& s = state();
    if (item.kind() != MediaKind::catchup || !s.timeshiftStart || !s.liveChannel || !s.item) co_return false;
    if (!sameChannel(item, *s.liveChannel) || s.item->id() == item.id()) co_return false;
    const std::optional<DateTime> at = resumeWallClockForCatchup(item);
    if (at) co_await seekLiveDvrTo(*at);
    co_return true;
}

void PlaybackDvr::setUpCatchupSession(const MediaItem& item) {
    PlaybackState& s = state();
    s.pendingLiveEdgeSeek = false;
    // A downloaded recording plays as a plain file, so any channel and archive start left from an
    // earlier session are cleared.
    if (item.origin() == MediaOrigin::download) {
        s.liveChannel.reset();
        s.timeshiftStart.reset();
        return;
    }
    std::optional<DateTime> start = parseCatchupStart(item);
    // With a length but no known start, the programme is taken to end now: 3600 s at 21:00 gives
    // 20:00. Without either, the start is the present.
    if (!start && item.duration()) start = now().addMicros(-item.duration()->count());
    s.timeshiftStart = start.value_or(now());
    // The held live channel already fits and is kept as it is.
    if (s.liveChannel && s.liveChannel->kind() == MediaKind::live && sameChannel(item, *s.liveChannel))
        return;
    if (LibraryProvider* library = m_playback.library()) {
        // A channel from the library's own list is preferred to one rebuilt from the clip, since
        // it holds the channel's full data.
        for (const MediaItem& channel : library->live().families().liveChannels())
            if (sameChannel(item, channel)) {
                s.liveChannel = channel;
                return;
            }
    }
    s.liveChannel = asLiveChannel(item);
}

// Works from the channel and start that setUpCatchupSession stores in the state; without them it
// falls back to the item itself and to the present.
QCoro::Task<bool> PlaybackDvr::openCatchup(MediaItem item, int epoch) {
    PlaybackState& s = state();
    LibraryProvider* library = m_playback.library();
    if (!library) co_return false;
    const MediaItem channel = s.liveChannel.value_or(item);
    // The resume point comes first, so a partly watched item continues where it was left, then the
    // stored start.
    const DateTime start = resumeWallClockForCatchup(item).value_or(s.timeshiftStart.value_or(now()));
    const std::optional<EpgProgram> programme = library->epg().guides().programAt(channel, start);
    // Measured from the start and the present time, not from the programme's length, which is only
    // logged below. Playback can therefore run on past the programme's end.
    const Duration length = continuousTimeshiftDuration(start);
    const QString programSeconds =
        programme ? seconds(Duration(programme->end().micros() - programme->start().micros()))
                  : (item.duration() ? seconds(*item.duration()) : u"0"_s);
    ZelvLog::i(kPlayTag, u"catchup resume wall="_s + start.toIsoString() + u" progress="_s +
                             QString::number(item.progress(), 'f', 3) + u" programDur="_s + programSeconds +
                             u"s clipDur="_s + seconds(length) + u's');
    const MediaItem archive = library->live().families().resolveCatchupChannel(channel).value_or(channel);
    std::optional<QString> artwork = programme ? programme->imageUrl() : std::nullopt;
    // The programme's picture is preferred to the item's. If both are missing, clipItem uses the
    // channel's.
    if (!artwork) artwork = item.thumbnailUrl();
    const std::optional<MediaItem> live =
        channel.kind() == MediaKind::live ? std::optional(channel) : s.liveChannel;
    co_return co_await openTimeshift(archive, length, live, start, artwork, item.title(), epoch);
}

} // namespace zelv
