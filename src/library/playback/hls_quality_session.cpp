/*
 * Carries out the choice of video quality for HLS streams. A plan fills the variant list in the
 * shared PlaybackState, a pick is stored there as automatic or as a locked variant address, and
 * the pick is then applied by switching the player's video track in place. Where that is refused,
 * the stream may be reopened at the current position instead. Coroutines take a liveness token
 * before they wait and test it afterwards, before they touch the session or its state again. The
 * same state also holds the pinned output size, which is raised ahead of a switch.
 */
#include "library/playback/hls_quality_session.h"

#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/playback/player_errors.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"

#include <QScopeGuard>

#include <algorithm>

namespace zelv {

using std::chrono::milliseconds;
using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kPlayerTag = u"player";

QString flag(bool value) {
    return value ? u"true"_s : u"false"_s;
}

QString number(const std::optional<int>& v) {
    return v ? QString::number(*v) : u"null"_s;
}

} // namespace

HlsQualitySession::HlsQualitySession(PlaybackProvider& playback) : m_playback(playback) {}

HlsQualitySession::~HlsQualitySession() {
    // The tokens held by running coroutines come from this scope; disposing it is what tells them
    // that the session is gone.
    m_scope.dispose();
}

PlaybackState& HlsQualitySession::state() const {
    return m_playback.state();
}

// Compares the address as text, so a pick must use the same toString() form that
// selectableVideoTracks() puts in its ids. The result is a copy and stays valid if the variant
// list is replaced during a wait.
std::optional<HlsVariant> HlsQualitySession::variantFor(const QString& url) const {
    for (const HlsVariant& v : state().hlsVariants)
        if (v.uri.toString() == url) return v;
    return std::nullopt;
}

// ---- the plan ----

void HlsQualitySession::applyHlsPlaybackPlan(const HlsPlaybackPlan& plan) {
    PlaybackState& s = state();
    // Must be worked out before the fields below are overwritten. Either address of the old plan
    // may match either address of the new one, so a stream first asked for by one address and
    // planned again by its master address still counts as the same.
    const bool sameMaster = HlsQualitySwitch::sameMasterUrl(s.hlsMasterUrl, plan.masterUrl) ||
                            HlsQualitySwitch::sameMasterUrl(s.hlsRequestedUrl, plan.requestedUrl) ||
                            HlsQualitySwitch::sameMasterUrl(s.hlsMasterUrl, plan.requestedUrl) ||
                            HlsQualitySwitch::sameMasterUrl(s.hlsRequestedUrl, plan.masterUrl);
    s.hlsVariants = plan.variants;
    s.hlsMasterUrl = plan.masterUrl;
    s.hlsRequestedUrl = plan.requestedUrl;
    s.hlsAbr = plan.abr;
    maybePinVideoOutput();
    if (sameMaster) {
        // On the same master a lock survives only while its variant is still listed; otherwise the
        // choice falls back to automatic.
        if (s.hlsLockedVariantUrl && variantFor(*s.hlsLockedVariantUrl)) {
            s.hlsQualityAuto = false;
        } else {
            s.hlsQualityAuto = true;
            s.hlsLockedVariantUrl.reset();
        }
        return;
    }
    s.hlsQualityAuto = true;
    s.hlsLockedVariantUrl.reset();
    // Tracks remembered from another master would be offered for the wrong stream. For the same
    // master the early return above keeps them.
    s.hlsDemuxerCache.clear();
}

void HlsQualitySession::clearHlsQualitySession() {
    // Leaves the output pin alone; resetVideoOutputPin() clears that separately.
    PlaybackState& s = state();
    s.hlsVariants.clear();
    s.hlsDemuxerCache.clear();
    s.hlsMasterUrl.reset();
    s.hlsRequestedUrl.reset();
    s.hlsAbr = false;
    s.hlsQualityAuto = true;
    s.hlsLockedVariantUrl.reset();
}

QString HlsQualitySession::openUrlFor(const HlsPlaybackPlan& plan) const {
    const PlaybackState& s = state();
    // An adaptive plan opens its usual address even under a lock, because reapplyAfterOpen()
    // selects the locked track afterwards. Only a plan without that ability has to open the
    // variant's own address.
    if (!plan.abr && !s.hlsQualityAuto && s.hlsLockedVariantUrl) return *s.hlsLockedVariantUrl;
    return plan.openUrl;
}

bool HlsQualitySession::playingHlsMasterUrl() const {
    const PlaybackState& s = state();
    if (HlsQualitySwitch::sameMasterUrl(s.resolvedPlayUrl, s.hlsMasterUrl) ||
        HlsQualitySwitch::sameMasterUrl(s.resolvedPlayUrl, s.hlsRequestedUrl))
        return true;
    // With no resolved address yet, an adaptive plan with a known master counts as playing the
    // master.
    return (!s.resolvedPlayUrl || s.resolvedPlayUrl->isEmpty()) && s.hlsAbr && s.hlsMasterUrl;
}

// ---- the pickers ----

QList<VideoTrackOption> HlsQualitySession::demuxerVideoTracks() const {
    const PlaybackState& s = state();
    if (!s.player) return {};
    QList<VideoTrackOption> tracks;
    for (const HlsDemuxerVideo& v :
         HlsQualitySwitch::demuxerVideos(s.player->property(QStringLiteral("track-list")).toList()))
        tracks.append({.id = v.id,
                       .title = v.height ? QString::number(*v.height) + u'p' : v.id,
                       .height = v.height,
                       .bitrate = v.bitrate});
    // Tallest first, then highest bitrate, with unknown values counted as 0: 1080 at 5 Mbit/s
    // comes before 1080 at 3 Mbit/s, then 720, then tracks without a height. Equal tracks keep the
    // demuxer's order.
    std::stable_sort(tracks.begin(), tracks.end(), [](const VideoTrackOption& a, const VideoTrackOption& b) {
        if (a.height.value_or(0) != b.height.value_or(0)) return a.height.value_or(0) > b.height.value_or(0);
        return a.bitrate.value_or(0) > b.bitrate.value_or(0);
    });
    return tracks;
}

QList<VideoTrackOption> HlsQualitySession::selectableVideoTracks() const {
    const PlaybackState& s = state();
    // One variant or none offers no choice, so the tracks found by the demuxer are listed instead,
    // under their bare ids.
    if (s.hlsVariants.size() < 2) return demuxerVideoTracks();
    QList<VideoTrackOption> tracks;
    // The prefix marks an id as a variant address rather than a player track id; setVideoTrack()
    // strips it again.
    for (const HlsVariant& v : s.hlsVariants)
        tracks.append({.id = kVariantPrefix + v.uri.toString(),
                       .title = v.qualityLabel(),
                       .width = v.width,
                       .height = v.height,
                       .bitrate = v.bandwidth});
    return tracks;
}

QString HlsQualitySession::selectedVideoTrackId() const {
    const PlaybackState& s = state();
    if (s.hlsVariants.size() < 2)
        return s.player ? s.player->property(QStringLiteral("vid")).toString() : QString();
    // This is the stored pick, not the track now decoding, so the picker shows the new choice
    // while a switch is still under way.
    if (!s.hlsQualityAuto && s.hlsLockedVariantUrl) return kVariantPrefix + *s.hlsLockedVariantUrl;
    return kAuto;
}

QCoro::Task<> HlsQualitySession::setVideoTrack(QString id) {
    const PlaybackState& s = state();
    if (s.hlsVariants.size() >= 2) {
        if (id == kAuto) {
            co_await setHlsQualityAuto();
            co_return;
        }
        if (id.startsWith(kVariantPrefix)) {
            co_await setHlsQualityLocked(id.mid(kVariantPrefix.size()));
            co_return;
        }
    }
    // Reached with fewer than two variants, or with an id that is neither automatic nor prefixed:
    // the id goes to the player as a track id.
    if (!s.player) co_return;
    co_await setMpvVid(id);
    m_playback.notifyTracks();
}

// ---- demuxer videos ----

QList<HlsDemuxerVideo> HlsQualitySession::rememberHlsDemuxer(QList<HlsDemuxerVideo> videos) {
    PlaybackState& s = state();
    // A list of two or more replaces the cache. A shorter one, as may be read while a stream is
    // reopening, never does: with four tracks cached, a read of one returns the four.
    if (videos.size() >= 2) {
        s.hlsDemuxerCache = videos;
        return videos;
    }
    return s.hlsDemuxerCache.size() >= 2 ? s.hlsDemuxerCache : videos;
}

QList<HlsDemuxerVideo> HlsQualitySession::hlsDemuxerVideos(bool forceRefresh) {
    const PlaybackState& s = state();
    // The cache answers only if it has at least as many tracks as there are variants. With three
    // cached for five variants the list is read again, and the three still come back if that read
    // finds fewer than two.
    if (!forceRefresh && s.hlsDemuxerCache.size() >= 2 &&
        (s.hlsVariants.size() < 2 || s.hlsDemuxerCache.size() >= s.hlsVariants.size()))
        return s.hlsDemuxerCache;
    if (!s.player) return rememberHlsDemuxer({});
    // One read of the observed track list, not one read per track.
    return rememberHlsDemuxer(
        HlsQualitySwitch::demuxerVideos(s.player->property(QStringLiteral("track-list")).toList()));
}

// Gives the tracks as soon as at least two are known, or the last list seen when the time is up. A
// short list is therefore a normal result that callers must handle.
QCoro::Task<QList<HlsDemuxerVideo>> HlsQualitySession::waitHlsDemuxerVideos() {
    QList<HlsDemuxerVideo> videos = hlsDemuxerVideos();
    if (!HlsQualitySwitch::shouldWaitForDemuxerTracks(videos, state().hlsVariants.size())) co_return videos;
    const LivenessToken alive = m_scope.token();
    // The clock counts microseconds, so the difference is divided by 1000 before it is compared
    // with the limit.
    const int64_t start = m_playback.clock().monotonicMicros();
    while ((m_playback.clock().monotonicMicros() - start) / 1000 < kDemuxerWait.count()) {
        co_await m_playback.timers().sleep(kDemuxerPoll);
        // Returns the coroutine's own copy without touching the session, which may have been
        // destroyed during the sleep.
        if (!alive) co_return videos;
        videos = hlsDemuxerVideos(true);
        // A plan that shrinks below two variants during the wait also ends it, as there is nothing
        // left to match.
        if (state().hlsVariants.size() < 2 || videos.size() >= 2) co_return videos;
    }
    co_return videos;
}

// ---- carrying a pick out ----

QCoro::Task<> HlsQualitySession::setMpvVid(QString id) {
    // The pointer is used for this one call and not after the wait, so callers have to look at the
    // state's player again themselves.
    if (PlayerEngine* player = state().player.get()) co_await player->setProperty(u"vid"_s, id);
}

QCoro::Task<bool> HlsQualitySession::applyHlsQualityInPlace(bool automatic,
                                                            std::optional<QString> variantUrl) {
    // True means that the switch was issued, not that the new picture has arrived;
    // verifyHlsQualityApplied() follows that up in the background and only logs the outcome. False
    // means that the caller should consider its fallback.
    PlaybackState& s = state();
    if (!s.player) co_return false;
    if (!s.hlsAbr) {
        ZelvLog::i(kPlayerTag, u"hls in-place skip reason=demuxed-master"_s);
        co_return false;
    }
    std::optional<HlsVariant> variant;
    if (!automatic) {
        // Looked up before the wait and held as a copy, so the match below does not depend on the
        // list still containing it.
        variant = variantUrl ? variantFor(*variantUrl) : std::nullopt;
        if (!variant) {
            ZelvLog::w(kPlayerTag, u"hls in-place skip reason=unknown-variant"_s);
            co_return false;
        }
    }
    // The output is already large enough for whatever variant comes.
    maybePinVideoOutput();
    const LivenessToken alive = m_scope.token();
    const QList<HlsDemuxerVideo> videos = co_await waitHlsDemuxerVideos();
    // The token comes first: the player may only be read through the state if the session still
    // exists.
    if (!alive || !s.player) co_return false;
    ZelvLog::i(kPlayerTag, u"hls demuxer n="_s + QString::number(videos.size()) + u'/' +
                               QString::number(s.hlsVariants.size()) + u" ["_s +
                               HlsQualitySwitch::describeDemuxer(videos) + u"] now=vid="_s +
                               s.player->property(u"vid"_s).toString() + u' ' +
                               QString::number(m_playback.videoFrameWidth()) + u'x' +
                               QString::number(m_playback.videoFrameHeight()));
    const bool onMaster = playingHlsMasterUrl();
    // The plan is tested again because it may have changed during the wait. Two or more video
    // tracks are accepted as evidence of a master even when the playing address matches neither
    // known one.
    if (!s.hlsAbr || !(onMaster || videos.size() > 1)) {
        ZelvLog::w(kPlayerTag, u"hls in-place skip reason=not-on-master onMaster="_s + flag(onMaster) +
                                   u" vids="_s + QString::number(videos.size()));
        co_return false;
    }
    std::optional<HlsDemuxerVideo> match;
    if (!automatic) {
        match = HlsQualitySwitch::matchDemuxerTrack(*variant, videos, s.hlsVariants);
        if (!match) {
            ZelvLog::w(kPlayerTag, u"hls in-place skip reason=no-vid-match want="_s +
                                       variant->qualityLabel() + u" h="_s + number(variant->height));
            co_return false;
        }
    } else if (videos.size() <= 1) {
        // With a single track there is nothing to choose between, so automatic is refused here and
        // setHlsQualityAuto() can reload the master.
        ZelvLog::w(kPlayerTag, u"hls in-place skip reason=single-vid auto"_s);
        co_return false;
    }
    const QString label = automatic ? u"auto"_s : variant->qualityLabel();
    try {
        co_await setMpvVid(automatic ? kAuto : match->id);
        if (!alive) co_return false;
        // The demuxer reads the new variant from where playback stands, not from its start.
        const bool liveEdge = s.item && s.item->kind() == MediaKind::live && !s.timeshiftStart;
        // At the live edge a seek would pull playback back to a remembered position, so it is left
        // out there, as it is at position zero.
        if (!liveEdge && s.position > milliseconds::zero())
            co_await m_playback.engine().engineSeek(s.position);
        if (!alive) co_return false;
        const std::optional<int> height = automatic ? std::nullopt : variant->height;
        const std::optional<QString> wanted = automatic ? std::nullopt : std::optional(match->id);
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine's frame. Captures would belong to the temporary closure and be gone once
        // this statement ends, while the task is still running.
        m_scope.start([](HlsQualitySession* self, LivenessToken token, bool automatic,
                         std::optional<int> height, std::optional<QString> wanted,
                         QString label) -> QCoro::Task<> {
            const bool landed = co_await self->verifyHlsQualityApplied(automatic, height, wanted);
            if (!token) co_return;
            ZelvLog::i(kPlayerTag, u"hls quality="_s + label +
                                       (wanted ? u" in-place vid="_s + *wanted : u" in-place"_s) +
                                       u" landed="_s + flag(landed));
        }(this, m_scope.token(), automatic, height, wanted, label));
        ZelvLog::i(kPlayerTag,
                   u"hls quality="_s + label +
                       (automatic ? u" in-place issued"_s : u" in-place vid="_s + match->id + u" issued"_s));
    } catch (const std::exception& e) {
        ZelvLog::w(kPlayerTag, u"hls in-place failed"_s, QString::fromUtf8(e.what()));
        co_return false;
    }
    m_playback.notifyTracks();
    co_return true;
}

QCoro::Task<bool> HlsQualitySession::verifyHlsQualityApplied(bool automatic, std::optional<int> wantedHeight,
                                                             std::optional<QString> wantedId) {
    // Polls until the player reports the wanted choice or the time is up. The tests stand before
    // the time check, so one last look is taken after the final sleep.
    const LivenessToken alive = m_scope.token();
    const int64_t start = m_playback.clock().monotonicMicros();
    for (;;) {
        if (!alive || !state().player) co_return false;
        const QString vid = state().player->property(u"vid"_s).toString();
        const int width = m_playback.videoFrameWidth();
        const int height = m_playback.videoFrameHeight();
        const QString size = QString::number(width) + u'x' + QString::number(height);
        if (automatic) {
            const QString v = vid.trimmed().toLower();
            // A numeric id means that the player still reports a fixed track, so automatic goes on
            // waiting until the value is one of these.
            if (v.isEmpty() || v == u"auto" || v == u"no") {
                ZelvLog::i(kPlayerTag, u"hls verify auto vid="_s + vid + u' ' + size);
                co_return true;
            }
        } else if (wantedId && !wantedId->isEmpty() && *wantedId == vid) {
            ZelvLog::i(kPlayerTag,
                       u"hls verify lock vid="_s + vid + u' ' + size + u" wantH="_s + number(wantedHeight));
            // Returns without looking at the picture size: the player may have accepted the track
            // before its first frame is shown.
            co_return true;
        } else if (wantedHeight && *wantedHeight >= 1 && height >= 1 &&
                   std::abs(height - *wantedHeight) <= HlsQualitySwitch::kHeightSlack) {
            ZelvLog::i(kPlayerTag, u"hls verify lock by-height vid="_s + vid + u' ' + size + u" wantVid="_s +
                                       wantedId.value_or(QString()));
            co_return true;
        }
        if ((m_playback.clock().monotonicMicros() - start) / 1000 >= kVerifyWait.count()) {
            ZelvLog::w(kPlayerTag,
                       (automatic ? u"hls verify auto failed vid="_s : u"hls verify lock failed vid="_s) +
                           vid + u' ' + size);
            co_return false;
        }
        co_await m_playback.timers().sleep(kVerifyPoll);
    }
}

QCoro::Task<> HlsQualitySession::setHlsQualityLocked(QString variantUrl) {
    PlaybackState& s = state();
    const std::optional<HlsVariant> variant = variantUrl.isEmpty() ? std::nullopt : variantFor(variantUrl);
    // An empty or unlisted address leaves the earlier pick untouched.
    if (!variant) co_return;
    // The pick is stored before it is carried out, so listeners see it at once and
    // reapplyAfterOpen() finds it if the stream is reopened along the way.
    s.hlsQualityAuto = false;
    s.hlsLockedVariantUrl = variantUrl;
    m_playback.notifyListeners();
    ZelvLog::i(kPlayerTag, u"hls pick="_s + variant->qualityLabel() + u" h="_s + number(variant->height) +
                               u" br="_s +
                               (variant->bandwidth ? QString::number(*variant->bandwidth) : u"null"_s) +
                               u" onMaster="_s + flag(playingHlsMasterUrl()) + u" abr="_s + flag(s.hlsAbr));
    const LivenessToken alive = m_scope.token();
    if (co_await applyHlsQualityInPlace(false, variantUrl)) co_return;
    if (!alive) co_return;
    if (s.hlsAbr) {
        bool applied = false;
        // Rejoining helps only when something other than the master is playing: the master brings
        // the other tracks back, and the switch is then tried once more. If the master is already
        // playing, nothing is reloaded and the pick just stays stored.
        if (s.hlsMasterUrl && !s.hlsMasterUrl->isEmpty() && !playingHlsMasterUrl()) {
            ZelvLog::w(kPlayerTag, u"hls lock fallback=rejoin-master-then-vid"_s);
            // Set before the reload because mpv consults this option when it loads a file; "no"
            // keeps it from choosing a variant by bitrate.
            if (s.player) co_await s.player->setProperty(u"hls-bitrate"_s, u"no"_s);
            if (!alive) co_return;
            co_await runQualityRetune(*s.hlsMasterUrl);
            if (!alive) co_return;
            applied = co_await applyHlsQualityInPlace(false, variantUrl);
            if (!alive) co_return;
        }
        if (!applied)
            ZelvLog::w(kPlayerTag, u"hls lock skip media-playlist reload "_s + variant->qualityLabel());
    } else {
        ZelvLog::w(kPlayerTag, u"hls lock fallback=reload-variant (demuxed)"_s);
        // Without adaptive playback the variants are not tracks of one open stream, so the chosen
        // one is opened by its own address.
        co_await runQualityRetune(variantUrl);
        if (!alive) co_return;
    }
    m_playback.notifyListeners();
}

QCoro::Task<> HlsQualitySession::setHlsQualityAuto() {
    PlaybackState& s = state();
    if (s.hlsVariants.isEmpty()) co_return;
    // Stored first, as for a lock, so that an open during the fallback does not apply the old
    // locked variant again.
    s.hlsQualityAuto = true;
    s.hlsLockedVariantUrl.reset();
    m_playback.notifyListeners();
    ZelvLog::i(kPlayerTag,
               u"hls pick=auto onMaster="_s + flag(playingHlsMasterUrl()) + u" abr="_s + flag(s.hlsAbr));
    const LivenessToken alive = m_scope.token();
    if (co_await applyHlsQualityInPlace(true, std::nullopt)) co_return;
    if (!alive) co_return;
    // Reloading the master brings its tracks back, after which the automatic choice is sent once
    // more. The result of that second try is not used, as no further fallback follows.
    if (s.hlsAbr && s.hlsMasterUrl && !s.hlsMasterUrl->isEmpty()) {
        ZelvLog::w(kPlayerTag, u"hls auto fallback=reload-master"_s);
        if (s.player) co_await s.player->setProperty(u"hls-bitrate"_s, u"no"_s);
        if (!alive) co_return;
        co_await runQualityRetune(*s.hlsMasterUrl);
        if (!alive) co_return;
        co_await applyHlsQualityInPlace(true, std::nullopt);
        if (!alive) co_return;
    } else if (!s.hlsAbr) {
        ZelvLog::w(kPlayerTag, u"hls auto fallback=reload-best (demuxed)"_s);
        // With no track switching available, automatic comes down to the first variant in the
        // plan's order.
        co_await runQualityRetune(s.hlsVariants.first().uri.toString());
        if (!alive) co_return;
    }
    m_playback.notifyListeners();
}

QCoro::Task<> HlsQualitySession::runQualityRetune(QString address) {
    PlaybackState& s = state();
    const LivenessToken alive = m_scope.token();
    // A counter rather than a flag, so overlapping reloads go 0, 1, 2, 1, 0 and the first to
    // finish does not end the state for the other.
    ++s.qualityRetuneDepth;
    m_playback.notifyListeners();
    // Runs on a normal return and on an exception alike. The token guards the reference to the
    // state, and the test for a positive value keeps the counter from going below zero if it was
    // reset meanwhile. The decrease is not announced here; both callers notify listeners once they
    // are done.
    const auto done = qScopeGuard([&s, alive] {
        if (alive && s.qualityRetuneDepth > 0) --s.qualityRetuneDepth;
    });
    co_await reloadAtCurrentPosition(std::move(address));
}

QCoro::Task<> HlsQualitySession::reloadAtCurrentPosition(QString address) {
    PlaybackState& s = state();
    if (!s.item) co_return;
    const LivenessToken alive = m_scope.token();
    // The epoch and a copy of the item are taken before any wait. If another open has changed the
    // epoch by the time this one finishes, the seek and the error below are dropped instead of
    // landing on the newer stream.
    const int epoch = s.openEpoch;
    const auto current = [&] { return alive && !s.disposed && s.openEpoch == epoch; };
    const MediaItem item = *s.item;
    const bool liveEdge = item.kind() == MediaKind::live && !s.timeshiftStart;
    const milliseconds position = s.position;
    // A film at 90000 ms reopens with a start of 90000 ms. A live stream without timeshift gets no
    // start and joins at its edge.
    const std::optional<milliseconds> start =
        liveEdge || position <= milliseconds::zero() ? std::nullopt : std::optional(position);
    try {
        MediaRequest request = PlaybackPlayable::mediaRequestFor(
            address, PlaybackPlayable::headersForPlayUrl(address, item.httpHeaders()), start);
        m_playback.tracks().applyLanguagesTo(request, item);
        // Has to come before the open, since the engine takes these tracks for the next file it
        // loads; without it, the file tracks of the last open would not be handed to the reloaded
        // stream.
        m_playback.engine().setNextFileTracks(m_playback.engine().tracksOfLastOpen());
        co_await m_playback.engine().openMedia(std::move(request));
        if (current() && start) {
            try {
                co_await m_playback.transport().seekTo(*start);
            } catch (const std::exception&) {
                // The open started there already.
            }
        }
    } catch (const std::exception& e) {
        // The failure ends here as a shown error and is not thrown on, so the callers continue
        // after a failed reload just as after a successful one.
        if (current()) s.error = shownPlayerError(QString::fromUtf8(e.what()));
    }
    if (alive) m_playback.notifyListeners();
}

void HlsQualitySession::reapplyAfterOpen() {
    maybePinVideoOutput();
    const PlaybackState& s = state();
    // Only a lock on an adaptive stream needs this: openUrlFor() does not open the locked variant
    // for it, whereas a plan without adaptive playback has already opened that address.
    if (!s.hlsAbr || s.hlsVariants.size() < 2 || s.hlsQualityAuto || !s.hlsLockedVariantUrl) return;
    // Runs in the background with its own copy of the address, so the open does not wait for it.
    // Nobody awaits the result, so an exception is dropped.
    m_scope.start(
        [](HlsQualitySession* self, QString url) -> QCoro::Task<> {
            co_await self->applyHlsQualityInPlace(false, url);
        }(this, *s.hlsLockedVariantUrl),
        [](std::exception_ptr) {});
}

// ---- the output pin ----

std::optional<VideoOutputSize> HlsQualitySession::desiredVideoOutputPin() const {
    const PlaybackState& s = state();
    QList<PartialVideoSize> sizes;
    for (const HlsVariant& v : s.hlsVariants)
        sizes.append({v.width, v.height});
    int width = m_playback.videoFrameWidth();
    int height = m_playback.videoFrameHeight();
    // The larger area wins, and a tie goes to the variant: 1920 × 1080 (2073600) beats a 1280 ×
    // 720 frame (921600), while a 3840 × 2160 frame would be kept. The products are 64-bit so that
    // large sizes cannot overflow.
    if (const std::optional<VideoOutputSize> largest = largestVideoSize(sizes))
        if (int64_t(largest->width) * largest->height >= int64_t(width) * height) {
            width = largest->width;
            height = largest->height;
        }
    // Only television devices of the phone platforms cap the surface; none runs this build.
    return pinVideoOutputSize(false, height, width, s.pinnedOutputHeight, s.pinnedOutputWidth);
}

void HlsQualitySession::maybePinVideoOutput() {
    PlaybackState& s = state();
    if (!s.player || s.disposed) return;
    const std::optional<VideoOutputSize> pin = desiredVideoOutputPin();
    // An unchanged pin returns silently. This method runs for each plan, switch and open, and
    // would otherwise log and notify listeners each time.
    if (!pin || (s.pinnedOutputWidth == pin->width && s.pinnedOutputHeight == pin->height)) return;
    s.pinnedOutputWidth = pin->width;
    s.pinnedOutputHeight = pin->height;
    ZelvLog::i(kPlayerTag, u"vo pin "_s + QString::number(pin->width) + u'x' + QString::number(pin->height));
    m_playback.notifyListeners();
}

void HlsQualitySession::resetVideoOutputPin() {
    // The previous pin is an input to the next one in desiredVideoOutputPin(), so it has to be
    // cleared for a size to be worked out afresh. Listeners are not notified here.
    PlaybackState& s = state();
    s.pinnedOutputWidth.reset();
    s.pinnedOutputHeight.reset();
}

} // namespace zelv
