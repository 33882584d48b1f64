/*
 * Turns keys, pad buttons, clicks, touches and drags into playback commands, and derives from the
 * playback state the labels, rows and visibility flags the player page binds to. Keys and pad
 * buttons meet in run(), pointer input has its own methods, and both end in the transport or, for
 * a live stream with DVR, in PlaybackDvr. The answers come back through onSessionChanged() and
 * onPosition(), which emit the signals the page reads again on. Asynchronous work runs in m_scope.
 * The lock, the open panel and the scrub flag decide what input does and whether the chrome may
 * hide.
 */
#include "ui/screens/player/gesture_player_controls_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/guide/epg_guides.h"
#include "library/guide/library_catchup.h"
#include "library/guide/library_epg.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_external.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/channel_quality.h"
#include "models/playback_speed_cycle.h"
#include "services/app_services/external_player.h"
#include "services/app_services/screen_brightness.h"
#include "ui/screens/live/guide_time_text.h"
#include "ui/screens/player/player_pointer_gestures.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/gamepad_navigator.h"
#include "ui/widgets/gamepad_source.h"
#include "ui/widgets/player/player_labels.h"
#include "ui/widgets/player/player_menus.h"
#include "ui/widgets/player/player_skip_segments.h"
#include "ui/widgets/player/slow_load_prompt.h"
#include "ui/widgets/player_browse_panel_state.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/ui_localization.h"
#include "ui/widgets/video/render_pacer.h"

#include <algorithm>
#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

// The arguments are held by value because the task can outlive the call that made it. The strip
// passes a level from 0 to 1, the destructor passes none. A brightness object that is gone turns
// the task into a no-op.
QCoro::Task<> setBrightnessOn(QPointer<ScreenBrightness> brightness, std::optional<double> level) {
    if (brightness) co_await brightness->set(level);
}

// The failure handler given to m_scope.start(). An exception_ptr can be read only by throwing it
// again, hence the rethrow. A null pointer does nothing, and something thrown that is not a
// std::exception is dropped without a log line.
void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, u"player control failed"_s, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

} // namespace

// Creates the timers first and arms the hide last, since armHideTimer() already uses m_hideTimer.
GesturePlayerControlsState::GesturePlayerControlsState(QObject* parent) : QObject(parent) {
    // The conditions are tested when the timer fires, not when it is armed, because playback may
    // have paused, failed or begun loading in between. In those cases the chrome stays up until
    // something arms the timer again.
    m_hideTimer = timer([this] {
        if (m_scrubbing || m_overlayOpen || !playing() || !settled()) return;
        m_chromeVisible = false;
        Q_EMIT chromeChanged();
    });
    m_hintTimer = timer([this] {
        m_hint.clear();
        m_hintIcon.clear();
        Q_EMIT hintChanged();
    });
    // The hold has lasted long enough to be a boost. Clearing the pending tap here keeps spaceUp()
    // from also toggling play when the key is released.
    m_spaceTimer = timer([this] {
        if (!m_spaceHeld || !m_spaceTapPending) return;
        m_spaceTapPending = false;
        beginBoost();
    });
    m_burstTimer = timer([this] { clearSeekBurst(); });
    // No second tap followed in time, so the tap was a single one. It is forgotten before the
    // chrome toggles, otherwise the next tap could be paired with it.
    m_pendingChromeTimer = timer([this] {
        m_lastTapMs.reset();
        m_lastTapSide.reset();
        toggleChrome();
    });
    m_pointerHoldTimer = timer([this] { beginPointerBoost(); });
    // Hides the unlock button alone; the controls stay locked.
    m_lockTimer = timer([this] {
        m_lockButtonVisible = false;
        Q_EMIT chromeChanged();
    });
    armHideTimer();
}

// Gives back what the controls changed outside themselves: the pad handler, the rate if a boost is
// still running, and the brightness if a drag has set it. A brightness that was not touched here
// is left alone.
GesturePlayerControlsState::~GesturePlayerControlsState() {
    if (m_gamepadHandler && m_gamepad) m_gamepad->removeHandler(m_gamepadHandler);
    if (m_boosting && m_playback) m_scope.start(m_playback->transport().setPlaybackRate(m_rateBeforeBoost));
    if (m_brightnessChanged) m_scope.start(setBrightnessOn(m_brightness, std::nullopt), logFailure);
    m_scope.dispose();
}

std::unique_ptr<LoopTimer> GesturePlayerControlsState::timer(std::function<void()> onTimeout) {
    return UiClock::instance().newTimer(std::move(onTimeout));
}

// The same clock that makes the timers, so tap and click distances are measured on the time the
// timers run on.
int64_t GesturePlayerControlsState::nowMs() const {
    return UiClock::instance().nowMillis();
}

// Moves the connections from the old provider to the new one. The old ones are cut first, so a
// provider no longer shown cannot drive the labels. Null is allowed and leaves the controls
// without playback.
void GesturePlayerControlsState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    disconnect(m_sessionConnection);
    disconnect(m_positionConnection);
    disconnect(m_libraryConnection);
    m_playback = playback;
    if (playback) {
        m_sessionConnection = connect(playback, &PlaybackProvider::sessionChanged, this,
                                      &GesturePlayerControlsState::onSessionChanged);
        m_positionConnection = connect(playback, &PlaybackProvider::positionChanged, this, [this] {
            // A tick can wait for the frame in flight: the labels and the bar move with the next.
            if (RenderPacer* pacer = RenderPacer::of(m_window))
                pacer->whenIdle(this, [this] { onPosition(); });
            else
                onPosition();
        });
        // Set before the closing onSessionChanged(), which then sees no change of item and does
        // not load the segments a second time. With a null provider the id is left alone here, and
        // onSessionChanged() finds it replaced by an empty one and clears the burst and the
        // segments.
        m_lastItemId = playback->itemId();
        if (LibraryProvider* library = playback->library())
            m_libraryConnection = connect(library, &ChangeNotifier::changed, this, [this] {
                Q_EMIT nearbyChanged();
                refreshBanner(false);
            });
        loadSegments();
    }
    Q_EMIT playbackChanged();
    onSessionChanged();
}

// The pad handler is added once, with the first window that finds a gamepad source, and is kept
// when the window changes later. The destructor removes it.
void GesturePlayerControlsState::setWindow(QQuickWindow* window) {
    if (window == m_window) return;
    m_window = window;
    // Shown in a window: the pad's actions reach the controls before the focus navigator.
    if (window && !m_gamepadHandler && GamepadNavigator::source()) {
        m_gamepad = GamepadNavigator::source();
        // The handler holds a weak pointer and answers false once the controls are gone, the same
        // answer as for a button they do not use.
        QPointer<GesturePlayerControlsState> self(this);
        m_gamepadHandler =
            m_gamepad->addHandler([self](int action) { return self && self->handleGamepad(action); });
    }
    Q_EMIT windowChanged();
}

// Runs for each session signal, which includes many that keep the item. Comparing the id with
// m_lastItemId separates a new item, which resets the per-item view, from a mere change of state.
void GesturePlayerControlsState::onSessionChanged() {
    const QString id = m_playback ? m_playback->itemId() : QString();
    if (id != m_lastItemId) {
        // A new item starts with the elapsed view and no burst of the old one.
        m_lastItemId = id;
        m_showVodRemaining = false;
        clearSeekBurst();
        loadSegments();
    }
    Q_EMIT sessionChanged();
    Q_EMIT positionChanged();
    refreshBanner(true);
    // Settling (or an error) re-arms the hide; an error keeps the chrome up.
    if (!m_chromeVisible && !settled()) {
        m_chromeVisible = true;
        Q_EMIT chromeChanged();
    }
    // Armed only when idle. Restarting it on each session signal would keep putting off the hide
    // while a stream reports changes.
    if (!m_hideTimer->isActive()) armHideTimer();
}

// The flag is set before armHideTimer() is called, because that method refuses to start while
// m_overlayOpen is true. Opening shows the chrome and holds it; closing starts a full delay.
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

// Locking shows the unlock button for one delay, unlocking brings back the whole chrome. The
// segment signal is needed too, because skipLabel() is empty while locked and the skip button has
// to follow.
void GesturePlayerControlsState::setLocked(bool locked) {
    if (locked == m_locked) return;
    m_locked = locked;
    m_lockButtonVisible = true;
    if (!locked) m_chromeVisible = true;
    if (locked) m_lockTimer->start(kHideDelay, false);
    armHideTimer();
    Q_EMIT chromeChanged();
    Q_EMIT segmentChanged();
}

bool GesturePlayerControlsState::playing() const {
    return m_playback && m_playback->playing();
}

// A stream with DVR counts as live whatever the kind of its item, so a DVR item that is not of
// kind live also gets the live labels.
bool GesturePlayerControlsState::live() const {
    if (!m_playback) return false;
    const auto& item = m_playback->item();
    return (item && item->kind() == MediaKind::live) || m_playback->dvr().canLiveDvr();
}

bool GesturePlayerControlsState::cinemaMode() const {
    return m_playback && m_playback->cinemaMode();
}

// True once the file is loaded and no error, opening, first start or torrent lookup is in the way.
// The hide timer and exitCinemaOrLeave() depend on it.
bool GesturePlayerControlsState::settled() const {
    if (!m_playback) return false;
    const PlaybackState& s = m_playback->state();
    return !s.error && !s.opening && !s.awaitingInitialPlayback && !s.resolvingTorrent && s.fileLoaded;
}

double GesturePlayerControlsState::volume() const {
    return m_playback ? m_playback->volume() : 100.0;
}

// With a user's rate of 1.25 the engine runs at 2.0 during a boost while this still answers 1.25,
// so the label, the menu and the speed rows do not jump.
double GesturePlayerControlsState::shownRate() const {
    if (!m_playback) return 1.0;
    // A boost (and the restore after it until the engine confirms it) shows the user's rate.
    if (m_boosting || m_boostRatePending) return m_rateBeforeBoost;
    return m_playback->transport().playbackRate();
}

QString GesturePlayerControlsState::rateLabel() const {
    return formatPlaybackRateLabel(shownRate());
}

bool GesturePlayerControlsState::rateHighlighted() const {
    return shownRate() != 1.0;
}

bool GesturePlayerControlsState::canDvr() const {
    return m_playback && m_playback->dvr().canLiveDvr();
}

// A drag takes the bar away from the edge even though the stream itself is still there, so a set
// m_scrubFraction makes this false.
bool GesturePlayerControlsState::atLiveEdge() const {
    return m_playback && m_playback->dvr().isAtLiveEdge() && !m_scrubFraction;
}

// Matches what tapTimeLabel() can do: with DVR it switches the scrub mode, which needs a
// programme, and for a film or episode it switches between elapsed and remaining time.
bool GesturePlayerControlsState::timeLabelTappable() const {
    if (!m_playback) return false;
    if (canDvr()) return m_playback->dvr().currentProgram().has_value();
    return !live();
}

bool GesturePlayerControlsState::hasPreviousEpisode() const {
    return m_playback && m_playback->state().previousEpisode.has_value();
}

bool GesturePlayerControlsState::hasNextEpisode() const {
    return m_playback && m_playback->state().nextEpisode.has_value();
}

// The filled part of the bar, where a drag on a DVR stream overrides the real position. For a
// file, 30 minutes into 120 gives 0.25.
double GesturePlayerControlsState::progress() const {
    if (!m_playback) return 0;
    // A live channel without DVR sits at its edge, the bar full.
    if (liveWithoutDvr()) return 1.0;
    PlaybackDvr& dvr = m_playback->dvr();
    if (dvr.canLiveDvr()) {
        if (dvr.usesProgramScrubber())
            return m_scrubFraction.value_or(dvr.liveProgramProgress().value_or(0.0));
        // atLiveEdge() is false during a drag, so this shortcut does not hide the dragged place.
        if (atLiveEdge()) return 1.0;
        return std::clamp(m_scrubFraction.value_or(dvr.liveDvrProgress()), 0.0, 1.0);
    }
    const int64_t d = m_playback->durationMs();
    // An unknown duration is reported as zero or less and must not reach the division.
    if (d <= 0) return live() ? 1.0 : 0.0;
    return std::clamp(double(m_playback->positionMs()) / double(d), 0.0, 1.0);
}

// The end of the buffered part, counted from the start of the file: at 40 s of 100 s with 10 s
// buffered ahead, the result is 0.5. Live streams have no such mark and give 0.
double GesturePlayerControlsState::bufferedProgress() const {
    if (!m_playback || live()) return 0;
    const int64_t d = m_playback->durationMs();
    const PlayerEngine* engine = m_playback->state().player.get();
    if (d <= 0 || !engine) return 0;
    const int64_t ahead = m_playback->positionMs() + engine->buffer().count();
    return std::clamp(double(ahead) / double(d), 0.0, 1.0);
}

// Three forms: a DVR label telling how far behind live the place is, the live badge for a channel
// without DVR, and a clock for a file. The DVR form follows the dragged place while
// m_scrubFraction is set.
QString GesturePlayerControlsState::positionLabel() const {
    if (!m_playback) return formatPlayheadDuration(milliseconds(0));
    PlaybackDvr& dvr = m_playback->dvr();
    if (dvr.canLiveDvr()) {
        const DateTime now = m_playback->clock().now();
        const std::optional<EpgProgram> programme = dvr.currentProgram();
        if (programme && dvr.usesProgramScrubber()) {
            // The share of the programme that has been broadcast, the furthest a drag can go. For
            // 20:00 to 21:00 at 20:45 it is 0.75; a drag to 0.5 means 20:30 and a label 15 minutes
            // behind.
            const double liveFraction = dvr.liveProgramLiveFraction().value_or(1.0);
            milliseconds behind = dvr.liveDelay();
            const int64_t length = programme->end().millis() - programme->start().millis();
            if (m_scrubFraction && length > 0) {
                const DateTime at = programme->start().addMillis(
                    std::llround(double(length) * std::clamp(*m_scrubFraction, 0.0, liveFraction)));
                // Kept at zero or more, since rounding or a moving clock could put the place
                // slightly after now.
                behind = milliseconds(std::max<int64_t>(0, now.millis() - at.millis()));
            }
            return PlayerLabels::programScrubLabel(atLiveEdge(), m_scrubFraction, behind, programme->start(),
                                                   programme->end(), programme->title(),
                                                   dvr.playbackWallClock(), liveFraction, now);
        }
        milliseconds behind{0};
        if (m_scrubFraction) {
            // On the timeline the right end is live and the left end the oldest place. With a
            // window of 60 minutes, a drag to 0.75 is 15 minutes behind.
            const milliseconds window = dvr.liveDvrWindow();
            if (window > milliseconds(0))
                behind = milliseconds(
                    std::llround(double(window.count()) * (1.0 - std::clamp(*m_scrubFraction, 0.0, 1.0))));
        } else if (!dvr.isAtLiveEdge()) {
            behind = dvr.liveDelay();
        }
        return PlayerLabels::dvrLabel(behind, programme ? std::optional(programme->title()) : std::nullopt,
                                      now);
    }
    if (live()) return uiLocalization().message(u"liveBadge"_s);
    return formatVodLeftClock(m_playback->duration(), m_playback->position(), m_showVodRemaining);
}

QString GesturePlayerControlsState::durationLabel() const {
    if (!m_playback || live()) return {};
    return formatPlayheadDuration(m_playback->duration());
}

bool GesturePlayerControlsState::scrubbable() const {
    if (!m_playback) return false;
    return !liveWithoutDvr();
}

// ---- input ----

bool GesturePlayerControlsState::handleKey(int key, int modifiers, bool release, bool autoRepeat,
                                           bool keypad) {
    // The result tells whether the key was used. With a panel open nothing is taken, so its own
    // controls get the keys.
    if (m_overlayOpen) return false;
    if (desktopPlayerKeyHasModifier(key, Qt::KeyboardModifiers::fromInt(modifiers))) return false;
    // Holding a key gives the repeat phase, which lets playerKeyAction() treat a held key
    // differently from a fresh press.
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

// Buttons without an action are passed on by returning false. The digit is zero because no button
// seeks to a tenth.
bool GesturePlayerControlsState::handleGamepad(int index) {
    // An open panel takes the pad as focus moves.
    if (m_overlayOpen) return false;
    const PlayerAction action = playerGamepadAction(index);
    if (action == PlayerAction::none) return false;
    run(action, 0);
    return true;
}

// The common end of keys and pad buttons. While locked, an action either is among those that still
// act, or at most shows the unlock button, which is what wakeChrome() does in that state.
void GesturePlayerControlsState::run(PlayerAction action, int digit) {
    if (m_locked && !playerActionActsWhileLocked(action)) {
        if (playerActionShowsUnlock(action)) wakeChrome();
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
    // The steps wake the chrome themselves and seekBy() keeps it up, unlike the touch seeks, which
    // hide it.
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
    // Cinema mode is asked for by a signal here and left to whoever listens; toggleCinema() is the
    // direct way.
    case PlayerAction::toggleCinema:
        Q_EMIT cinemaToggleRequested();
        return;
    case PlayerAction::exitCinemaOrLeave:
        exitCinemaOrLeave();
        return;
    case PlayerAction::enterPip:
        enterPip();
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
        // The digit stands for tenths of the duration: 7 goes to 0.7, and 0 to the start.
        seekToFraction(digit / 10.0);
        return;
    }
}

// The key's release will go elsewhere once the focus is lost, so it is treated as released now.
// Otherwise a boost would keep running. A press still short enough to be a tap toggles play.
void GesturePlayerControlsState::keyFocusLost() {
    if (m_spaceHeld) spaceUp();
}

// Whether Space is a tap or a hold is not known yet, so the press only starts the timer. Release
// before it fires is a tap; the timer firing first is a boost. A second press without a release is
// ignored.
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

// Stops the timer first, so a hold cannot begin after the release. Then either the boost ends, or
// the pending tap toggles play, or nothing is left to do because the press already acted.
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

// Plays at 2.0 until endBoost() restores the rate. It is shared by Space and the pointer hold, and
// refuses a second start.
void GesturePlayerControlsState::beginBoost() {
    if (m_boosting || m_locked) return;
    // While an earlier restore is still on its way, the engine may report 2.0. Saving that would
    // make 2.0 the user's rate. So with 1.25 chosen, letting go and holding again at once keeps
    // 1.25 as the saved rate.
    if (m_playback && !m_boostRatePending) m_rateBeforeBoost = m_playback->transport().playbackRate();
    m_boosting = true;
    // Numbers the boosts, so that a late restore of an older one can tell it has been overtaken.
    ++m_boostGeneration;
    m_boostRatePending = true;
    Q_EMIT chromeChanged();
    Q_EMIT sessionChanged();
    if (!m_playback) return;
    // A boost from pause starts playback first. Ending the boost restores just the rate and does
    // not pause again.
    const bool paused = !m_playback->playing();
    QPointer<PlaybackProvider> playback = m_playback;
    // The values go in as coroutine parameters and not as lambda captures. The closure is a
    // temporary that is gone after this statement, while parameters live in the coroutine's own
    // frame. The other tasks in this class are written the same way for that reason.
    m_scope.start(
        [](QPointer<PlaybackProvider> p, bool startFirst) -> QCoro::Task<> {
            if (startFirst && p) co_await p->transport().togglePlayPause();
            if (p) co_await p->transport().setPlaybackRate(2.0);
        }(playback, paused),
        logFailure);
}

// Sends the saved rate back. m_boostRatePending stays set until the engine has taken it, so
// shownRate() goes on giving the user's rate in between. At the live edge 1.25 becomes 1.0, while
// 0.75 is kept.
void GesturePlayerControlsState::endBoost() {
    if (!m_boosting) return;
    m_boosting = false;
    // Back at the live edge a faster rate of the user's plays as real time.
    if (m_playback && m_playback->dvr().isAtLiveEdge() && m_rateBeforeBoost > 1.01) m_rateBeforeBoost = 1.0;
    Q_EMIT chromeChanged();
    if (!m_playback) {
        m_boostRatePending = false;
        return;
    }
    QPointer<GesturePlayerControlsState> self = this;
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> s, QPointer<PlaybackProvider> p, double rate,
           int generation) -> QCoro::Task<> {
            if (p) co_await p->transport().setPlaybackRate(rate);
            // Only the restore of the newest boost ends the wait.
            if (!s || s->m_boostGeneration != generation) co_return;
            s->m_boostRatePending = false;
            Q_EMIT s->sessionChanged();
        }(self, m_playback, m_rateBeforeBoost, m_boostGeneration),
        logFailure);
}

// Called for input that should show the controls. Each call starts the delay anew, so the chrome
// hides a full delay after the last input.
void GesturePlayerControlsState::wakeChrome() {
    if (m_locked) {
        // Locked: only the unlock button shows, for another 3 s.
        if (!m_lockButtonVisible) {
            m_lockButtonVisible = true;
            Q_EMIT chromeChanged();
        }
        m_lockTimer->start(kHideDelay, false);
        return;
    }
    if (!m_chromeVisible) {
        m_chromeVisible = true;
        Q_EMIT chromeChanged();
    }
    armHideTimer();
}

// The one place that starts the hide timer. During a scrub or with a panel open it stops the timer
// instead, so callers need not check; endScrub() and setOverlayOpen() arm it again once their flag
// is cleared.
void GesturePlayerControlsState::armHideTimer() {
    if (m_scrubbing || m_overlayOpen) {
        m_hideTimer->stop();
        return;
    }
    m_hideTimer->start(kHideDelay, false);
}

ScreenBrightness* GesturePlayerControlsState::brightness() const {
    return m_brightness;
}

void GesturePlayerControlsState::setBrightness(ScreenBrightness* brightness) {
    if (m_brightness == brightness) return;
    m_brightness = brightness;
    Q_EMIT brightnessChanged();
}

// A new hint replaces the one shown and restarts its time, so a run of volume steps reads as one
// hint that changes.
void GesturePlayerControlsState::showHint(const QString& text, const QString& icon) {
    m_hint = text;
    m_hintIcon = icon;
    Q_EMIT hintChanged();
    m_hintTimer->start(kHintTime, false);
}

// Two calls closer together than kToggleGuard count as one, unless forced. Forced calls also
// record their time, so an ordinary one right after them is dropped. A dropped call leaves the
// recorded time as it was.
void GesturePlayerControlsState::togglePlay(bool force) {
    if (m_locked) return;
    const int64_t now = nowMs();
    // desktopClick() must pass this guard, since the second click of a pair comes quickly and has
    // to undo the first.
    if (!force && m_lastToggleMs && now - *m_lastToggleMs < kToggleGuard.count()) return;
    m_lastToggleMs = now;
    Q_EMIT playToggled();
    if (m_playback) m_scope.start(m_playback->transport().togglePlayPause(), logFailure);
    armHideTimer();
}

// The sign gives the direction and the size the step: -60 becomes direction -1 with 60 seconds.
// Zero means ten seconds forward.
void GesturePlayerControlsState::seekBy(int seconds) {
    const int step = seconds == 0 ? 10 : std::abs(seconds);
    nudgeSeek(seconds < 0 ? -1 : 1, true, step);
}

// Adds quick steps up into one burst, because the engine's position lags behind the seeks. From
// 100 s, three steps of +10 go to 110, 120 and 130 even if the playhead still reads 100, and the
// badge shows +30s.
void GesturePlayerControlsState::nudgeSeek(int direction, bool keepChrome, int stepSeconds) {
    if (m_locked || direction == 0 || !m_playback || !m_playback->hasCurrentItem()) return;
    // A burst of another open (the item changed) is over: it sends nothing more.
    if (m_burstTarget && m_burstEpoch != m_playback->openEpoch()) clearSeekBurst();
    const int delta = direction * stepSeconds;
    // True for the first step after a pause, as the direction is then empty, and for a reversal.
    // Both start again from the playhead with a new count.
    const bool firstStep = m_burstDirection != direction;
    if (!firstStep) {
        m_burstSeconds += delta;
    } else {
        m_burstDirection = direction;
        m_burstSeconds = delta;
        m_burstTarget.reset();
        m_burstDvrTarget.reset();
    }
    if (m_playback->dvr().canLiveDvr()) {
        nudgeDvrSeek(firstStep, delta, keepChrome);
        return;
    }
    // The last target sent is the base within a burst. Falling back on the playhead for later
    // steps would lose those not yet carried out.
    const milliseconds from = m_burstTarget.value_or(m_playback->position());
    milliseconds target = from + std::chrono::seconds(delta);
    const milliseconds duration = m_playback->duration();
    if (target < milliseconds(0)) target = milliseconds(0);
    // Without a known duration there is no upper limit. The clamping affects the target alone; the
    // badge goes on counting the steps pressed.
    if (duration > milliseconds(0) && target > duration) target = duration;
    m_burstTarget = target;
    // openEpoch() identifies this opening of an item. It is checked again inside the task, which
    // could otherwise seek in an item opened since.
    m_burstEpoch = m_playback->openEpoch();
    showBurstBadge(keepChrome);
    const int epoch = m_burstEpoch;
    QPointer<PlaybackProvider> playback = m_playback;
    m_scope.start(
        [](QPointer<PlaybackProvider> p, milliseconds to, int epoch) -> QCoro::Task<> {
            if (!p || p->openEpoch() != epoch) co_return;
            co_await p->transport().seekTo(to);
        }(playback, target, epoch),
        logFailure);
}

// Shows the sum of the burst, such as +30s, and restarts the timer whose end forgets the burst.
// Without keepChrome the chrome is hidden, so the badge stands alone over the picture.
void GesturePlayerControlsState::showBurstBadge(bool keepChrome) {
    m_seekBadge =
        (m_burstSeconds >= 0 ? u"+"_s : u"\u2212"_s) + QString::number(std::abs(m_burstSeconds)) + u's';
    Q_EMIT seekBadgeChanged();
    if (keepChrome) {
        armHideTimer();
    } else if (m_chromeVisible) {
        m_chromeVisible = false;
        Q_EMIT chromeChanged();
    }
    m_burstTimer->start(kBurstEnd, false);
}

// The DVR form of a burst, counted in wall-clock time. At 20:00:00 a first +10 is sent as a
// relative move and noted as 20:00:10; a second one is sent as the absolute time 20:00:20.
void GesturePlayerControlsState::nudgeDvrSeek(bool firstStep, int deltaSeconds, bool keepChrome) {
    PlaybackDvr& dvr = m_playback->dvr();
    const milliseconds delta = std::chrono::seconds(deltaSeconds);
    // The first step moves from the playhead; later ones go to the wall-clock place first
    // computed plus the steps added since, so a clip opening meanwhile loses no step.
    const bool relative = firstStep || !m_burstDvrTarget;
    // Computed before the task starts, so the next step can build on it without waiting for this
    // seek.
    m_burstDvrTarget = (relative ? dvr.playbackWallClock() : *m_burstDvrTarget).addMillis(delta.count());
    showBurstBadge(keepChrome);
    QPointer<PlaybackProvider> playback = m_playback;
    const DateTime target = *m_burstDvrTarget;
    m_scope.start(
        [](QPointer<PlaybackProvider> p, bool relative, milliseconds delta, DateTime to) -> QCoro::Task<> {
            if (!p) co_return;
            if (relative)
                co_await p->dvr().seekLiveDvrBy(delta);
            else
                co_await p->dvr().seekLiveDvrTo(to);
        }(playback, relative, delta, target),
        logFailure);
}

// Forgets the burst without calling back seeks already sent. The signal is emitted only if a badge
// was showing, so calling this with no burst running is harmless.
void GesturePlayerControlsState::clearSeekBurst() {
    m_burstTarget.reset();
    m_burstDvrTarget.reset();
    m_burstDirection.reset();
    m_burstSeconds = 0;
    m_burstTimer->stop();
    if (!m_seekBadge.isEmpty()) {
        m_seekBadge.clear();
        Q_EMIT seekBadgeChanged();
    }
}

// The old segments go first, so a skip button of the previous item does not stay during the fetch.
// Live items get none.
void GesturePlayerControlsState::loadSegments() {
    if (m_skip.clear()) Q_EMIT segmentChanged();
    if (!m_playback || !m_playback->item() || !m_playback->library()) return;
    // A copy, because the provider may move to another item while the fetch is running. Its id is
    // compared afterwards to find that out.
    const MediaItem item = *m_playback->item();
    if (item.kind() == MediaKind::live) return;
    QPointer<GesturePlayerControlsState> self = this;
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> s, QPointer<LibraryProvider> l,
           MediaItem i) -> QCoro::Task<> {
            MediaSegmentBundle bundle = co_await PlayerSkipSegments::fetch(l, i);
            // Segments of an item no longer playing are dropped.
            if (!s || !s->m_playback || s->m_playback->itemId() != i.id()) co_return;
            s->m_skip.setBundle(std::move(bundle));
            // Evaluates the new segments at once, so the button does not wait for the next
            // position tick.
            s->onPosition();
        }(self, m_playback->library(), item),
        logFailure);
}

// The work of each position tick: labels, banner, and the segment under the playhead. It also runs
// directly after segments have loaded.
void GesturePlayerControlsState::onPosition() {
    Q_EMIT positionChanged();
    refreshBanner(false);
    if (!m_playback || !m_playback->library()) return;
    const PlayerSkipSegments::Step step =
        m_skip.at(Duration(m_playback->position()), m_playback->library()->skipSettings(), true);
    if (step.typeChanged) Q_EMIT segmentChanged();
    // Set when the user's skip settings ask for this segment to be passed without a press. The
    // lock does not hold it back, whereas skipSegment() does nothing while locked.
    if (step.autoSkipTo) m_scope.start(m_playback->transport().seekTo(*step.autoSkipTo), logFailure);
}

QString GesturePlayerControlsState::skipLabel() const {
    return m_locked ? QString() : m_skip.label();
}

void GesturePlayerControlsState::skipSegment() {
    if (!m_playback || m_locked) return;
    const auto to = m_skip.skipTarget();
    if (!to) return;
    m_scope.start(m_playback->transport().seekTo(*to), logFailure);
    armHideTimer();
}

// Needs a channel, a live or catch-up item and a known programme. Only then is there a place in
// the guide to list programmes around.
bool GesturePlayerControlsState::nearbyAvailable() const {
    if (!m_playback || !m_playback->item() || !m_playback->liveChannel()) return false;
    const MediaKind kind = m_playback->item()->kind();
    return (kind == MediaKind::live || kind == MediaKind::catchup) && m_playback->dvr().currentProgram();
}

// Asks for the panel without waiting for the guide. When the fetch changes the library, its
// changed signal arrives as nearbyChanged() and the panel reads the rows again. The hide timer is
// stopped so the chrome stays while the panel opens.
void GesturePlayerControlsState::openNearby() {
    if (m_locked || !m_playback || !m_playback->liveChannel() || !m_playback->library()) return;
    m_hideTimer->stop();
    const MediaItem channel = *m_playback->liveChannel();
    m_scope.start(
        [](QPointer<LibraryProvider> l, MediaItem c) -> QCoro::Task<> {
            if (l) co_await l->epg().guides().fetchChannelGuide(c);
        }(m_playback->library(), channel),
        logFailure);
    Q_EMIT nearbyRequested();
}

QString GesturePlayerControlsState::nearbyTitle() const {
    if (!m_playback || !m_playback->liveChannel() || !m_playback->library()) return {};
    return m_playback->library()->epg().catchup().liveOrCatchupDisplayTitle(*m_playback->liveChannel());
}

bool GesturePlayerControlsState::nearbyLoading() const {
    if (!m_playback || !m_playback->liveChannel() || !m_playback->library()) return false;
    return m_playback->library()->epg().guides().isGuideLoading(*m_playback->liveChannel());
}

// Rebuilds m_nearby and the rows from it together, which is why it is not const. Day headings are
// mixed in, so a row's place in the list differs from its index value; playNearby() takes the
// index value.
QVariantList GesturePlayerControlsState::nearbyRows() {
    m_nearby.clear();
    if (!m_playback || !m_playback->liveChannel() || !m_playback->library()) return {};
    LibraryProvider& lib = *m_playback->library();
    const MediaItem channel = *m_playback->liveChannel();
    LiveFamilies& families = lib.live().families();
    const bool catchup = families.liveSupportsCatchup(channel);
    // Stays empty without catch-up or without a resolved archive channel, and then goes on to
    // browseGuideEarlierCount() as unknown.
    std::optional<int64_t> days;
    if (catchup)
        if (const auto archive = families.resolveCatchupChannel(channel)) days = archive->catchupDays();
    const DateTime now = lib.clock().now();
    m_nearby = lib.epg().guides().nearbyPrograms(channel, 4, browseGuideEarlierCount(catchup, days), now);
    // Wider than the catchup flag above: the channel, its family or a resolved channel can each
    // provide the archive. It decides whether past programmes get the history icon.
    const bool archive = channel.catchupDays() > 0 || families.liveFamilyCatchupDays(channel) > 0 ||
                         families.resolveCatchupChannel(channel).has_value();
    QVariantList rows;
    // Empty at first, so the first programme gets a heading too. Programmes at 22:00, 23:30 and
    // 00:30 give a heading, two rows, another heading and one row, with the indexes 0, 1 and 2.
    std::optional<int> day;
    for (int i = 0; i < m_nearby.size(); ++i) {
        const EpgProgram& p = m_nearby.at(i);
        const int d = PlayerLabels::calendarDaysBetween(now, p.start());
        if (day != d) {
            day = d;
            rows.append(
                QVariantMap{{u"heading"_s, true}, {u"title"_s, PlayerLabels::dayLabel(p.start(), now)}});
        }
        const bool airing = p.isAiringAt(now);
        const bool past = p.end() < now;
        QString line = GuideTimeText::programWindow(p.start(), p.end());
        const int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(p.duration()).count();
        // The length is left out for programmes shorter than a minute, which would read 0m.
        if (minutes >= 1) line += u" · "_s + QString::number(minutes) + u'm';
        rows.append(QVariantMap{
            {u"heading"_s, false},
            {u"title"_s, p.title()},
            {u"line"_s, line},
            {u"badge"_s, airing ? u"NOW"_s : uiLocalization().message(past ? u"catchup"_s : u"upcoming"_s)},
            {u"airing"_s, airing},
            // live, history, clock or nothing
            {u"icon"_s, airing                                ? u"live"_s
                        : past && (archive || p.hasArchive()) ? u"history"_s
                        : !past                               ? u"clock"_s
                                                              : QString()},
            {u"index"_s, i},
        });
    }
    return rows;
}

// The index belongs to the last nearbyRows() call and may be out of date, so it is checked against
// the present list. The programme is passed by value, and a later rebuild of the list does not
// affect the task.
void GesturePlayerControlsState::playNearby(int index) {
    if (!m_playback || !m_playback->liveChannel() || index < 0 || index >= m_nearby.size()) return;
    m_scope.start(playGuideProgram(*m_playback->liveChannel(), m_nearby.at(index)), logFailure);
    armHideTimer();
}

// Picks the way to a programme from its time: one on air jumps to live, a future one only shows
// when it starts, and a past one is sought in the DVR or, without it, opened as a catch-up clip.
QCoro::Task<> GesturePlayerControlsState::playGuideProgram(MediaItem channel, EpgProgram programme) {
    // Taken before the first wait. After one, this object may be gone, so the code asks self
    // instead of touching members.
    QPointer<GesturePlayerControlsState> self = this;
    QPointer<PlaybackProvider> playback = m_playback;
    if (!playback || !playback->library()) co_return;
    QPointer<LibraryProvider> library = playback->library();
    const DateTime now = library->clock().now();
    if (programme.isAiringAt(now)) {
        co_await playback->dvr().jumpToLive();
        co_return;
    }
    if (now < programme.start()) {
        AppMessenger::instance().showMessage(
            uiLocalization().message(u"startsAt"_s, {PlayerLabels::clock(programme.start())}));
        co_return;
    }
    if (playback->dvr().canLiveDvr()) {
        co_await playback->dvr().seekLiveDvrTo(programme.start());
        co_return;
    }
    const std::optional<MediaItem> clip =
        co_await library->epg().catchup().catchupItemAsync(channel, programme);
    // Dropped once the controls are gone.
    if (!self || !playback) co_return;
    if (!clip) {
        AppMessenger::instance().showMessage(uiLocalization().message(u"catchupUnavailable"_s));
        co_return;
    }
    co_await playback->open(*clip, true);
}

// Hiding also stops the timer, since nothing is left to hide. Showing goes through wakeChrome(),
// which handles the lock and the delay.
void GesturePlayerControlsState::toggleChrome() {
    if (m_chromeVisible) {
        m_hideTimer->stop();
        m_chromeVisible = false;
        Q_EMIT chromeChanged();
        return;
    }
    wakeChrome();
}

// A click acts at once and does not wait to see whether a second follows, so play and pause
// respond without delay. The price is that a double click has to take the first toggle back.
void GesturePlayerControlsState::desktopClick() {
    // Set by a hold or a strip drag, whose release also arrives as a click. It swallows one click
    // and clears itself.
    if (m_swallowNextTap) {
        m_swallowNextTap = false;
        return;
    }
    if (m_locked) {
        m_lockButtonVisible = !m_lockButtonVisible;
        m_lockTimer->start(kHideDelay, false);
        Q_EMIT chromeChanged();
        return;
    }
    const int64_t now = nowMs();
    const std::optional<int64_t> previous = m_lastDesktopClickMs;
    m_lastDesktopClickMs = now;
    using std::chrono::microseconds;
    // The click and tap rules work in microseconds, the clock in milliseconds: 250 becomes 250000.
    const auto us = [](int64_t ms) { return microseconds(ms * 1000); };
    if (isDesktopPictureDoubleClick(previous ? std::optional(us(*previous)) : std::nullopt, us(now))) {
        // The first click's play/pause is undone; the pair toggles cinema mode.
        togglePlay(true);
        Q_EMIT flashCancelled();
        Q_EMIT cinemaToggleRequested();
        return;
    }
    wakeChrome();
    togglePlay(true);
}

// Unlike a mouse click, a tap may have to wait, because a second one on the same picture can mean
// a seek. playerSeekTapAction() decides from the running burst, the previous tap and the side
// touched.
void GesturePlayerControlsState::touchTap(double x, double width) {
    if (m_swallowNextTap) {
        m_swallowNextTap = false;
        return;
    }
    if (m_locked) {
        m_lockButtonVisible = !m_lockButtonVisible;
        if (m_lockButtonVisible) m_lockTimer->start(kHideDelay, false);
        Q_EMIT chromeChanged();
        return;
    }
    using std::chrono::microseconds;
    const int64_t now = nowMs();
    const int side = playerSideFor(x, width);
    const auto action = playerSeekTapAction(
        m_burstDirection, microseconds(now * 1000),
        m_lastTapMs ? std::optional(microseconds(*m_lastTapMs * 1000)) : std::nullopt, m_lastTapSide, side);
    switch (action) {
    case PlayerSeekTapAction::scheduleChrome:
        // Remembered for the next tap to be compared with. If none comes within 300 ms, the timer
        // forgets it and toggles the chrome.
        m_lastTapSide = side;
        m_lastTapMs = now;
        m_pendingChromeTimer->start(milliseconds(300), false);
        return;
    case PlayerSeekTapAction::toggleChromeNow:
        // The waiting toggle is stopped, otherwise the chrome would toggle now and a second time
        // when the timer fires.
        m_pendingChromeTimer->stop();
        m_lastTapSide.reset();
        m_lastTapMs.reset();
        // The running burst's target was sent with its last step.
        clearSeekBurst();
        toggleChrome();
        return;
    case PlayerSeekTapAction::seek:
        m_pendingChromeTimer->stop();
        m_lastTapSide = side;
        m_lastTapMs = now;
        // The side serves as the direction; nudgeSeek() ignores 0, the middle. Recording this tap
        // lets the next one continue the burst.
        nudgeSeek(side, false, 10);
        return;
    }
}

// A hold on a side of the picture can become a boost, with the same delay as Space. The middle,
// side 0, does not start one.
void GesturePlayerControlsState::pointerDown(double x, double width) {
    m_pointerHoldTimer->stop();
    if (m_locked || m_pointerBoost || playerSideFor(x, width) == 0) return;
    m_pointerHoldTimer->start(kSpaceHold, false);
}

// The state is checked again because the lock, a strip drag or a return to the live edge may have
// come while the finger was held.
void GesturePlayerControlsState::beginPointerBoost() {
    if (m_locked || m_stripActive || m_pointerBoost) return;
    if (m_playback && m_playback->dvr().isAtLiveEdge()) return;
    m_pointerBoost = true;
    // The release of the hold is no tap.
    m_swallowNextTap = true;
    // With Space already boosting, the pointer joins that boost and does not start another.
    if (!m_boosting) beginBoost();
}

// Ends whichever gesture is under way. A strip drag is handled first, as it has already taken over
// from a hold.
void GesturePlayerControlsState::pointerUp() {
    m_pointerHoldTimer->stop();
    if (m_stripActive) {
        // The volume keeps its value; the brightness stays until the controls go.
        m_stripActive = false;
        m_brightnessReady = false;
        // A level read that finishes after this must not apply a distance from the finished drag.
        m_pendingBrightnessDelta.reset();
        return;
    }
    if (!m_pointerBoost) return;
    m_pointerBoost = false;
    // Space still held keeps the boost; its own release then ends it.
    if (!m_spaceHeld) endBoost();
}

// Takes the start of the drag and its present place. The result tells whether the strip has the
// drag, so a move that is not accepted still gives true once a strip is active. Desktop windows
// accept touch alone, and the television shell has no strips.
bool GesturePlayerControlsState::stripMove(double ox, double oy, double x, double y, double width,
                                           double height, bool touch) {
    if (UiEnvironment::instance().desktopUi() && !touch) return false;
    if (m_locked || UiEnvironment::instance().tvShell()) return false;
    const PlayerSideStripDecision d =
        playerSideStripDecision(playerSideFor(ox, width), touch, x - ox, y - oy);
    if (!d.accept) return m_stripActive;
    // Runs once per drag. The kind and the starting value are fixed here and later moves are
    // measured from the start point, so small moves do not add up rounding and crossing the
    // picture does not swap volume for brightness.
    if (!m_stripActive) {
        m_pointerHoldTimer->stop();
        // The finger has turned out to drag, so a boost its hold had started is ended.
        if (m_pointerBoost) {
            m_pointerBoost = false;
            endBoost();
        }
        m_stripActive = true;
        m_stripVolume = d.kind == PlayerSideStripKind::volume;
        m_swallowNextTap = true;
        m_stripStartVolume = volume();
        m_brightnessReady = false;
        m_pendingBrightnessDelta.reset();
        // Identifies this drag, so a brightness read begun for an earlier one is recognised and
        // ignored.
        ++m_stripSerial;
        if (!m_stripVolume) beginBrightnessStrip();
    }
    if (!m_stripVolume && !m_brightnessReady) {
        // Applied once the starting level is read; the newest distance wins.
        m_pendingBrightnessDelta = std::pair(y - oy, height);
        return true;
    }
    applyStripDelta(y - oy, height);
    return true;
}

// Reads the starting level in the background while stripMove() stores the newest distance. The
// result is used only if the same drag is still active and is a brightness drag.
void GesturePlayerControlsState::beginBrightnessStrip() {
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> self, QPointer<ScreenBrightness> brightness,
           int serial) -> QCoro::Task<> {
            std::optional<double> level;
            if (brightness) level = co_await brightness->get();
            if (!self || !self->m_stripActive || self->m_stripVolume || self->m_stripSerial != serial)
                co_return;
            // A screen whose level cannot be read starts from the middle.
            self->m_stripStartBrightness = level.value_or(0.5);
            self->m_brightnessReady = true;
            // Taken out and cleared in one step, so the stored distance is applied once.
            if (const auto pending = std::exchange(self->m_pendingBrightnessDelta, std::nullopt))
                self->applyStripDelta(pending->first, pending->second);
        }(this, m_brightness, m_stripSerial),
        logFailure);
}

// Screen y grows downwards, so the distance is negated and dragging up raises the value. The full
// height is the full range: from volume 40, 150 px up on a height of 600 gives 65; from brightness
// 0.5, 120 px down gives 0.3.
void GesturePlayerControlsState::applyStripDelta(double dy, double height) {
    if (height <= 0) return;
    if (m_stripVolume) {
        setVolume(std::clamp(m_stripStartVolume + (-dy / height) * 100, 0.0, 100.0));
        return;
    }
    const double level = std::clamp(m_stripStartBrightness + (-dy / height), 0.0, 1.0);
    // Tells the destructor that there is a brightness to give back.
    m_brightnessChanged = true;
    showHint(QString::number(std::lround(level * 100)) + u'%', u"brightness"_s);
    armHideTimer();
    m_scope.start(setBrightnessOn(m_brightness, level), logFailure);
}

// One wheel event is one step of 5, however large dy is. A positive dy lowers the volume.
void GesturePlayerControlsState::wheel(double dy) {
    if (m_locked || dy == 0) return;
    nudgeVolume(dy > 0 ? -5 : 5);
}

// For files alone; a DVR stream is left to scrubTo() and endScrub(). A duration that is not known
// yet gives nothing to take a fraction of.
void GesturePlayerControlsState::seekToFraction(double fraction) {
    if (m_locked || !m_playback || m_playback->dvr().canLiveDvr()) return;
    const int64_t d = m_playback->durationMs();
    if (d < 1) return;
    // Ends the burst before the jump, otherwise a step pressed right after it would continue from
    // the burst's old target.
    clearSeekBurst();
    const auto target = milliseconds(std::llround(double(d) * std::clamp(fraction, 0.0, 1.0)));
    m_scope.start(m_playback->transport().seekTo(target), logFailure);
}

void GesturePlayerControlsState::nudgeVolume(double delta) {
    setVolume(std::clamp(volume() + delta, 0.0, 100.0));
}

// Shows the hint from the requested value without waiting for the engine, so a drag feels direct.
// Zero shows as muted. The clamping turns a step from 98 by 5 into 100.
void GesturePlayerControlsState::setVolume(double v) {
    v = std::clamp(v, 0.0, 100.0);
    showHint(v <= 0 ? uiLocalization().message(u"muted"_s) : QString::number(std::lround(v)) + u'%',
             v <= 0 ? u"muted"_s : u"volume"_s);
    armHideTimer();
    if (m_playback) m_scope.start(m_playback->transport().setVolume(v), logFailure);
}

// Waits for the change before showing the hint, because the volume that unmuting returns to is
// read from the provider afterwards. Both pointers are checked again after the wait.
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
                               : QString::number(std::lround(v)) + u'%',
                        v <= 0 ? u"muted"_s : u"volume"_s);
        }(self, m_playback),
        logFailure);
}

// Moves one place through the speeds in the given direction, 1 or -1, starting from the
// transport's present rate.
void GesturePlayerControlsState::stepSpeed(int direction) {
    if (!m_playback) return;
    // The user's cycle list (never empty), all speeds without a library.
    const QList<double> cycle =
        m_playback->library() ? normalizeCyclePlaybackSpeeds(m_playback->library()->cyclePlaybackSpeeds())
                              : allPlaybackSpeeds();
    const double next = stepPlaybackSpeed(cycle, direction, m_playback->transport().playbackRate());
    m_scope.start(m_playback->transport().setPlaybackRate(next), logFailure);
}

// With DVR it switches the bar between the timeline and the programme, which needs a library and a
// current programme. For a file it switches between elapsed and remaining time, and for live
// without DVR it does nothing.
void GesturePlayerControlsState::tapTimeLabel() {
    if (!m_playback) return;
    PlaybackDvr& dvr = m_playback->dvr();
    if (dvr.canLiveDvr()) {
        LibraryProvider* library = m_playback->library();
        if (!library || !dvr.currentProgram()) return;
        const LiveScrubMode mode = library->live().families().liveScrubMode() == LiveScrubMode::timeline
                                       ? LiveScrubMode::program
                                       : LiveScrubMode::timeline;
        QPointer<GesturePlayerControlsState> self = this;
        m_scope.start(
            [](QPointer<GesturePlayerControlsState> s, QPointer<LibraryProvider> l,
               LiveScrubMode m) -> QCoro::Task<> {
                // The signal waits for the stored mode, as the label and the bar read it when they
                // are asked again.
                if (l) co_await l->live().families().setLiveScrubMode(m);
                if (!s) co_return;
                Q_EMIT s->positionChanged();
                s->armHideTimer();
            }(self, library, mode),
            logFailure);
        return;
    }
    if (live()) return;
    toggleVodRemaining();
}

void GesturePlayerControlsState::goLive() {
    if (!m_playback || !canDvr()) return;
    m_scope.start(m_playback->dvr().jumpToLive(), logFailure);
    armHideTimer();
}

void GesturePlayerControlsState::playPreviousEpisode() {
    if (!hasPreviousEpisode()) return;
    m_scope.start(
        [](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (p) co_await p->progress().playPreviousEpisode();
        }(m_playback),
        logFailure);
    armHideTimer();
}

void GesturePlayerControlsState::playNextEpisode() {
    if (!hasNextEpisode()) return;
    m_scope.start(
        [](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (p) co_await p->progress().playNextEpisode();
        }(m_playback),
        logFailure);
    armHideTimer();
}

namespace {

// Catch-up clips belong to a channel, so titles and programme lines treat them like live ones.
bool liveLike(const MediaItem& item) {
    return item.kind() == MediaKind::live || item.kind() == MediaKind::catchup;
}

} // namespace

// The channel goes before the item, so a catch-up clip appears under its channel and not under the
// clip's own title.
QString GesturePlayerControlsState::titleText() const {
    if (!m_playback) return {};
    const std::optional<MediaItem> shown =
        m_playback->liveChannel() ? m_playback->liveChannel() : m_playback->item();
    if (!shown) return {};
    if (liveLike(*shown) && m_playback->library())
        return m_playback->library()->epg().catchup().liveOrCatchupDisplayTitle(*shown);
    return shown->title();
}

// Joins what is known in the order quality, sleep timer, source, and leaves out the empty parts.
// The source is found together with the quality but kept aside, so that it comes last.
QString GesturePlayerControlsState::infoLine() const {
    if (!m_playback) return {};
    QStringList parts;
    QString source;
    const std::optional<MediaItem> shown =
        m_playback->liveChannel() ? m_playback->liveChannel() : m_playback->item();
    if (shown && liveLike(*shown) && m_playback->library()) {
        LibraryProvider& library = *m_playback->library();
        const MediaItem resolved = library.live().families().resolveLiveChannel(*shown);
        // A channel offered in more than one quality names the one playing and its source.
        if (library.live().families().qualityVariantsFor(resolved).size() > 1) {
            if (const auto quality = ChannelQuality::labelFor(resolved);
                quality && !quality->trimmed().isEmpty())
                parts << quality->trimmed();
            source = library.sources().sourceLabelFor(resolved).trimmed();
        }
    }
    if (const auto remaining = m_playback->transport().sleepRemaining()) {
        const int64_t seconds = std::max<int64_t>(0, remaining->count() / 1000);
        // Rounded up to whole minutes and kept from 1 to 999: 61 s reads as 2 minutes, and the
        // last seconds as 1, not 0.
        const int minutes = int(std::clamp<int64_t>((seconds + 59) / 60, 1, 999));
        parts << uiLocalization().message(u"sleepTimer"_s) + u" · "_s +
                     uiLocalization().message(u"minutesLeft"_s, {minutes});
    }
    if (!source.isEmpty()) parts << source;
    return parts.join(u" · "_s);
}

// For a channel, the title of the programme on air. For others the subtitle, or the group when
// that is blank, followed by the year if known.
QString GesturePlayerControlsState::programmeLine() const {
    if (!m_playback || !m_playback->item()) return {};
    const MediaItem& item = *m_playback->item();
    if (liveLike(item)) {
        const auto programme = m_playback->dvr().currentProgram();
        return programme ? programme->title() : QString();
    }
    QString line = item.subtitle().value_or(QString()).trimmed();
    if (line.isEmpty()) line = item.group().value_or(QString()).trimmed();
    QStringList parts;
    if (!line.isEmpty()) parts << line;
    if (item.year()) parts << QString::number(*item.year());
    return parts.join(u" · "_s);
}

bool GesturePlayerControlsState::programmeLineIsTitle() const {
    return m_playback && m_playback->item() && liveLike(*m_playback->item()) &&
           m_playback->dvr().currentProgram().has_value();
}

QString GesturePlayerControlsState::nextLine() const {
    if (!m_playback || !m_playback->item() || !liveLike(*m_playback->item())) return {};
    const auto next = m_playback->dvr().nextProgram();
    if (!next) return {};
    return u"Next · "_s + next->title() + u" · "_s + PlayerLabels::clock(next->start());
}

// Uses the address being played and, when there is none, the item's own. openExternally() asks
// here again before it acts.
bool GesturePlayerControlsState::canOpenExternally() const {
    if (!m_playback || !m_playback->library() || !ExternalPlayer::current().available()) return false;
    std::optional<QString> url = m_playback->currentPlayUrl();
    if (!url && m_playback->item()) url = m_playback->item()->playUrl();
    return ExternalPlayer::canOpenUrl(url);
}

// The message depends on the outcome and is shown after the launch attempt, unless the controls
// have gone meanwhile. A successful launch also gets a message.
void GesturePlayerControlsState::openExternally() {
    if (!canOpenExternally()) return;
    QPointer<GesturePlayerControlsState> self = this;
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> s, QPointer<LibraryProvider> l,
           QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (!l) co_return;
            const ExternalPlayerLaunch launch = co_await PlaybackExternal::open(*l, p, std::nullopt);
            if (!s) co_return;
            AppMessenger::instance().showMessage(uiLocalization().message(
                launch == ExternalPlayerLaunch::launched ? u"externalPlayerNoProgress"_s
                                                         : u"externalPlayerFailed"_s));
        }(self, m_playback->library(), m_playback),
        logFailure);
}

void GesturePlayerControlsState::cycleSpeed() {
    stepSpeed(1);
    armHideTimer();
}

void GesturePlayerControlsState::toggleCinema() {
    if (m_playback) m_scope.start(m_playback->transport().toggleCinemaMode(), logFailure);
    armHideTimer();
}

bool GesturePlayerControlsState::canEnterPip() const {
    return m_playback && m_playback->canEnterPip();
}

// The case in which there is nowhere to seek. It fills the bar, stops scrubbing and hides the
// speed chip.
bool GesturePlayerControlsState::liveWithoutDvr() const {
    if (!m_playback) return false;
    const auto& item = m_playback->item();
    return item && item->kind() == MediaKind::live && !m_playback->dvr().canLiveDvr();
}

bool GesturePlayerControlsState::speedChipShown() const {
    return !liveWithoutDvr();
}

QString GesturePlayerControlsState::lowerQualityPrompt() const {
    return slowLoadPromptText(m_playback);
}

void GesturePlayerControlsState::tryLowerQuality() {
    if (!m_playback) return;
    m_scope.start(m_playback->tryLowerMediaServerQuality(), logFailure);
}

void GesturePlayerControlsState::dismissLowerQuality() {
    if (m_playback) m_playback->dismissLowerQualitySuggestion();
}

// Called on position ticks, library changes and session changes, so it builds the new view and
// compares it before signalling. Without force an equal view emits nothing. No programme, no
// channel or a panel beside the picture gives an empty banner.
void GesturePlayerControlsState::refreshBanner(bool force) {
    std::optional<NowPlayingBannerView> next;
    bool canStartOver = false;
    if (m_playback && m_playback->item() && m_playback->liveChannel() && !m_playback->isDisposed()) {
        const MediaKind kind = m_playback->item()->kind();
        // The browse panel beside the picture shows the programme itself.
        const bool panelBeside = !m_playback->cinemaMode() && !m_playback->state().browsePanelCollapsed;
        PlaybackDvr& dvr = m_playback->dvr();
        if ((kind == MediaKind::live || kind == MediaKind::catchup) && !panelBeside) {
            if (const std::optional<EpgProgram> programme = dvr.currentProgram()) {
                next = nowPlayingBannerView(*programme, dvr.playbackWallClock(),
                                            dvr.isAtLiveEdge() && !m_scrubbing);
                // Moves in thousandths, so a tick changes nothing most of the time.
                next->progress = std::round(next->progress * 1000.0) / 1000.0;
                canStartOver = dvr.canStartOver();
            }
        }
    }
    if (!force && next == m_banner && canStartOver == m_bannerCanStartOver) return;
    // Compared before next is moved into m_banner. The key tells a different programme from mere
    // progress, and just the former folds the description again.
    const bool programmeChanged = (next ? next->key : QString()) != (m_banner ? m_banner->key : QString());
    m_banner = std::move(next);
    m_bannerCanStartOver = canStartOver;
    if (programmeChanged) m_bannerExpanded = false;
    Q_EMIT bannerChanged();
    // The title's guide action follows the programme on air.
    if (programmeChanged && !force) Q_EMIT sessionChanged();
}

// Without a description there is nothing to unfold, so the state and the hide timer stay as they
// are.
void GesturePlayerControlsState::toggleBannerExpanded() {
    if (!m_banner || m_banner->description.isEmpty()) return;
    m_bannerExpanded = !m_bannerExpanded;
    Q_EMIT bannerChanged();
    armHideTimer();
}

// Whether starting over worked is known only after the wait. A refusal is told to the user, unless
// the controls have gone by then.
void GesturePlayerControlsState::startOver() {
    if (!m_playback || m_locked || !bannerCanStartOver()) return;
    QPointer<PlaybackProvider> playback = m_playback;
    QPointer<GesturePlayerControlsState> self = this;
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> s, QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (!p) co_return;
            const bool started = co_await p->dvr().startOverCurrentProgram();
            if (s && !started)
                AppMessenger::instance().showMessage(uiLocalization().message(u"startOverUnavailable"_s));
        }(self, playback),
        logFailure);
    armHideTimer();
}

bool GesturePlayerControlsState::browseCollapsed() const {
    return m_playback && m_playback->state().browsePanelCollapsed;
}

void GesturePlayerControlsState::toggleBrowse() {
    if (m_playback) m_playback->transport().toggleBrowsePanel();
    armHideTimer();
}

// Being able to enter does not mean that it works, so the result of the request is awaited and a
// failure shown.
void GesturePlayerControlsState::enterPip() {
    if (!canEnterPip()) return;
    QPointer<GesturePlayerControlsState> self = this;
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> s, QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (!p) co_return;
            const bool entered = co_await p->enterPip();
            if (s && !entered)
                AppMessenger::instance().showMessage(uiLocalization().message(u"pictureInPictureFailed"_s));
        }(self, m_playback),
        logFailure);
}

QVariantList GesturePlayerControlsState::contextMenuEntries() const {
    return toVariantList(
        playerContextMenuEntries(playing(), cinemaMode(), browseCollapsed(), canEnterPip(), shownRate()));
}

// The values are those of the entries from contextMenuEntries(); an unknown one does nothing. Play
// is forced past the toggle guard, so a choice soon after a click still counts.
void GesturePlayerControlsState::chooseMenuEntry(const QString& value) {
    if (value == u"play")
        togglePlay(true);
    else if (value == u"cinema")
        Q_EMIT cinemaToggleRequested();
    else if (value == u"browse")
        toggleBrowse();
    else if (value == u"pip")
        enterPip();
    else if (value == u"speed")
        Q_EMIT speedPickerRequested();
    else if (value == u"settings")
        Q_EMIT settingsRequested();
    else if (value == u"captions")
        Q_EMIT captionsRequested();
    else if (value == u"shortcuts")
        Q_EMIT shortcutsRequested();
}

QVariantList GesturePlayerControlsState::shortcutRows() const {
    return toVariantList(playerShortcutRows());
}

// Places the centre buttons between the top and bottom bars, in the middle of the area if
// possible, and shrinks them to at least half size when the gap is tight. If even half does not
// fit, they are not shown.
CentreTransportFit fitCentreTransport(double areaHeight, double freeTop, double freeBottom,
                                      double clusterHeight) {
    // Clear of both bars by this much.
    constexpr double kGap = 8;
    constexpr double kSmallest = 0.5;
    const double top = freeTop + kGap;
    const double band = freeBottom - kGap - top;
    if (clusterHeight <= 0 || band < clusterHeight * kSmallest)
        return {.centreY = areaHeight / 2, .scale = 1, .shown = false};
    // With an area of 300, bars at 100 and 196 and a cluster of 100, top is 108 and the band 80.
    // The scale becomes 0.8, half the height 40, and the centre moves from 150 to 148.
    const double scale = std::min(1.0, band / clusterHeight);
    const double half = clusterHeight * scale / 2;
    return {
        .centreY = std::clamp(areaHeight / 2, top + half, top + band - half), .scale = scale, .shown = true};
}

// The same result as a map, so that QML can read it by name.
QVariantMap GesturePlayerControlsState::centreTransportFit(double areaHeight, double freeTop,
                                                           double freeBottom, double clusterHeight) const {
    const CentreTransportFit fit = fitCentreTransport(areaHeight, freeTop, freeBottom, clusterHeight);
    return {{u"centreY"_s, fit.centreY}, {u"scale"_s, fit.scale}, {u"shown"_s, fit.shown}};
}

// The rate marked is the user's, so a running boost does not mark 2.0 in the list.
QVariantList GesturePlayerControlsState::speedRows() const {
    const QList<double> cycle = m_playback && m_playback->library()
                                    ? m_playback->library()->cyclePlaybackSpeeds()
                                    : allPlaybackSpeeds();
    return toVariantList(playerSpeedRows(cycle, shownRate()));
}

// Adds the speed to the user's cycle or takes it out, working on the normalised list. The signal
// follows the saving, because speedRows() reads the list back from the library.
void GesturePlayerControlsState::toggleCycleSpeed(double speed) {
    if (!m_playback || !m_playback->library()) return;
    LibraryProvider* library = m_playback->library();
    const QList<double> next =
        toggleCyclePlaybackSpeed(normalizeCyclePlaybackSpeeds(library->cyclePlaybackSpeeds()), speed);
    QPointer<GesturePlayerControlsState> self = this;
    m_scope.start(
        [](QPointer<GesturePlayerControlsState> s, QPointer<LibraryProvider> l,
           QList<double> v) -> QCoro::Task<> {
            if (l) co_await l->setCyclePlaybackSpeeds(v);
            if (s) Q_EMIT s->speedCycleChanged();
        }(self, library, next),
        logFailure);
}

void GesturePlayerControlsState::pickSpeed(double speed) {
    if (m_playback) m_scope.start(m_playback->transport().setPlaybackRate(speed), logFailure);
    armHideTimer();
}

// Leaves cinema mode first and the player on the next press. A stream that is still loading or has
// failed is left at once, even in cinema mode.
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

// The flag stays set until endScrub(), and until then armHideTimer() stops the timer, so the
// chrome cannot vanish under the drag.
void GesturePlayerControlsState::beginScrub() {
    m_hideTimer->stop();
    m_scrubbing = true;
    if (!m_chromeVisible) {
        m_chromeVisible = true;
        Q_EMIT chromeChanged();
    }
}

// A file seeks with each move, so the picture follows the finger. A DVR stream changes only
// m_scrubFraction, and endScrub() sends the one seek.
void GesturePlayerControlsState::scrubTo(double fraction) {
    if (!m_playback || !scrubbable()) return;
    PlaybackDvr& dvr = m_playback->dvr();
    if (dvr.canLiveDvr()) {
        // Nothing is sought while dragging: the bar and the label preview the place.
        const double max = dvr.usesProgramScrubber() ? dvr.liveProgramLiveFraction().value_or(1.0) : 1.0;
        m_scrubFraction = std::clamp(fraction, 0.0, std::clamp(max, 0.0, 1.0));
        Q_EMIT positionChanged();
        return;
    }
    const int64_t d = m_playback->durationMs();
    if (d <= 0) return;
    const auto target = milliseconds(std::llround(double(d) * std::clamp(fraction, 0.0, 1.0)));
    m_scope.start(m_playback->transport().seekTo(target), logFailure);
}

// Sends the final place for a DVR stream, limited as in scrubTo(). A file has been sought already,
// so just the scrub state ends.
void GesturePlayerControlsState::endScrub(double fraction) {
    if (m_playback && m_playback->dvr().canLiveDvr() && scrubbable()) {
        PlaybackDvr& dvr = m_playback->dvr();
        const double max = dvr.usesProgramScrubber() ? dvr.liveProgramLiveFraction().value_or(1.0) : 1.0;
        const double to = std::clamp(fraction, 0.0, std::clamp(max, 0.0, 1.0));
        // Cleared before the signal, so the bar and label read the stream's own place again.
        m_scrubFraction.reset();
        Q_EMIT positionChanged();
        m_scope.start(dvr.seekLiveScrubProgress(to), logFailure);
    }
    // Must come before armHideTimer(), which would otherwise stop the timer and leave the chrome
    // up.
    m_scrubbing = false;
    armHideTimer();
}

} // namespace zelv
