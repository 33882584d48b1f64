/*
 * Hands the open item to a cast receiver and then mirrors the receiver back into the session.
 * castCurrent sends the item, and only when the cast succeeds does it start the segment lookup and
 * pause the local engine. From then on the cast service's listener leads through onCastChanged,
 * which copies position and length into the shared PlaybackState, notifies the screens and starts
 * the automatic segment skip. Coroutines take a token from m_scope before they wait and check it
 * afterwards, because the object may be disposed meanwhile.
 */
#include "library/playback/playback_cast.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "services/segments/segment_resolver.h"

namespace zelv {

using std::chrono::milliseconds;

namespace {

bool isMediaServer(MediaOrigin origin) {
    return origin == MediaOrigin::jellyfin || origin == MediaOrigin::emby || origin == MediaOrigin::plex;
}

} // namespace

PlaybackCast::PlaybackCast(PlaybackProvider& playback) : m_playback(playback) {}

PlaybackCast::~PlaybackCast() {
    dispose();
}

CastService* PlaybackCast::service() const {
    LibraryProvider* library = m_playback.library();
    return library ? &library->castService() : nullptr;
}

void PlaybackCast::attach() {
    // A second call adds no second listener. Without a library m_listening stays null, so a later
    // call can still attach.
    if (m_listening) return;
    m_listening = service();
    if (m_listening) m_listening->setListener(this, [this] { onCastChanged(); });
}

void PlaybackCast::dispose() {
    // Removal goes to the service that was given the listener, not to whatever service() returns
    // by now. The pointer is cleared afterwards, so dispose can run again from the destructor.
    if (m_listening) m_listening->removeListener(this);
    m_listening = nullptr;
    m_scope.dispose();
}

bool PlaybackCast::isCasting() const {
    const CastService* cast = service();
    return cast && cast->castingActive();
}

CastRequest PlaybackCast::requestFor(const MediaItem& item, const QString& playUrl, milliseconds position,
                                     milliseconds duration, std::optional<QString> serverFallbackUrl) {
    CastRequest r;
    r.url = playUrl;
    r.title = item.title();
    r.subtitle = item.subtitle().value_or(QString());
    r.posterUrl = item.artUrl();
    r.start = position;
    // An unknown length of zero is left unset instead of being sent as a length.
    if (duration.count() > 0) r.duration = duration;
    r.live = item.kind() == MediaKind::live;
    // The torrent's file name is the better hint; a torrent item without one falls back to its
    // subtitle, and other items send no hint.
    if (item.torrentFile())
        r.fileHint = item.torrentFile();
    else if (item.origin() == MediaOrigin::torrent && item.subtitle())
        r.fileHint = item.subtitle();
    r.serverFallbackUrl = std::move(serverFallbackUrl);
    QStringList technical;
    // Missing and empty parts are dropped before joining, so "hevc", an empty audio codec and
    // "HDR10" give "hevc HDR10" with a single space.
    for (const std::optional<QString>& part : {item.videoCodec(), item.audioCodec(), item.hdr()})
        if (part && !part->isEmpty()) technical.append(*part);
    r.technicalDescription = technical.join(u' ');
    return r;
}

QCoro::Task<> PlaybackCast::castCurrent(std::optional<CastTarget> target) {
    // Item and address are copied, since the session may move to another item during the waits
    // below.
    const std::optional<MediaItem> item = m_playback.item();
    const std::optional<QString> playUrl = m_playback.currentPlayUrl();
    CastService* cast = service();
    if (!item || !playUrl || playUrl->isEmpty() || !cast) co_return;
    // The result may still be empty when no receiver is active or preferred; castMedia is then
    // called without one.
    const std::optional<CastTarget> receiver = target                 ? target
                                               : cast->activeTarget() ? cast->activeTarget()
                                                                      : cast->preferredTarget();
    const LivenessToken alive = m_scope.token();
    std::optional<QString> fallback;
    LibraryProvider* library = m_playback.library();
    // Only media server items can get a second address, and only with the setting on. The lookup
    // asks for the same item at "high" resolution.
    if (library && library->castServerTranscodeFallback() && isMediaServer(item->origin())) {
        MediaItem::CopyWith high;
        high.resolution = QStringLiteral("high");
        // A lookup error reaches the caller; nothing is cast then.
        const std::optional<QString> resolved =
            co_await library->sources().resolveServerStreamUrl(item->copyWith(high));
        if (!alive) co_return;
        // An address equal to the first would be no fallback, so it is dropped.
        if (resolved && !resolved->isEmpty() && *resolved != *playUrl) fallback = resolved;
    }
    const bool cast_ok = co_await cast->castMedia(
        requestFor(*item, *playUrl, m_playback.position(), m_playback.duration(), fallback), receiver);
    // A failed cast returns before the pause, so this method leaves local playback as it was.
    if (!alive || !cast_ok) co_return;
    // Started beside this coroutine instead of awaited, so a slow segment lookup does not delay
    // the pause.
    m_scope.start(ensureSkipSegments());
    co_await m_playback.engine().enginePause();
}

QCoro::Task<> PlaybackCast::recastOpenSession() {
    if (!m_playback.item()) co_return;
    const LivenessToken alive = m_scope.token();
    // The engine is paused before the cast here, unlike in castCurrent, so the newly opened item
    // does not go on playing locally while the receiver is being contacted.
    co_await m_playback.engine().enginePause();
    if (!alive) co_return;
    co_await castCurrent();
}

void PlaybackCast::afterOpen() {
    const CastService* cast = service();
    if (!cast || !(cast->castingActive() || cast->preferredTarget())) return;
    // Nobody awaits this task, so its errors end in the log here.
    m_scope.start(recastOpenSession(), [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ZelvLog::w(QStringLiteral("cast"), QStringLiteral("recast failed"), QString::fromUtf8(e.what()));
        }
    });
}

void PlaybackCast::onCastChanged() {
    if (const CastService* cast = service(); cast && cast->castingActive()) {
        // The session's position and length are the receiver's while it plays the item.
        PlaybackState& s = m_playback.state();
        s.position = cast->receiverPosition();
        // A receiver that does not report a length yet leaves the session's known one in place.
        if (cast->receiverDuration().count() > 0) s.duration = cast->receiverDuration();
    }
    m_playback.notifyListeners();
    if (isCasting()) m_scope.start(maybeAutoSkipCastSegment());
}

// ---- skip segments ----

QCoro::Task<> PlaybackCast::ensureSkipSegments() {
    const std::optional<MediaItem> item = m_playback.item();
    LibraryProvider* library = m_playback.library();
    // Live items have no segments to skip; the old ones are cleared so that they cannot be applied
    // to the channel.
    if (!item || item->kind() == MediaKind::live || !library) {
        m_playback.state().skipSegments.reset();
        m_playback.state().skipSegmentsItemId.reset();
        co_return;
    }
    if (m_playback.state().skipSegmentsItemId == item->id() && m_playback.state().skipSegments) co_return;
    // The id is stored before the wait and compared again after it: if another item has claimed
    // the field by then, the late result is dropped.
    m_playback.state().skipSegmentsItemId = item->id();
    // A new item starts with its automatic skip unused.
    m_playback.state().castSegmentAutoSkipped = false;
    const QString id = item->id();
    const LivenessToken alive = m_scope.token();
    MediaSegmentBundle bundle(SegmentResolver::kUnknownKey, std::nullopt);
    try {
        bundle = co_await library->details().navigation().segmentsFor(*item);
    } catch (...) {
        // The empty bundle: not asked again until another item loads.
    }
    if (!alive || m_playback.state().skipSegmentsItemId != id) co_return;
    m_playback.state().skipSegments = std::move(bundle);
}

std::optional<MediaSegment> PlaybackCast::activeSkipSegment() const {
    const CastService* cast = service();
    const std::optional<MediaItem>& item = m_playback.item();
    // The id comparison keeps segments stored under another item's id from matching the present
    // one.
    if (!cast || !cast->castingActive() || !item || item->kind() == MediaKind::live ||
        !m_playback.state().skipSegments || m_playback.state().skipSegmentsItemId != item->id())
        return std::nullopt;
    return m_playback.state().skipSegments->activeAt(
        std::chrono::duration_cast<Duration>(cast->receiverPosition()));
}

QCoro::Task<> PlaybackCast::skipActiveSegment() {
    const std::optional<MediaSegment> segment = activeSkipSegment();
    if (!segment) co_return;
    // An open segment that starts at 60 s gives a target of 61 s.
    const Duration target = segment->end() ? *segment->end() : segment->start() + std::chrono::seconds(1);
    co_await m_playback.transport().seekTo(std::chrono::duration_cast<milliseconds>(target));
}

QCoro::Task<> PlaybackCast::maybeAutoSkipCastSegment() {
    if (!isCasting()) co_return;
    const LivenessToken alive = m_scope.token();
    co_await ensureSkipSegments();
    // The cast can end during the lookup, so both conditions are checked again before any seek.
    if (!alive || !isCasting()) co_return;
    const std::optional<MediaSegment> segment = activeSkipSegment();
    if (!segment) {
        // Outside a segment the flag is cleared, so entering one later, even the same one after a
        // rewind, can skip again.
        m_playback.state().castSegmentAutoSkipped = false;
        co_return;
    }
    LibraryProvider* library = m_playback.library();
    if (!library) co_return;
    const SkipSegmentSettings& settings = library->skipSettings();
    bool wanted = false;
    switch (segment->type()) {
    case MediaSegmentType::intro:
        wanted = settings.autoSkipIntro();
        break;
    case MediaSegmentType::recap:
        wanted = settings.autoSkipRecap();
        break;
    case MediaSegmentType::credits:
        wanted = settings.autoSkipCredits();
        break;
    case MediaSegmentType::preview:
        wanted = false;
        break;
    }
    if (!wanted || m_playback.state().castSegmentAutoSkipped || !segment->end()) co_return;
    // Set before the wait: receiver changes that arrive during the seek may still report a
    // position inside the segment, and each starts this method again. The flag makes those runs
    // return without a second seek.
    m_playback.state().castSegmentAutoSkipped = true;
    co_await m_playback.transport().seekTo(std::chrono::duration_cast<milliseconds>(*segment->end()));
}

} // namespace zelv
