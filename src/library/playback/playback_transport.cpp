/*
 * Carries out the player's controls on the PlaybackState it shares with the provider. Play and
 * pause, rate and seeking go to the cast receiver while one is casting, otherwise to the engine;
 * volume goes to the local player. Setters that keep a value in the state change it and notify
 * listeners before they wait for the engine, the window or the preference store, so the views do
 * not lag behind slow work. Seeks pass through runSeeks, and their busy state is ended by a timer
 * in two stages. Work that nobody awaits runs in m_scope, whose liveness token is checked after a
 * suspension before members are used again.
 */
#include "library/playback/playback_transport.h"

#include "library/ads/playback_vast.h"

#include "base/log_hook.h"
#include "foundation/async/timer_source.h"
#include "foundation/async/ui_yield.h"
#include "foundation/host/tv_platform.h"
#include "foundation/host/zelv_host.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/playback/desktop_window_port.h"
#include "library/playback/engine/player_engine.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_provider.h"
#include "services/cast/cast_service.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

using std::chrono::milliseconds;

constexpr QStringView kTag = u"play";

} // namespace

PlaybackTransport::PlaybackTransport(PlaybackProvider& playback) : m_playback(playback) {
    // Loading the preferences is best effort: a failed read leaves the state's current values in
    // place.
    const auto ignore = [](std::exception_ptr) {};
    m_scope.start(hydratePlayerDisplayPrefs(), ignore);
    if (m_playback.library()) m_scope.start(hydrateBrowsePanelCollapsed(), ignore);
}

PlaybackTransport::~PlaybackTransport() = default;

void PlaybackTransport::dispose() {
    PlaybackState& s = m_playback.state();
    // The timers live in the shared state and their callbacks capture this object, so they are
    // stopped here as well as the scope's tasks.
    if (s.seekBusyTimer) s.seekBusyTimer->stop();
    resetSleepTimer();
    m_scope.dispose();
}

// A null answer means the local engine is in charge; callers ask again on each command, so a cast
// that starts or ends takes effect at the next one.
CastService* PlaybackTransport::cast() const {
    LibraryProvider* library = m_playback.library();
    CastService* service = library ? &library->castService() : nullptr;
    return service && service->castingActive() ? service : nullptr;
}

// ---- seeking ----

QCoro::Task<> PlaybackTransport::seekTo(milliseconds position) {
    if (m_playback.inAdBreak()) co_return;
    PlaybackState& s = m_playback.state();
    if (position < milliseconds::zero()) position = milliseconds::zero();
    if (CastService* receiver = cast()) {
        // The new position is shown before the receiver answers, and the local settling state is
        // not used for a cast.
        s.position = position;
        m_playback.notifyListeners();
        co_await receiver->seek(position);
        co_return;
    }
    beginSeekBusy();
    // The target is stored before the check for a running round, because runSeeks reads it from
    // here in both cases. With a seek to 10 s in flight, calls for 20 s and then 30 s leave only
    // 30 s waiting, and both callers finish when that seek ends.
    m_seekTarget = position;
    if (m_seekRound) {
        // A seek is in flight: it picks this target up when it ends (unless a later one comes).
        const Promise<> round = *m_seekRound;
        co_await round;
        co_return;
    }
    co_await runSeeks();
}

QCoro::Task<> PlaybackTransport::runSeeks() {
    // The caller that finds no round runs this loop for everyone; later callers only leave a
    // target and wait on the promise.
    Promise<> round;
    m_seekRound = round;
    const LivenessToken alive = m_scope.token();
    std::exception_ptr failure;
    while (m_seekTarget) {
        const milliseconds target = *m_seekTarget;
        // The target is taken out before the engine is awaited, so a value found here at the next
        // turn of the loop is one that arrived meanwhile.
        m_seekTarget.reset();
        try {
            co_await m_playback.engine().engineSeek(target);
            if (!alive) co_return;
            m_playback.state().position = target;
            m_playback.notifyListeners();
            // A later seek that succeeds wipes out an earlier failure, since the position the user
            // asked for last was reached.
            failure = nullptr;
        } catch (...) {
            if (!alive) co_return;
            // Only the failure of the last target reaches the callers.
            failure = std::current_exception();
        }
    }
    // The round is cleared before its waiters are told, so a waiter that seeks again starts a new
    // round instead of joining a finished one.
    m_seekRound.reset();
    finishSeekBusy();
    if (failure) {
        // The waiters get the failure through the promise, the caller running the loop through the
        // rethrow.
        round.fail(failure);
        std::rethrow_exception(failure);
    }
    round.complete();
}

void PlaybackTransport::beginSeekBusy() {
    PlaybackState& s = m_playback.state();
    // A settle timer left from the previous seek would otherwise end the busy state while the new
    // seek still runs.
    if (s.seekBusyTimer) s.seekBusyTimer->stop();
    // Listeners hear only of a real change, so dragging the seek bar with the state already busy
    // does not notify at each step.
    const bool changed = !s.seekBusy || s.seekSawBuffering;
    s.seekBusy = true;
    s.seekSawBuffering = false;
    m_seekWaitsForBuffering = false;
    if (changed) m_playback.notifyListeners();
}

void PlaybackTransport::finishSeekBusy() {
    PlaybackState& s = m_playback.state();
    if (!s.seekBusyTimer) s.seekBusyTimer = m_playback.timers().newTimer([this] { onSeekBusyTimer(); });
    m_seekWaitsForBuffering = false;
    // The engine may report buffering only a moment after the seek returns, so the state is held
    // for 150 ms before it is checked.
    s.seekBusyTimer->start(kSeekSettle, false);
}

void PlaybackTransport::onSeekBusyTimer() {
    PlaybackState& s = m_playback.state();
    // This is the second firing, or the state was ended in the meantime: the busy state is cleared
    // whatever the engine reports.
    if (m_seekWaitsForBuffering || !s.seekBusy) {
        clearSeekBusy();
        return;
    }
    const bool buffering = m_playback.engine().engineBuffering();
    // First firing with no buffering now and none seen since the seek began: the seek has settled
    // after 150 ms. Otherwise the timer starts once more, which bounds the state at 150 + 15000 ms
    // after the last seek.
    if (!buffering && !s.seekSawBuffering) {
        clearSeekBusy();
        return;
    }
    // The buffering after the seek ends the state (the engine's buffering event); 15 s at most.
    if (buffering) s.seekSawBuffering = true;
    m_seekWaitsForBuffering = true;
    s.seekBusyTimer->start(kSeekSettleLimit, false);
}

void PlaybackTransport::clearSeekBusy() {
    PlaybackState& s = m_playback.state();
    if (s.seekBusyTimer) s.seekBusyTimer->stop();
    m_seekWaitsForBuffering = false;
    // Calling this when nothing is busy is harmless and notifies nobody.
    if (s.seekBusy || s.seekSawBuffering) {
        s.seekBusy = false;
        s.seekSawBuffering = false;
        m_playback.notifyListeners();
    }
}

bool PlaybackTransport::seekBusy() const {
    return m_playback.state().seekBusy;
}

// ---- play, pause, rate ----

QCoro::Task<> PlaybackTransport::applyPlaying(bool playing) {
    PlaybackEngine& engine = m_playback.engine();
    // The override goes in before the engine can answer, so its event is not taken for a change.
    QCoro::Task<> apply = engine.applyEnginePlaying(playing);
    // A QCoro task starts running when it is called, so the command is already under way here and
    // only its completion is awaited below.
    engine.setPlayingOverride(playing);
    co_await std::move(apply);
}

QCoro::Task<> PlaybackTransport::togglePlayPause() {
    PlaybackState& s = m_playback.state();
    if (CastService* receiver = cast()) {
        co_await receiver->playOrPause();
        co_return;
    }
    // The wish is fixed before any wait, so a change of the playing state during the awaits below
    // does not turn it round.
    const bool wanted = !m_playback.playing();
    if (m_playback.inAdBreak() || s.timeshiftStart) {
        m_playback.vast().pingAdEvent(wanted ? QStringLiteral("resume") : QStringLiteral("pause"));
        // Not awaited: during an ad or with a timeshift start the caller returns at once, the live
        // DVR is not asked, and an engine failure is dropped.
        m_scope.start(applyPlaying(wanted), [](std::exception_ptr) {});
        co_return;
    }
    // Pausing and resuming with the live DVR belong to the live session; anything else resumes
    // from where the engine stands.
    if (co_await m_playback.dvr().toggleLivePause(wanted)) co_return;
    if (wanted) {
        s.livePausedAt.reset();
        // At position zero nothing has played yet, so a resume there does not count as the start
        // of playback.
        if (s.position > milliseconds::zero()) m_playback.onInitialPlaybackStarted();
    }
    co_await applyPlaying(wanted);
}

QCoro::Task<> PlaybackTransport::setPlaybackRate(double rate) {
    if (CastService* receiver = cast()) {
        co_await receiver->setPlaybackRate(rate);
        co_return;
    }
    co_await m_playback.engine().engineSetRate(rate);
}

double PlaybackTransport::playbackRate() const {
    if (const CastService* receiver = cast()) return receiver->receiverRate();
    return m_playback.engine().engineRate();
}

// ---- volume ----

QCoro::Task<> PlaybackTransport::setVolume(double volume) {
    PlaybackState& s = m_playback.state();
    const double value = std::clamp(volume, 0.0, 100.0);
    // A volume above zero ends the mute, so a later toggleMute mutes again rather than restoring
    // an old value.
    if (value > 0) s.mutedVolume.reset();
    // The ad is told only when the volume crosses zero: 40 to 0 sends mute, 0 to 25 sends unmute,
    // 40 to 25 sends nothing.
    if ((value <= 0) != (s.volume <= 0))
        m_playback.vast().pingAdEvent(value <= 0 ? QStringLiteral("mute") : QStringLiteral("unmute"));
    if (value != s.volume) {
        s.volume = value;
        m_playback.notifyListeners();
    }
    // The engine gets the volume even when the value did not change, which brings a player back in
    // line with the state.
    co_await applyEngineVolume();
}

QCoro::Task<> PlaybackTransport::toggleMute() {
    PlaybackState& s = m_playback.state();
    if (!s.mutedVolume) {
        if (s.volume > 0) {
            const double remembered = s.volume;
            co_await setVolume(0);
            // Setting the volume to zero does not touch mutedVolume, so it can be filled in
            // afterwards. From 60 the first toggle gives 0 and remembers 60; the second gives 60
            // again.
            s.mutedVolume = remembered;
        } else {
            // Silent with nothing remembered, as after the volume was lowered to zero by hand: the
            // toggle goes to full volume.
            co_await setVolume(100);
        }
        co_return;
    }
    const double remembered = *s.mutedVolume;
    // The value passed is above zero in both cases, so setVolume clears mutedVolume itself.
    co_await setVolume(remembered > 0 ? remembered : 100);
}

QCoro::Task<double> PlaybackTransport::nudgeVolume(double step) {
    co_await setVolume(m_playback.state().volume + step);
    // Read back from the state because setVolume clamps: 95 with a step of 10 answers 100, not
    // 105.
    const double volume = m_playback.state().volume;
    co_return volume;
}

double PlaybackTransport::clampVolumeBoost(double boost) {
    const double clamped = std::clamp(boost, 100.0, 300.0);
    // Adding a half before the floor rounds to the nearest ten: 154 gives 15.9, so 150; 155 gives
    // 16.0, so 160. Clamping first keeps 350 at 300.
    return std::floor(clamped / 10.0 + 0.5) * 10.0;
}

QCoro::Task<> PlaybackTransport::setVolumeBoost(double boost) {
    PlaybackState& s = m_playback.state();
    const double value = clampVolumeBoost(boost);
    if (value != s.volumeBoost) {
        s.volumeBoost = value;
        m_playback.notifyListeners();
    }
    co_await applyEngineVolume();
}

QString PlaybackTransport::volumeBoostScopeKey(const MediaItem& item) {
    // A blank series id counts as none, so such an episode gets a key of its own instead of
    // sharing one with other episodes that lack a series.
    const QString series = item.seriesId().value_or(QString()).trimmed();
    if (item.isEpisode() && !series.isEmpty())
        return u"series:" + item.sourceId().value_or(QString()) + u':' + series;
    return u"item:" + item.id();
}

void PlaybackTransport::adoptVolumeBoostScope(const MediaItem& item) {
    PlaybackState& s = m_playback.state();
    const QString key = volumeBoostScopeKey(item);
    // The next episode of the same series has the same key and keeps its boost; any other key
    // starts again at 100.
    if (s.volumeBoostScope == key) return;
    s.volumeBoostScope = key;
    s.volumeBoost = 100.0;
    m_scope.start(applyEngineVolume());
}

void PlaybackTransport::resetVolumeBoost() {
    PlaybackState& s = m_playback.state();
    // Without a scope the next adoptVolumeBoostScope counts as a change, even for the same series.
    // The engine is not touched here.
    s.volumeBoostScope.reset();
    s.volumeBoost = 100.0;
}

QCoro::Task<> PlaybackTransport::applyEngineVolume(PlayerEngine* player) {
    if (!player) player = m_playback.state().player.get();
    if (!player) co_return;
    // A silenced engine (no audio output) stays at zero.
    const double volume = m_playback.state().engineSilenced ? 0.0 : m_playback.engine().engineVolume();
    try {
        co_await player->setProperty(QStringLiteral("volume"), QString::number(volume));
    } catch (const std::exception& e) {
        // A player that refuses the property is only logged, so the volume setters still succeed
        // and the state keeps the wanted value.
        logD(kTag, u"setVolume failed: " + errorText(e));
    }
}

// ---- the sleep timer ----

void PlaybackTransport::setSleepTimer(std::optional<milliseconds> duration) {
    PlaybackState& s = m_playback.state();
    // A new duration replaces the running one; both timers are stopped before either is started
    // again.
    resetSleepTimer();
    s.sleepFired = false;
    if (duration && *duration > milliseconds::zero()) {
        s.sleepDeadline = m_playback.clock().now().addMillis(duration->count());
        s.sleepDuration = *duration;
        if (!s.sleepTimer) s.sleepTimer = m_playback.timers().newTimer([this] { onSleepTimerFired(); });
        if (!s.sleepTick)
            s.sleepTick = m_playback.timers().newTimer([this] {
                // The tick changes nothing; it makes listeners read sleepRemaining again while the
                // countdown runs.
                if (m_playback.state().sleepDeadline) m_playback.notifyListeners();
            });
        s.sleepTimer->start(*duration, false);
        s.sleepTick->start(kSleepTick, true);
    }
    m_playback.notifyListeners();
}

void PlaybackTransport::resetSleepTimer() {
    PlaybackState& s = m_playback.state();
    if (s.sleepTimer) s.sleepTimer->stop();
    if (s.sleepTick) s.sleepTick->stop();
    s.sleepDeadline.reset();
    s.sleepDuration.reset();
}

void PlaybackTransport::onSleepTimerFired() {
    PlaybackState& s = m_playback.state();
    // The deadline goes first, so listeners see the fired mark without a countdown beside it.
    resetSleepTimer();
    s.sleepFired = true;
    // Pausing goes through togglePlayPause so that a cast, an ad or the live DVR is paused in its
    // own way. It is a toggle, hence the check that something is playing.
    if (m_playback.playing()) {
        // Pausing notifies.
        m_scope.start(togglePlayPause(), [](std::exception_ptr) {});
        return;
    }
    m_playback.notifyListeners();
}

std::optional<milliseconds> PlaybackTransport::sleepRemaining() const {
    const PlaybackState& s = m_playback.state();
    if (!s.sleepDeadline) return std::nullopt;
    const int64_t micros = s.sleepDeadline->micros() - m_playback.clock().now().micros();
    // Whole milliseconds, rounded down: 1500 microseconds left gives 1, and a deadline already
    // passed gives 0.
    return milliseconds(std::max<int64_t>(0, micros / 1000));
}

void PlaybackTransport::acknowledgeSleepFired() {
    PlaybackState& s = m_playback.state();
    if (!s.sleepFired) return;
    s.sleepFired = false;
    m_playback.notifyListeners();
}

// ---- cinema mode, browse panel, statistics ----

QCoro::Task<> PlaybackTransport::setCinemaMode(bool on) {
    PlaybackState& s = m_playback.state();
    if (s.cinemaMode == on) co_return;
    m_playback.vast().pingAdEvent(on ? QStringLiteral("playerExpand") : QStringLiteral("playerCollapse"));
    s.cinemaMode = on;
    m_playback.notifyListeners();
    if (s.expanded && !s.docked) m_scope.start(m_playback.syncSystemChrome(), [](std::exception_ptr) {});
    // The mode itself has changed by now; only the window step is left out on a TV shell or
    // without a desktop window.
    if (TvPlatform::isTvShell() || !m_window) co_return;
    co_await m_window->setCinemaFullscreen(on);
}

QCoro::Task<> PlaybackTransport::toggleCinemaMode() {
    co_await setCinemaMode(!m_playback.state().cinemaMode);
}

void PlaybackTransport::setBrowsePanelCollapsed(bool collapsed) {
    PlaybackState& s = m_playback.state();
    // Marked even when the value stays the same, because a user's choice must win over a stored
    // value that is still loading.
    s.browsePanelTouched = true;
    if (s.browsePanelCollapsed == collapsed) return;
    s.browsePanelCollapsed = collapsed;
    m_playback.notifyListeners();
    m_scope.start(persistBrowsePanelCollapsed(collapsed), [](std::exception_ptr) {});
}

void PlaybackTransport::toggleBrowsePanel() {
    setBrowsePanelCollapsed(!m_playback.state().browsePanelCollapsed);
}

QCoro::Task<> PlaybackTransport::persistBrowsePanelCollapsed(bool collapsed) {
    const LivenessToken alive = m_scope.token();
    co_await pumpUi();
    // A storm of toggles stores only the value still current.
    if (!alive || m_playback.state().browsePanelCollapsed != collapsed) co_return;
    LibraryProvider* library = m_playback.library();
    if (!library) co_return;
    co_await library->store().saveBrowsePanelCollapsed(collapsed);
}

QCoro::Task<> PlaybackTransport::hydrateBrowsePanelCollapsed() {
    LibraryProvider* library = m_playback.library();
    if (!library) co_return;
    const LivenessToken alive = m_scope.token();
    const bool stored = co_await library->store().loadBrowsePanelCollapsed();
    if (!alive) co_return;
    PlaybackState& s = m_playback.state();
    // Checked after the read, since the user may have used the panel while it ran.
    if (s.browsePanelTouched || s.browsePanelCollapsed == stored) co_return;
    s.browsePanelCollapsed = stored;
    m_playback.notifyListeners();
}

QCoro::Task<> PlaybackTransport::setShowStreamStats(bool show) {
    PlaybackState& s = m_playback.state();
    if (s.showStreamStats == show) co_return;
    s.showStreamStats = show;
    m_playback.notifyListeners();
    m_scope.start(persistStreamStats(show), [](std::exception_ptr) {});
}

QCoro::Task<> PlaybackTransport::toggleStreamStats() {
    co_await setShowStreamStats(!m_playback.state().showStreamStats);
}

QCoro::Task<> PlaybackTransport::persistStreamStats(bool show) {
    const LivenessToken alive = m_scope.token();
    co_await pumpUi();
    if (!alive) co_return;
    std::shared_ptr<PreferenceStore> prefs = co_await PreferenceStore::instance();
    co_await prefs->setBool(kStreamStatsKey, show);
}

// ---- display modes ----

QCoro::Task<> PlaybackTransport::storeName(QString key, QString name) {
    try {
        std::shared_ptr<PreferenceStore> prefs = co_await PreferenceStore::instance();
        co_await prefs->setString(key, name);
    } catch (const std::exception&) {
        // The value in memory stays as set.
    }
}

QCoro::Task<> PlaybackTransport::setVideoAspectMode(VideoAspectMode mode) {
    PlaybackState& s = m_playback.state();
    if (s.videoAspectMode == mode) co_return;
    s.videoAspectMode = mode;
    m_playback.notifyListeners();
    co_await storeName(kAspectKey, toName(mode));
}

QCoro::Task<> PlaybackTransport::setDeinterlaceMode(VideoDeinterlaceMode mode) {
    PlaybackState& s = m_playback.state();
    if (s.deinterlaceMode == mode) co_return;
    s.deinterlaceMode = mode;
    m_playback.notifyListeners();
    // Started without waiting, so a slow player does not hold up storing the mode.
    if (PlayerEngine* player = s.player.get()) m_scope.start(configureDeinterlace(player));
    co_await storeName(kDeinterlaceKey, toName(mode));
}

QCoro::Task<> PlaybackTransport::configureDeinterlace(PlayerEngine* player) {
    // The property is set on Android only; on other platforms the mode is just kept and stored.
    if (!player || !ZelvHost::isAndroid()) co_return;
    QString value;
    switch (m_playback.state().deinterlaceMode) {
    case VideoDeinterlaceMode::auto_:
        // libmpv has no "auto" of its own: the engine follows what the decoder says of each
        // picture, also when a file turns interlaced halfway.
        value = QStringLiteral("auto");
        break;
    case VideoDeinterlaceMode::always:
        value = QStringLiteral("yes");
        break;
    case VideoDeinterlaceMode::off:
        value = QStringLiteral("no");
        break;
    }
    try {
        co_await player->setProperty(QStringLiteral("deinterlace"), value);
    } catch (const std::exception& e) {
        logD(kTag, u"deinterlace config failed: " + errorText(e));
    }
}

QCoro::Task<> PlaybackTransport::hydratePlayerDisplayPrefs() {
    const LivenessToken alive = m_scope.token();
    std::shared_ptr<PreferenceStore> prefs = co_await PreferenceStore::instance();
    if (!alive) co_return;
    const VideoAspectMode aspect =
        videoAspectModeFromStorage(prefs->getString(kAspectKey).value_or(QString()));
    const VideoDeinterlaceMode deinterlace =
        videoDeinterlaceModeFromStorage(prefs->getString(kDeinterlaceKey).value_or(QString()));
    const bool stats = prefs->getBool(kStreamStatsKey).value_or(false);
    PlaybackState& s = m_playback.state();
    // With nothing different from the current state, listeners are not notified and the player is
    // not configured again.
    if (s.videoAspectMode == aspect && s.deinterlaceMode == deinterlace && s.showStreamStats == stats)
        co_return;
    s.videoAspectMode = aspect;
    s.deinterlaceMode = deinterlace;
    s.showStreamStats = stats;
    m_playback.notifyListeners();
    // A player created before the preferences arrived was set up with the earlier mode, so it is
    // configured again.
    if (PlayerEngine* player = s.player.get()) m_scope.start(configureDeinterlace(player));
}

} // namespace zelv
