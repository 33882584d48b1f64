#include "ui/screens/player/gesture_player_controls_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "models/playback_speed_cycle.h"
#include "ui/widgets/player/player_labels.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_localization.h"

#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, u"player control failed"_s, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

} // namespace

GesturePlayerControlsState::GesturePlayerControlsState(QObject* parent) : QObject(parent) {
    m_hideTimer = timer([this] {
        if (m_scrubbing || m_overlayOpen || !playing() || !settled()) return;
        m_chromeVisible = false;
        Q_EMIT chromeChanged();
    });
    m_hintTimer = timer([this] {
        m_hint.clear();
        Q_EMIT hintChanged();
    });
    m_spaceTimer = timer([this] {
        if (!m_spaceHeld || !m_spaceTapPending) return;
        m_spaceTapPending = false;
        beginBoost();
    });
    m_burstTimer = timer([this] { clearSeekBurst(); });
    armHideTimer();
}

GesturePlayerControlsState::~GesturePlayerControlsState() {
    if (m_boosting && m_playback) m_scope.start(m_playback->transport().setPlaybackRate(m_rateBeforeBoost));
    m_scope.dispose();
}

std::unique_ptr<LoopTimer> GesturePlayerControlsState::timer(std::function<void()> onTimeout) {
    return UiClock::instance().newTimer(std::move(onTimeout));
}

int64_t GesturePlayerControlsState::nowMs() const {
    return UiClock::instance().nowMillis();
}

void GesturePlayerControlsState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    disconnect(m_sessionConnection);
    disconnect(m_positionConnection);
    m_playback = playback;
    if (playback) {
        m_sessionConnection = connect(playback, &PlaybackProvider::sessionChanged, this,
                                      &GesturePlayerControlsState::onSessionChanged);
        m_positionConnection = connect(playback, &PlaybackProvider::positionChanged, this,
                                       &GesturePlayerControlsState::positionChanged);
        m_lastItemId = playback->itemId();
    }
    Q_EMIT playbackChanged();
    onSessionChanged();
}

void GesturePlayerControlsState::onSessionChanged() {
    const QString id = m_playback ? m_playback->itemId() : QString();
    if (id != m_lastItemId) {
        // A new item starts with the elapsed view and no burst of the old one.
        m_lastItemId = id;
        m_showVodRemaining = false;
        clearSeekBurst();
    }
    Q_EMIT sessionChanged();
    Q_EMIT positionChanged();
    // Settling (or an error) re-arms the hide; an error keeps the chrome up.
    if (!m_chromeVisible && !settled()) {
        m_chromeVisible = true;
        Q_EMIT chromeChanged();
    }
    if (!m_hideTimer->isActive()) armHideTimer();
}

void GesturePlayerControlsState::setOverlayOpen(bool open) {
    if (open == m_overlayOpen) return;
    m_overlayOpen = open;
    if (open) {
        m_hideTimer->stop();
        m_chromeVisible = true;
    } else {
        armHideTimer();
    }
    Q_EMIT chromeChanged();
}

void GesturePlayerControlsState::setLocked(bool locked) {
    if (locked == m_locked) return;
    m_locked = locked;
    if (!locked) m_chromeVisible = true;
    armHideTimer();
    Q_EMIT chromeChanged();
}

bool GesturePlayerControlsState::playing() const {
    return m_playback && m_playback->playing();
}

bool GesturePlayerControlsState::live() const {
    if (!m_playback) return false;
    const auto& item = m_playback->item();
    return (item && item->kind() == MediaKind::live) || m_playback->dvr().canLiveDvr();
}

bool GesturePlayerControlsState::cinemaMode() const {
    return m_playback && m_playback->cinemaMode();
}

bool GesturePlayerControlsState::settled() const {
    if (!m_playback) return false;
    const PlaybackState& s = m_playback->state();
    return !s.error && !s.opening && !s.awaitingInitialPlayback && !s.resolvingTorrent && s.fileLoaded;
}

double GesturePlayerControlsState::volume() const {
    return m_playback ? m_playback->volume() : 100.0;
}

QString GesturePlayerControlsState::rateLabel() const {
    return formatPlaybackRateLabel(m_playback ? m_playback->transport().playbackRate() : 1.0);
}

bool GesturePlayerControlsState::rateHighlighted() const {
    return m_playback && m_playback->transport().playbackRate() != 1.0;
}

double GesturePlayerControlsState::progress() const {
    if (!m_playback) return 0;
    const int64_t d = m_playback->durationMs();
    if (d <= 0) return live() ? 1.0 : 0.0;
    return std::clamp(double(m_playback->positionMs()) / double(d), 0.0, 1.0);
}

double GesturePlayerControlsState::bufferedProgress() const {
    if (!m_playback || live()) return 0;
    const int64_t d = m_playback->durationMs();
    const PlayerEngine* engine = m_playback->state().player.get();
    if (d <= 0 || !engine) return 0;
    const int64_t ahead = m_playback->positionMs() + engine->buffer().count();
    return std::clamp(double(ahead) / double(d), 0.0, 1.0);
}

QString GesturePlayerControlsState::positionLabel() const {
    if (!m_playback) return formatPlayheadDuration(milliseconds(0));
    if (live()) return uiLocalization().message(u"liveBadge"_s);
    return formatVodLeftClock(m_playback->duration(), m_playback->position(), m_showVodRemaining);
}

QString GesturePlayerControlsState::durationLabel() const {
    if (!m_playback || live()) return {};
    return formatPlayheadDuration(m_playback->duration());
}

bool GesturePlayerControlsState::scrubbable() const {
    if (!m_playback) return false;
    const auto& item = m_playback->item();
    return !(item && item->kind() == MediaKind::live);
}

// ---- input ----

bool GesturePlayerControlsState::handleKey(int key, int modifiers, bool release, bool autoRepeat,
                                           bool keypad) {
    if (m_overlayOpen) return false;
    if (desktopPlayerKeyHasModifier(key, Qt::KeyboardModifiers::fromInt(modifiers))) return false;
    const PlayerKeyPhase phase =
        release ? PlayerKeyPhase::up : (autoRepeat ? PlayerKeyPhase::repeat : PlayerKeyPhase::down);
    // Qt sends repeats as release and press pairs: a repeat's release is not a key up.
    if (release && autoRepeat)
        return playerKeyAction(key, PlayerKeyPhase::repeat).action != PlayerAction::none;
    const PlayerKeyMatch match = playerKeyAction(key, phase, keypad);
    if (match.action == PlayerAction::none) return false;
    run(match.action, match.digit);
    return true;
}

bool GesturePlayerControlsState::handleGamepad(int index) {
    const PlayerAction action = playerGamepadAction(index);
    if (action == PlayerAction::none) return false;
    run(action, 0);
    return true;
}

void GesturePlayerControlsState::run(PlayerAction action, int digit) {
    if (m_locked && !playerActionActsWhileLocked(action)) {
        if (playerActionShowsUnlock(action)) Q_EMIT chromeChanged();
        return;
    }
    switch (action) {
    case PlayerAction::none:
    case PlayerAction::swallow:
        return;
    case PlayerAction::spaceDown:
        spaceDown();
        return;
    case PlayerAction::spaceUp:
        spaceUp();
        return;
    case PlayerAction::seekBack:
        wakeChrome();
        seekBy(-10);
        return;
    case PlayerAction::seekForward:
        wakeChrome();
        seekBy(10);
        return;
    case PlayerAction::seekBackLong:
        wakeChrome();
        seekBy(-60);
        return;
    case PlayerAction::seekForwardLong:
        wakeChrome();
        seekBy(60);
        return;
    case PlayerAction::volumeUp:
        nudgeVolume(5);
        return;
    case PlayerAction::volumeDown:
        nudgeVolume(-5);
        return;
    case PlayerAction::togglePlay:
        wakeChrome();
        togglePlay();
        return;
    case PlayerAction::toggleMute:
        toggleMute();
        return;
    case PlayerAction::toggleCinema:
        Q_EMIT cinemaToggleRequested();
        return;
    case PlayerAction::exitCinemaOrLeave:
        exitCinemaOrLeave();
        return;
    case PlayerAction::enterPip:
        // Picture-in-picture is not offered on this host yet.
        return;
    case PlayerAction::openCaptions:
        Q_EMIT captionsRequested();
        return;
    case PlayerAction::openSettings:
        Q_EMIT settingsRequested();
        return;
    case PlayerAction::showShortcuts:
        Q_EMIT shortcutsRequested();
        return;
    case PlayerAction::speedUp:
        stepSpeed(1);
        wakeChrome();
        return;
    case PlayerAction::speedDown:
        stepSpeed(-1);
        wakeChrome();
        return;
    case PlayerAction::seekToDigit:
        wakeChrome();
        seekToFraction(digit / 10.0);
        return;
    }
}

void GesturePlayerControlsState::keyFocusLost() {
    if (m_spaceHeld) spaceUp();
}

void GesturePlayerControlsState::spaceDown() {
    if (m_spaceHeld) return;
    m_spaceHeld = true;
    m_spaceTapPending = false;
    if (m_playback && m_playback->dvr().isAtLiveEdge()) {
        // No boost at the live edge: Space toggles on the press.
        wakeChrome();
        togglePlay();
        return;
    }
    m_spaceTapPending = true;
    m_spaceTimer->start(kSpaceHold, false);
}

void GesturePlayerControlsState::spaceUp() {
    if (!m_spaceHeld) return;
    m_spaceHeld = false;
    m_spaceTimer->stop();
    if (m_boosting) {
        endBoost();
        return;
    }
    if (m_spaceTapPending) {
        m_spaceTapPending = false;
        wakeChrome();
        togglePlay();
    }
}

void GesturePlayerControlsState::beginBoost() {
    if (m_boosting || m_locked) return;
    m_boosting = true;
    Q_EMIT chromeChanged();
    if (!m_playback) return;
    m_rateBeforeBoost = m_playback->transport().playbackRate();
    const bool paused = !m_playback->playing();
    QPointer<PlaybackProvider> playback = m_playback;
    m_scope.start(
        [](QPointer<PlaybackProvider> p, bool startFirst) -> QCoro::Task<> {
            if (startFirst && p) co_await p->transport().togglePlayPause();
            if (p) co_await p->transport().setPlaybackRate(2.0);
        }(playback, paused),
        logFailure);
}

void GesturePlayerControlsState::endBoost() {
    if (!m_boosting) return;
    m_boosting = false;
    Q_EMIT chromeChanged();
    if (m_playback) m_scope.start(m_playback->transport().setPlaybackRate(m_rateBeforeBoost), logFailure);
}

void GesturePlayerControlsState::wakeChrome() {
    if (!m_chromeVisible) {
        m_chromeVisible = true;
        Q_EMIT chromeChanged();
    }
    armHideTimer();
}

void GesturePlayerControlsState::armHideTimer() {
    if (m_scrubbing || m_overlayOpen) {
        m_hideTimer->stop();
        return;
    }
    m_hideTimer->start(kHideDelay, false);
}

void GesturePlayerControlsState::showHint(const QString& text) {
    m_hint = text;
    Q_EMIT hintChanged();
    m_hintTimer->start(kHintTime, false);
}

void GesturePlayerControlsState::togglePlay(bool force) {
    if (m_locked) return;
    const int64_t now = nowMs();
    if (!force && m_lastToggleMs && now - *m_lastToggleMs < kToggleGuard.count()) return;
    m_lastToggleMs = now;
    Q_EMIT playToggled();
    if (m_playback) m_scope.start(m_playback->transport().togglePlayPause(), logFailure);
    armHideTimer();
}

void GesturePlayerControlsState::seekBy(int seconds) {
    if (!m_playback || !m_playback->hasCurrentItem()) return;
    if (seconds == 0) seconds = 10;
    // A burst of another open (the item changed) is over: it sends nothing more.
    if (m_burstTarget && m_burstEpoch != m_playback->openEpoch()) clearSeekBurst();
    const milliseconds from = m_burstTarget.value_or(m_playback->position());
    milliseconds target = from + std::chrono::seconds(seconds);
    const milliseconds duration = m_playback->duration();
    if (target < milliseconds(0)) target = milliseconds(0);
    if (duration > milliseconds(0) && target > duration) target = duration;
    m_burstTarget = target;
    m_burstEpoch = m_playback->openEpoch();
    m_burstTimer->start(kBurstEnd, false);
    const int epoch = m_burstEpoch;
    QPointer<PlaybackProvider> playback = m_playback;
    m_scope.start(
        [](QPointer<PlaybackProvider> p, milliseconds to, int epoch) -> QCoro::Task<> {
            if (!p || p->openEpoch() != epoch) co_return;
            co_await p->transport().seekTo(to);
        }(playback, target, epoch),
        logFailure);
}

void GesturePlayerControlsState::clearSeekBurst() {
    m_burstTarget.reset();
    m_burstTimer->stop();
}

void GesturePlayerControlsState::seekToFraction(double fraction) {
    if (m_locked || !m_playback || m_playback->dvr().canLiveDvr()) return;
    const int64_t d = m_playback->durationMs();
    if (d < 1) return;
    clearSeekBurst();
    const auto target = milliseconds(std::llround(double(d) * std::clamp(fraction, 0.0, 1.0)));
    m_scope.start(m_playback->transport().seekTo(target), logFailure);
}

void GesturePlayerControlsState::nudgeVolume(double delta) {
    setVolume(std::clamp(volume() + delta, 0.0, 100.0));
}

void GesturePlayerControlsState::setVolume(double v) {
    v = std::clamp(v, 0.0, 100.0);
    showHint(v <= 0 ? uiLocalization().message(u"muted"_s) : QString::number(std::lround(v)) + u'%');
    armHideTimer();
    if (m_playback) m_scope.start(m_playback->transport().setVolume(v), logFailure);
}

void GesturePlayerControlsState::toggleMute() {
    if (!m_playback) return;
    QPointer<GesturePlayerControlsState> self = this;
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> s, QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (!p) co_return;
            co_await p->transport().toggleMute();
            if (!s || !p) co_return;
            const double v = p->volume();
            s->showHint(v <= 0 ? uiLocalization().message(u"muted"_s)
                               : QString::number(std::lround(v)) + u'%');
        }(self, m_playback),
        logFailure);
}

void GesturePlayerControlsState::stepSpeed(int direction) {
    if (!m_playback) return;
    const double next =
        stepPlaybackSpeed(allPlaybackSpeeds(), direction, m_playback->transport().playbackRate());
    m_scope.start(m_playback->transport().setPlaybackRate(next), logFailure);
}

void GesturePlayerControlsState::cycleSpeed() {
    stepSpeed(1);
    armHideTimer();
}

void GesturePlayerControlsState::toggleCinema() {
    if (m_playback) m_scope.start(m_playback->transport().toggleCinemaMode(), logFailure);
    armHideTimer();
}

void GesturePlayerControlsState::exitCinemaOrLeave() {
    if (!settled() || !cinemaMode()) {
        Q_EMIT leaveRequested();
        return;
    }
    Q_EMIT cinemaToggleRequested();
}

void GesturePlayerControlsState::toggleVodRemaining() {
    m_showVodRemaining = !m_showVodRemaining;
    Q_EMIT positionChanged();
    armHideTimer();
}

void GesturePlayerControlsState::beginScrub() {
    m_hideTimer->stop();
    m_scrubbing = true;
    if (!m_chromeVisible) {
        m_chromeVisible = true;
        Q_EMIT chromeChanged();
    }
}

void GesturePlayerControlsState::scrubTo(double fraction) {
    if (!m_playback || !scrubbable()) return;
    const int64_t d = m_playback->durationMs();
    if (d <= 0) return;
    const auto target = milliseconds(std::llround(double(d) * std::clamp(fraction, 0.0, 1.0)));
    m_scope.start(m_playback->transport().seekTo(target), logFailure);
}

void GesturePlayerControlsState::endScrub(double fraction) {
    Q_UNUSED(fraction);
    m_scrubbing = false;
    armHideTimer();
}

} // namespace zelv
