/*
 * Holds one playback session: the shared PlaybackState and the helpers for engine, progress, ads,
 * casting and the rest, each given this provider so that they work on the same state. It answers
 * the views' questions from that state, the engine or a cast receiver, and sends position, track
 * and ad changes as separate signals. Backgrounding, docking and system chrome run as coroutines
 * in m_scope that check the state again after a wait. dispose() shuts the helpers down in order;
 * the destructor alone ends only the scope.
 */
#include "library/playback/playback_provider.h"

#include "library/ads/playback_vast.h"

#include "base/zelv_error.h"

#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/playback/player_errors.h"
#include "library/core/library_provider.h"
#include "library/playback/engine/player_engine.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/pip_service.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_errors.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "services/app_services/caption_style_provider.h"
#include "services/torrents/torrent_stream_service.h"

namespace zelv {

namespace {

constexpr QStringView kPlayerTag = u"player";

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Helpers get a reference to a provider still under construction. PlaybackProgress already calls
// timers() in its constructor, so m_timers must be declared before m_progress: members are
// initialised in declaration order, whatever this list says. Without a library the system timers
// are used.
PlaybackProvider::PlaybackProvider(LibraryProvider* library, std::shared_ptr<PlayerEngineFactory> engines)
    : m_library(library), m_engines(std::move(engines)),
      m_timers(library ? &library->timers() : &TimerSource::system()), m_pip(std::make_unique<PipService>()),
      m_chrome(std::make_unique<SystemChromePort>()), m_engine(std::make_unique<PlaybackEngine>(*this)),
      m_progress(std::make_unique<PlaybackProgress>(*this)),
      m_transport(std::make_unique<PlaybackTransport>(*this)),
      m_playable(std::make_unique<PlaybackPlayable>(*this)),
      m_errors(std::make_unique<PlaybackErrors>(*this)), m_dvr(std::make_unique<PlaybackDvr>(*this)),
      m_hls(std::make_unique<HlsQualitySession>(*this)), m_tracks(std::make_unique<PlaybackTracks>(*this)),
      m_vast(std::make_unique<PlaybackVast>(*this)), m_cast(std::make_unique<PlaybackCast>(*this)) {
    // Both steps come last, when every helper they may reach exists.
    wirePip();
    m_cast->attach();
}

PlaybackProvider::~PlaybackProvider() {
    m_scope.dispose();
}

// Time stamps and sleeps share one source, so they agree when the timers are replaced.
const Clock& PlaybackProvider::clock() const {
    return m_timers->clock();
}

// Null brings back the default port, so m_chrome can be used without a null check.
void PlaybackProvider::setSystemChrome(std::unique_ptr<SystemChromePort> chrome) {
    m_chrome = chrome ? std::move(chrome) : std::make_unique<SystemChromePort>();
}

// Not owned, so the provider passed in must stay alive while it is set. Null leaves the caption
// look alone on a prewarm.
void PlaybackProvider::setCaptionStyle(CaptionStyleProvider* captions) {
    m_captions = captions;
}

bool PlaybackProvider::prewarmEngine() {
    // A prewarm is only for an idle session: with an item or an open under way the engine is
    // already in use, and in the background it would hold resources for nothing.
    if (m_state.disposed || m_state.backgrounded || m_state.item || m_state.opening) return false;
    // The new engine's set-up applies the profile's caption look and fonts folder.
    if (m_captions) m_engine->setCaptionLook(m_captions->settings(), m_captions->extraFontsDir());
    if (!m_engine->prewarmEngine()) return false;
    // A bound video view picks the engine up now, not during the open.
    notifyListeners();
    return true;
}

void PlaybackProvider::setPipService(std::unique_ptr<PipService> pip) {
    // The old service is unhooked before it is freed, and wirePip then stores the new connection
    // in m_pipListener for the next swap or for dispose.
    disconnect(m_pipListener);
    m_pip->setOnAction(nullptr);
    m_pip = pip ? std::move(pip) : std::make_unique<PipService>();
    wirePip();
}

void PlaybackProvider::wirePip() {
    // The callback holds a bare this, which is why dispose clears it before the provider goes.
    m_pip->setOnAction([this](const QString& action) { onPipAction(action); });
    m_pipListener =
        connect(m_pip.get(), &ChangeNotifier::changed, this, &PlaybackProvider::onPipServiceChanged);
}

// ---- getters ----

namespace {

// While a cast runs the session's state is the receiver's.
const CastService* activeReceiver(LibraryProvider* library) {
    // Null unless a cast is active, which sends the callers on to the local engine.
    const CastService* service = library ? &library->castService() : nullptr;
    return service && service->castingActive() ? service : nullptr;
}

} // namespace

bool PlaybackProvider::playing() const {
    // A receiver's buffering counts as playing.
    if (const CastService* receiver = activeReceiver(m_library))
        return receiver->receiverPlaying() || receiver->receiverBuffering();
    // A set override wins over the engine in both directions, true or false; only a receiver ranks
    // above it.
    if (m_state.playingOverride) return *m_state.playingOverride;
    return m_state.player && m_state.player->playing();
}

bool PlaybackProvider::buffering() const {
    if (const CastService* receiver = activeReceiver(m_library)) return receiver->receiverBuffering();
    return m_state.player && m_state.player->buffering();
}

bool PlaybackProvider::isLoading() const {
    // An error ends the loading state even if one of the busy flags below is still set.
    if (m_state.error) return false;
    if (m_state.opening || m_state.qualityRetuneDepth > 0 || m_state.resolvingTorrent || m_state.dvrBusy ||
        m_state.seekBusy)
        return true;
    // While playing, buffering decides. While not playing, only a first start still awaited
    // counts, so an ordinary pause shows no spinner.
    return playing() ? buffering() : m_state.awaitingInitialPlayback;
}

bool PlaybackProvider::isMinimized() const {
    // A docked session shown in picture-in-picture is not minimized, since its picture is in the
    // other window.
    return m_state.docked && m_state.item && !m_pip->active();
}

std::optional<QString> PlaybackProvider::currentPlayUrl() const {
    if (!m_state.item) return std::nullopt;
    // From the most to the least exact: the resolved address, then what the engine has loaded,
    // then the item's own address, which may still need resolving.
    if (m_state.resolvedPlayUrl && !m_state.resolvedPlayUrl->isEmpty()) return m_state.resolvedPlayUrl;
    if (m_state.player) {
        const QVariant first = m_state.player->property(QStringLiteral("playlist/0/filename"));
        if (first.canConvert<QString>() && !first.toString().isEmpty()) return first.toString();
    }
    return m_state.item->playUrl();
}

int PlaybackProvider::videoFrameWidth() const {
    // 0 stands for no engine and for a width that is not known yet, as an empty QVariant converts
    // to 0.
    return m_state.player ? m_state.player->property(QStringLiteral("width")).toInt() : 0;
}

int PlaybackProvider::videoFrameHeight() const {
    return m_state.player ? m_state.player->property(QStringLiteral("height")).toInt() : 0;
}

// ---- notification ----

void PlaybackProvider::notifyPosition() {
    // Only the playhead moved: views of the session are left alone.
    if (m_state.disposed) return;
    Q_EMIT positionChanged();
}

void PlaybackProvider::notifyTracks() {
    if (m_state.disposed) return;
    // Raised before the signals, so a listener that compares revisions already sees the new one.
    ++m_tracksRevision;
    Q_EMIT tracksChanged();
    notifyListeners();
}

void PlaybackProvider::notifyAds() {
    // Unlike a position change, an ad change also goes to the session's general listeners.
    if (m_state.disposed) return;
    Q_EMIT adsChanged();
    notifyListeners();
}

// ---- lifecycle hooks ----

void PlaybackProvider::onAppBackgrounded() {
    // The hook cannot wait, so the work runs in the scope and is ended by dispose.
    m_scope.start(appBackgrounded());
}

void PlaybackProvider::onAppForegrounded() {
    m_scope.start(appForegrounded());
}

void PlaybackProvider::onDesktopShellBlurred() {
    // Losing focus on the desktop is only logged; the session is not paused as it is in
    // appBackgrounded.
    ZelvLog::i(kPlayerTag,
               u"desktop blur keep-playing mini=" + flag(isMinimized()) + u" playing=" + flag(playing()));
}

QCoro::Task<> PlaybackProvider::appBackgrounded() {
    // A repeated event must not run the rest: the engine is paused by then, and resumeOnForeground
    // would be overwritten with false. Picture-in-picture goes on playing in the background.
    if (m_state.backgrounded || m_pip->active()) co_return;
    m_state.backgrounded = true;
    m_state.backgroundedAt = clock().now();
    if (!m_state.player) co_return;
    // Noted before the pause, because afterwards the engine can no longer tell whether it was
    // playing.
    m_state.resumeOnForeground = m_state.player->playing();
    // Straight to the engine: the engine's own playing event notifies.
    if (m_state.resumeOnForeground) co_await enginePause();
}

QCoro::Task<> PlaybackProvider::appForegrounded() {
    if (!m_state.backgrounded) co_return;
    m_state.backgrounded = false;
    // Both values are taken and cleared together, so an old answer cannot resume playback on a
    // later return.
    const bool wasPlaying = std::exchange(m_state.resumeOnForeground, false);
    const std::optional<DateTime> since = std::exchange(m_state.backgroundedAt, std::nullopt);
    if (!wasPlaying || !m_state.player || !m_state.item) co_return;
    // After a longer absence than the limit the session stays paused, rather than starting to play
    // unexpectedly.
    if (since && clock().now().micros() - since->micros() >
                     std::chrono::duration_cast<std::chrono::microseconds>(kForegroundResumeLimit).count())
        co_return;
    const LivenessToken alive = m_scope.token();
    co_await m_timers->sleep(kForegroundResumeDelay);
    // During the delay the app may have gone back to the background or the engine may have been
    // released, so the conditions are tested again.
    if (!alive || m_state.disposed || m_state.backgrounded || !m_state.player) co_return;
    co_await enginePlay();
}

// ---- docking, the video view, the system chrome ----

QCoro::Task<> PlaybackProvider::minimize() {
    // Raised before the item check, so a request without an item is counted too.
    ++m_state.dockRequestSeq;
    if (!m_state.item) co_return;
    // Read before the flags change; a repeated minimize then skips the notification but still
    // syncs the chrome.
    const bool wasDocked = m_state.docked && !m_state.expanded;
    m_state.docked = true;
    m_state.expanded = false;
    m_state.cinemaMode = false;
    m_state.fullSurface = false;
    m_vast->pingAdEvent(QStringLiteral("playerCollapse"));
    m_vast->resolveViewable(true);
    maybeMarkPlaybackActuallyStarted();
    ZelvLog::i(kPlayerTag, u"minimize rev=" + QString::number(m_state.engineRevision) + u" dock=true");
    if (!wasDocked) notifyListeners();
    // Started, not awaited, so the caller does not wait for the chrome to settle.
    m_scope.start(afterMinimizeChromeSettles());
}

QCoro::Task<> PlaybackProvider::afterMinimizeChromeSettles() {
    const LivenessToken alive = m_scope.token();
    // Lets the interface handle the docked layout first. The user may expand again meanwhile,
    // hence the docked test on the next line.
    co_await pumpUi();
    if (!alive || m_state.disposed || !m_state.item || !m_state.docked) co_return;
    co_await syncSystemChrome();
    if (alive && !m_state.disposed) syncPipAutoEnter();
}

QCoro::Task<> PlaybackProvider::expand() {
    if (!m_state.item) co_return;
    const LivenessToken alive = m_scope.token();
    // The desktop mini window is left before any flag changes, so the views do not lay out the
    // expanded player while it is still open.
    if (m_pip->desktopMiniActive()) {
        co_await m_pip->exitDesktopMini();
        if (!alive || m_state.disposed) co_return;
    }
    // Read after the wait above, since the flags may have changed during it.
    const bool wasExpanded = m_state.expanded && !m_state.docked;
    m_state.docked = false;
    m_state.expanded = true;
    m_vast->pingAdEvent(QStringLiteral("playerExpand"));
    ZelvLog::i(kPlayerTag, u"expand rev=" + QString::number(m_state.engineRevision) + u" surface=" +
                               (m_state.fullSurface ? u"full" : u"dock"));
    if (!wasExpanded) notifyListeners();
    syncPipAutoEnter();
    m_scope.start(syncSystemChrome());
}

void PlaybackProvider::applyIncomingPlayerChrome() {
    // Sets the flags for an incoming item without notifying; listeners learn of it from the
    // caller's next notification.
    if (!m_state.item) return;
    m_state.docked = false;
    m_state.expanded = true;
}

void PlaybackProvider::claimVideoSurface() {
    // A flag, not a count: two claims are undone by one release. Repeated calls return here and
    // notify nobody.
    if (m_state.fullSurface) return;
    m_state.fullSurface = true;
    ZelvLog::i(kPlayerTag, u"surface=full rev=" + QString::number(m_state.engineRevision) + u" mini=" +
                               flag(isMinimized()));
    notifyListeners();
}

void PlaybackProvider::releaseVideoSurface() {
    if (!m_state.fullSurface) return;
    m_state.fullSurface = false;
    ZelvLog::i(kPlayerTag, u"surface=dock rev=" + QString::number(m_state.engineRevision) + u" mini=" +
                               flag(isMinimized()));
    notifyListeners();
}

QCoro::Task<> PlaybackProvider::syncSystemChrome() {
    // What is being applied is noted before the waits, so syncSystemChromeIfChanged compares with
    // the latest request and does not start the same sync twice.
    m_state.chromeExpanded = m_state.expanded;
    m_state.chromeDocked = m_state.docked;
    m_state.chromeCinema = m_state.cinemaMode;
    // Cinema mode alone is not enough: a docked session with it set still keeps the system bars.
    const bool immersive = m_state.expanded && !m_state.docked && m_state.cinemaMode;
    // The port outlives no provider: keep it across the waits.
    SystemChromePort* chrome = m_chrome.get();
    const LivenessToken alive = m_scope.token();
    co_await chrome->setImmersive(immersive);
    if (!alive) co_return;
    co_await chrome->allowAllOrientations();
}

void PlaybackProvider::syncSystemChromeIfChanged(bool expanded, bool docked) {
    // The caller's two flags serve only for the comparison; the sync itself reads the state, so
    // the state must be set before this call.
    if (expanded != m_state.chromeExpanded || docked != m_state.chromeDocked ||
        m_state.cinemaMode != m_state.chromeCinema)
        m_scope.start(syncSystemChrome());
}

// ---- session identity ----

bool PlaybackProvider::samePlaybackSession(const std::optional<MediaItem>& current, const MediaItem& other) {
    if (!current) return false;
    if (current->id() == other.id()) return true;
    // Empty addresses do not count as equal, otherwise two unresolved items would pass for the
    // same session.
    if (!current->playUrl().isEmpty() && current->playUrl() == other.playUrl()) return true;
    if (!current->streamId() || current->streamId()->isEmpty()) return false;
    // A stream id is unique only within its source: stream 7 of one source and stream 7 of another
    // are different sessions.
    return current->streamId() == other.streamId() && current->sourceId() == other.sourceId();
}

bool PlaybackProvider::sessionMatches(const MediaItem& other) const {
    // The live channel is compared too, so the channel is still recognised when the session's item
    // is not the channel itself.
    return samePlaybackSession(m_state.item, other) || samePlaybackSession(m_state.liveChannel, other);
}

// ---- the engine ----

// The engine group owns these; the session calls them by these names.
PlayerEngine& PlaybackProvider::ensureEngine() {
    return m_engine->ensureEngine();
}

QCoro::Task<> PlaybackProvider::enginePause() {
    // A failed pause or play is logged and goes no further, so the lifecycle coroutines that
    // nobody waits for do not end in an exception.
    try {
        co_await m_engine->enginePause();
    } catch (const std::exception& e) {
        ZelvLog::w(kPlayerTag, QStringLiteral("engine pause failed"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> PlaybackProvider::enginePlay() {
    try {
        co_await m_engine->enginePlay();
    } catch (const std::exception& e) {
        ZelvLog::w(kPlayerTag, QStringLiteral("engine play failed"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> PlaybackProvider::engineSeek(std::chrono::milliseconds target) {
    // Failures here and in the calls below reach the caller, unlike those of pause and play.
    co_await m_engine->engineSeek(target);
}

QCoro::Task<> PlaybackProvider::openMedia(MediaRequest request) {
    co_await m_engine->openMedia(std::move(request));
}

QCoro::Task<> PlaybackProvider::clearEngineBeforeLoad(bool notify) {
    co_await m_engine->clearEngineBeforeLoad(notify);
}

QCoro::Task<> PlaybackProvider::releaseEngine() {
    co_await m_engine->releaseEngine();
}

// ---- disposal ----

void PlaybackProvider::dispose() {
    if (m_state.disposed) return;
    // Set before the helpers shut down, so position, track and ad notifications they still raise
    // are dropped.
    m_state.disposed = true;
    m_errors->dispose();
    m_progress->dispose();
    m_transport->dispose();
    // The server's live session is ended while the recorder group still works, before its own
    // disposal.
    m_dvr->endMediaServerLiveSession(true);
    m_dvr->dispose();
    m_hls->dispose();
    m_tracks->dispose();
    // Resetting the timers here keeps their callbacks from running against helpers already
    // disposed.
    m_state.livePauseTicker.reset();
    m_state.slowLoadTimer.reset();
    m_state.seekBusyTimer.reset();
    m_state.sleepTimer.reset();
    m_state.sleepTick.reset();
    if (m_library) m_library->torrentStreamService().stopActive();
    m_vast->dispose();
    m_cast->dispose();
    // The callback and the listener go first, so the last calls to the service cannot lead back
    // into the session.
    m_pip->setOnAction(nullptr);
    disconnect(m_pipListener);
    m_pip->setAutoEnter(false);
    m_pip->dispose();
    // The release outlives this object: it owns the engine it stops and frees.
    m_engine->releaseEngine();
    // Coroutines of this class that are still waiting find their token dead when they resume and
    // return without touching the provider.
    m_scope.dispose();
    disposeNotifier();
}

} // namespace zelv
