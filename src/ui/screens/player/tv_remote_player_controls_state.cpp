/*
 * Turns remote keys and playback changes into the control bar, quick access, panels and up-next
 * card of a TV player. The simple set holds the shared base: the bar with its hide timer, seeking
 * in growing steps, and Back through a dispatcher; the full set adds panels, skippable segments
 * and the next-episode countdown. Playback signals arrive in playbackMoved(), keys in key(), and
 * both change plain members that views read again after changed(). Commands run as coroutines in
 * one task scope, so code that touches the controls after a wait first checks a liveness token.
 */
#include "ui/screens/player/tv_remote_player_controls_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/ads/playback_vast.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_external.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_transport.h"
#include "models/playback/player_clock.h"
#include "services/app_services/external_player.h"
#include "services/pairing/phone_remote.h"
#include "ui/screens/player/tv_seek_step.h"
#include "ui/screens/player/tv_vod_up_next.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/player/slow_load_prompt.h"
#include "ui/widgets/tv/tv_back_gate.h"
#include "ui/widgets/tv/tv_keys.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"
#include "ui/widgets/ui_localization.h"

#include <algorithm>

namespace zelv {

using std::chrono::milliseconds;

// The order of the tests is the order of the layers, topmost first, so one Back removes one layer.
// With a card over a visible bar (false, true, true) the answer is dismissUpNext, and the bar
// waits for the next Back.
TvVodBackAction tvVodBackAction(bool panelOpen, bool upNextVisible, bool chromeOrQuickAccess) {
    if (panelOpen) return TvVodBackAction::closePanel;
    if (upNextVisible) return TvVodBackAction::dismissUpNext;
    if (chromeOrQuickAccess) return TvVodBackAction::hideChrome;
    return TvVodBackAction::leavePlayer;
}

// The first Select opens quick access; once that is open, Select belongs to the focused action, so
// key() must not consume it.
TvVodSelectAction tvVodSelectAction(bool quickAccess) {
    return quickAccess ? TvVodSelectAction::deferToActions : TvVodSelectAction::openQuickAccess;
}

// ---- the simple set ----

SimpleTvPlayerControlsState::SimpleTvPlayerControlsState(QObject* parent) : QObject(parent) {
    m_hideTimer = UiClock::instance().newTimer([this] {
        // Checked again on expiry, because what is on screen may have changed since the timer was
        // armed.
        if (!hideAllowed()) return;
        m_chromeVisible = false;
        Q_EMIT changed();
    });
    // Armed by backKey() when the dispatcher did not handle the key. It gives another listener
    // time to take the pending leave, and taking it here keeps one Back from leaving twice.
    m_leaveTimer = UiClock::instance().newTimer([this] {
        // Nobody took the pending leave: the controls leave themselves.
        if (m_dispatcher && m_dispatcher->takeLeavePending()) Q_EMIT leaveRequested();
    });
}

// The timers and the dispatcher's handler hold a bare `this`, so they are cut off before the
// members go. Disposing the scope ends the tasks that would otherwise come back to these controls.
SimpleTvPlayerControlsState::~SimpleTvPlayerControlsState() {
    m_hideTimer->stop();
    m_leaveTimer->stop();
    if (m_dispatcher) m_dispatcher->detach();
    m_scope.dispose();
    for (const auto& c : m_connections)
        disconnect(c);
}

void SimpleTvPlayerControlsState::startTask(QCoro::Task<> task) {
    // A failed command is reported in the log and goes no further; something thrown that is not a
    // std::exception is dropped without a line.
    m_scope.start(std::move(task), [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ZelvLog::w(QStringLiteral("tvControls"), u"failed: " + QString::fromUtf8(e.what()));
        } catch (...) {
        }
    });
}

// Moves the subscriptions from the old provider to the new one. Without the disconnect, a provider
// that lives on would keep driving these controls.
void SimpleTvPlayerControlsState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_playback = playback;
    if (playback) {
        m_connections.append(
            connect(playback, &PlaybackProvider::sessionChanged, this, [this] { playbackMoved(); }));
        m_connections.append(
            connect(playback, &PlaybackProvider::positionChanged, this, [this] { playbackMoved(); }));
    }
    // Runs for null too, so that title, position and the rest fall back to their empty values on
    // screen.
    playbackMoved();
}

void SimpleTvPlayerControlsState::playbackMoved() {
    Q_EMIT changed();
}

// The dispatcher gets a handler that captures `this`; the destructor and the next replacement
// detach it. Setting the same dispatcher again does nothing, so its handler stays in place.
void SimpleTvPlayerControlsState::setBackDispatcher(TvBackDispatcher* dispatcher) {
    if (dispatcher == m_dispatcher) return;
    // A replaced dispatcher no longer reaches these controls.
    if (m_dispatcher) m_dispatcher->detach();
    m_dispatcher = dispatcher;
    if (dispatcher) dispatcher->setHandler([this] { return consumeBack(); });
    Q_EMIT changed();
}

std::optional<MediaItem> SimpleTvPlayerControlsState::itemInForce() const {
    return m_playback ? m_playback->item() : std::nullopt;
}

QString SimpleTvPlayerControlsState::title() const {
    const auto item = itemInForce();
    return item ? item->title() : QString();
}

QString SimpleTvPlayerControlsState::subtitle() const {
    const auto item = itemInForce();
    // A subtitle of blanks alone comes out empty, so views need only one test for "no subtitle".
    return item ? item->subtitle().value_or(QString()).trimmed() : QString();
}

bool SimpleTvPlayerControlsState::playing() const {
    return m_playback && m_playback->playing();
}

double SimpleTvPlayerControlsState::positionMs() const {
    return m_playback ? double(m_playback->positionMs()) : 0;
}

double SimpleTvPlayerControlsState::durationMs() const {
    return m_playback ? double(m_playback->durationMs()) : 0;
}

bool SimpleTvPlayerControlsState::hasNextEpisode() const {
    return m_playback && m_playback->state().nextEpisode.has_value();
}

bool SimpleTvPlayerControlsState::hasPreviousEpisode() const {
    return m_playback && m_playback->state().previousEpisode.has_value();
}

QString SimpleTvPlayerControlsState::positionText() const {
    // Duration counts microseconds here, hence the factor: 90500 ms become 90500000. The double is
    // cut to whole milliseconds before the multiplication.
    return formatPlayerClock(Duration(int64_t(positionMs()) * 1000), true);
}

QString SimpleTvPlayerControlsState::durationText() const {
    return formatPlayerClock(Duration(int64_t(durationMs()) * 1000), true);
}

double SimpleTvPlayerControlsState::progress() const {
    const double d = durationMs();
    // A duration of 0 means it is not known, and would divide by zero. Otherwise 30000 of 120000
    // ms gives 0.25, and a position past the end stays at 1.
    return d <= 0 ? 0 : std::clamp(positionMs() / d, 0.0, 1.0);
}

QString SimpleTvPlayerControlsState::lowerQualityPrompt() const {
    return slowLoadPromptText(m_playback);
}

void SimpleTvPlayerControlsState::tryLowerQuality() {
    if (m_playback) startTask(m_playback->tryLowerMediaServerQuality());
}

bool SimpleTvPlayerControlsState::canOpenExternally() const {
    // openExternally() dereferences the library, so a playback without one must be refused here.
    if (!m_playback || !m_playback->library() || !ExternalPlayer::current().available()) return false;
    // The address in play comes first; the item's own one serves only when playback reports none.
    std::optional<QString> url = m_playback->currentPlayUrl();
    if (!url && m_playback->item()) url = m_playback->item()->playUrl();
    return ExternalPlayer::canOpenUrl(url);
}

void SimpleTvPlayerControlsState::openExternally() {
    if (!canOpenExternally()) return;
    // The lambda captures nothing on purpose: a coroutine keeps copies of its parameters, while
    // captures would die with the temporary closure at the first suspension. The same form is used
    // for the other tasks below.
    startTask([](QPointer<LibraryProvider> library, QPointer<PlaybackProvider> playback,
                 LivenessToken alive) -> QCoro::Task<> {
        if (!library) co_return;
        const ExternalPlayerLaunch launch = co_await PlaybackExternal::open(*library, playback, std::nullopt);
        // Controls that went away during the launch show no message over whatever page came next.
        if (!alive) co_return;
        // Success has a message as well; a result other than `launched` reads as a failure.
        AppMessenger::instance().showMessage(uiLocalization().message(
            launch == ExternalPlayerLaunch::launched ? QStringLiteral("externalPlayerNoProgress")
                                                     : QStringLiteral("externalPlayerFailed")));
    }(m_playback->library(), m_playback, m_scope.token()));
}

void SimpleTvPlayerControlsState::start() {
    scheduleHide();
}

// The old deadline is dropped even when hiding is not allowed now, so a bar that must stay is not
// taken away by an earlier call.
void SimpleTvPlayerControlsState::scheduleHide() {
    m_hideTimer->stop();
    if (hideAllowed()) m_hideTimer->start(milliseconds(kHideMs), false);
}

// Each call starts the hide delay afresh, but changed() goes out only when the bar was really
// hidden.
void SimpleTvPlayerControlsState::showChrome() {
    if (!m_chromeVisible) {
        m_chromeVisible = true;
        Q_EMIT changed();
    }
    scheduleHide();
}

// No hide delay runs while quick access is open. The focus request follows changed(), so bindings
// have seen the new state before focus moves.
void SimpleTvPlayerControlsState::openQuickAccess() {
    m_hideTimer->stop();
    m_chromeVisible = true;
    m_quickAccess = true;
    Q_EMIT changed();
    Q_EMIT focusQuickAccess();
}

void SimpleTvPlayerControlsState::hideChrome() {
    m_hideTimer->stop();
    m_chromeVisible = false;
    m_quickAccess = false;
    Q_EMIT changed();
}

// There is no panel or card in this set, hence the two false arguments. The first Back hides the
// bar and returns true; with nothing left to hide, false tells the caller that this Back means
// leaving.
bool SimpleTvPlayerControlsState::consumeBack() {
    if (tvVodBackAction(false, false, m_quickAccess || m_chromeVisible) == TvVodBackAction::hideChrome) {
        hideChrome();
        return true;
    }
    return false;
}

// Reports the key as consumed in each case. Without a dispatcher the leave is requested at once;
// with one, an unhandled key only arms the leave timer.
bool SimpleTvPlayerControlsState::backKey() {
    if (!m_dispatcher) {
        if (!consumeBack()) Q_EMIT leaveRequested();
        return true;
    }
    if (!m_dispatcher->handleKey()) m_leaveTimer->start(milliseconds(kLeaveRetryMs), false);
    return true;
}

void SimpleTvPlayerControlsState::togglePlay() {
    if (!m_playback) return;
    startTask([](SimpleTvPlayerControlsState* self, QPointer<PlaybackProvider> playback,
                 LivenessToken alive) -> QCoro::Task<> {
        co_await playback->transport().togglePlayPause();
        // `self` is a bare pointer, valid after the wait only while the token says so.
        if (alive) self->showChrome();
    }(this, m_playback, m_scope.token()));
}

void SimpleTvPlayerControlsState::seekBy(int sign) {
    startTask(seek(sign));
}

// The step depends on the previous step and the time since the last seek, so both are stored
// before the wait, ready for a next key that comes while this seek still runs. `sign` gives only
// the direction.
QCoro::Task<> SimpleTvPlayerControlsState::seek(int sign) {
    const LivenessToken alive = m_scope.token();
    const int64_t now = UiClock::instance().nowMillis();
    m_seekStep = nextTvSeekStepSeconds(m_seekStep, m_lastSeekAtMs, now,
                                       {.maxStep = m_maxSeekStep, .doubleEachBurst = m_doubleEachBurst});
    m_lastSeekAtMs = now;
    const QPointer<PlaybackProvider> playback = m_playback;
    if (!playback) co_return;
    // Steps are seconds, positions milliseconds. At 4000 ms, a step of 10 to the left gives 4000 -
    // 10000 = -6000, which is raised to 0.
    milliseconds target = std::max(
        milliseconds(0), playback->position() + milliseconds(int64_t(sign < 0 ? -1 : 1) * m_seekStep * 1000));
    // An unknown duration of 0 must not limit the target, or each seek would land at the start.
    if (m_clampAtEnd && playback->duration() > milliseconds(0))
        target = std::min(target, playback->duration());
    co_await playback->transport().seekTo(target);
    if (alive) showChrome();
}

void SimpleTvPlayerControlsState::nextEpisode() {
    // The task touches only the provider, through a QPointer that turns null if it is destroyed,
    // so no liveness token is needed.
    if (m_playback)
        startTask([](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (p) co_await p->progress().playNextEpisode();
        }(m_playback));
}

void SimpleTvPlayerControlsState::previousEpisode() {
    if (m_playback)
        startTask([](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
            if (p) co_await p->progress().playPreviousEpisode();
        }(m_playback));
}

// Held keys repeat here (a held Right keeps seeking); Up and Down only bring the bar back.
bool SimpleTvPlayerControlsState::key(int key, bool repeat) {
    // Repeats of a held Back are swallowed; otherwise one long press would hide the bar and then
    // leave the player.
    if (isTvBackKey(key)) return repeat || backKey();
    if (key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (tvVodSelectAction(m_quickAccess) == TvVodSelectAction::deferToActions) return false;
        openQuickAccess();
        return true;
    }
    if (key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_Space) {
        togglePlay();
        return true;
    }
    // Left and Right now move between the quick actions, so they stay unhandled here; the rewind
    // and forward media keys still seek.
    if (m_quickAccess && (key == Qt::Key_Left || key == Qt::Key_Right)) return false;
    if (key == Qt::Key_Left || key == Qt::Key_AudioRewind) {
        seekBy(-1);
        return true;
    }
    if (key == Qt::Key_Right || key == Qt::Key_AudioForward) {
        seekBy(1);
        return true;
    }
    if (key == Qt::Key_MediaNext) {
        nextEpisode();
        showChrome();
        return true;
    }
    if (key == Qt::Key_MediaPrevious) {
        previousEpisode();
        showChrome();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        showChrome();
        return true;
    }
    return false;
}

// ---- the full remote set ----

TvRemotePlayerControlsState::TvRemotePlayerControlsState(QObject* parent)
    : SimpleTvPlayerControlsState(parent) {
    // Seeks in this set may grow to 120 seconds, doubling from burst to burst, and the target is
    // not limited to the duration.
    m_maxSeekStep = 120;
    m_doubleEachBurst = true;
    m_clampAtEnd = false;
    m_upNextTimer = UiClock::instance().newTimer([this] {
        // Runs once a second. With 2 left, this tick shows 1 and the following one opens the next
        // episode, so a count of n lasts n seconds.
        if (m_upNextSeconds > 1) {
            --m_upNextSeconds;
            Q_EMIT changed();
            return;
        }
        // The timer repeats, so it must stop first or it would ask for the next episode again a
        // second later.
        m_upNextTimer->stop();
        nextEpisode();
    });
}

TvRemotePlayerControlsState::~TvRemotePlayerControlsState() {
    // Leaving the player ends the countdown: the next episode does not open behind it.
    m_upNextTimer->stop();
}

bool TvRemotePlayerControlsState::isEpisode() const {
    const auto item = itemInForce();
    return item && item->isEpisode();
}

QString TvRemotePlayerControlsState::upNextTitle() const {
    return m_playback && m_playback->state().nextEpisode ? m_playback->state().nextEpisode->title()
                                                         : QString();
}

QString TvRemotePlayerControlsState::upNextMeta() const {
    if (!m_playback || !m_playback->state().nextEpisode) return {};
    const MediaItem& next = *m_playback->state().nextEpisode;
    QStringList parts;
    // Both numbers must be known, or the code is left out: season 1, episode 5 gives "S01E05".
    // With the subtitle "Pilot" the line reads "S01E05 · Pilot"; without one, no separator is left
    // over.
    if (next.seasonNumber() && next.episodeNumber())
        parts.append(QStringLiteral("S%1E%2")
                         .arg(*next.seasonNumber(), 2, 10, QChar(u'0'))
                         .arg(*next.episodeNumber(), 2, 10, QChar(u'0')));
    const QString sub = next.subtitle().value_or(QString()).trimmed();
    if (!sub.isEmpty()) parts.append(sub);
    return parts.join(QStringLiteral(" · "));
}

QString TvRemotePlayerControlsState::upNextArtUrl() const {
    if (!m_playback || !m_playback->state().nextEpisode) return {};
    return m_playback->state().nextEpisode->thumbnailUrl().value_or(QString());
}

bool TvRemotePlayerControlsState::countdownRunning() const {
    return m_upNextTimer->isActive();
}

// A panel, quick access or the up-next card keeps the bar on screen until it is closed.
bool TvRemotePlayerControlsState::hideAllowed() const {
    return m_panel == u"none" && !m_quickAccess && !m_upNextVisible;
}

void TvRemotePlayerControlsState::scheduleHide() {
    SimpleTvPlayerControlsState::scheduleHide();
}

// Runs on each session and position change, so the costly part, fetching segments, is tied to a
// new item id. The segments are followed before the card is synced, because the card depends on
// whether the position lies in the credits.
void TvRemotePlayerControlsState::playbackMoved() {
    const QString id = itemInForce() ? itemInForce()->id() : QString();
    if (id != m_itemId) {
        // Another title or episode: the card may come again for it, and its segments are its own.
        m_itemId = id;
        resetUpNext();
        loadSegments();
    }
    followSegments();
    syncUpNext();
    Q_EMIT changed();
}

void TvRemotePlayerControlsState::loadSegments() {
    // Cleared before the early returns, so that a live item, or none at all, does not keep the
    // segments of the one before.
    m_skip.clear();
    if (!m_playback || !m_playback->item() || !m_playback->library()) return;
    const MediaItem item = *m_playback->item();
    if (item.kind() == MediaKind::live) return;
    // The item travels as a copy, since playback may move on during the fetch. After it the token
    // is tested before `self` is read, and then the id, so a late answer cannot replace the
    // segments of a newer item.
    startTask([](TvRemotePlayerControlsState* self, QPointer<LibraryProvider> library, MediaItem item,
                 LivenessToken alive) -> QCoro::Task<> {
        MediaSegmentBundle bundle = co_await PlayerSkipSegments::fetch(library, item);
        // Segments of an item no longer playing are dropped.
        if (!alive || self->m_itemId != item.id()) co_return;
        self->setSegments(std::move(bundle));
    }(this, m_playback->library(), item, m_scope.token()));
}

// The fetch ends at some moment between position reports, or while paused, so the current position
// is applied at once instead of waiting for the next report.
void TvRemotePlayerControlsState::setSegments(MediaSegmentBundle bundle) {
    m_skip.setBundle(std::move(bundle));
    followSegments();
    syncUpNext();
    Q_EMIT changed();
}

// Does nothing until segments are loaded. Without a library the default skip settings apply.
void TvRemotePlayerControlsState::followSegments() {
    if (!m_playback || !m_skip.loaded()) return;
    // Credits never skip by themselves here: they bring the up-next card.
    const SkipSegmentSettings settings =
        m_playback->library() ? m_playback->library()->skipSettings() : SkipSegmentSettings();
    const PlayerSkipSegments::Step step = m_skip.at(Duration(m_playback->position()), settings, false);
    if (step.autoSkipTo) startTask(m_playback->transport().seekTo(*step.autoSkipTo));
}

// The target is fixed at the key press and handed over by value, because the active segment can
// change while the seek runs. Outside a segment there is no target and nothing happens.
void TvRemotePlayerControlsState::skipSegment() {
    const auto to = m_skip.skipTarget();
    if (!m_playback || !to) return;
    startTask([](TvRemotePlayerControlsState* self, QPointer<PlaybackProvider> playback,
                 std::chrono::milliseconds to, LivenessToken alive) -> QCoro::Task<> {
        if (playback) co_await playback->transport().seekTo(to);
        if (alive) self->showChrome();
    }(this, m_playback, *to, m_scope.token()));
}

bool TvRemotePlayerControlsState::phoneRemoteEntryAvailable() const {
    // The qualification is needed: inside the class the bare name finds this member, which takes
    // no arguments.
    return zelv::phoneRemoteEntryAvailable(UiEnvironment::instance().tvShell(),
                                           UiEnvironment::instance().desktopUi());
}

// Also lifts an earlier dismissal, which is why it belongs to a change of item only. It sends no
// signal; playbackMoved() does that at its end.
void TvRemotePlayerControlsState::resetUpNext() {
    m_upNextTimer->stop();
    m_upNextDismissed = false;
    m_upNextVisible = false;
    m_upNextSeconds = kUpNextSeconds;
}

void TvRemotePlayerControlsState::syncUpNext() {
    if (!m_playback) return;
    const TvVodUpNextFacts facts{.dismissed = m_upNextDismissed,
                                 .isEpisode = isEpisode(),
                                 .hasNextEpisode = hasNextEpisode(),
                                 .inCredits = m_skip.inCredits(),
                                 .position = m_playback->position(),
                                 .duration = m_playback->duration()};
    const bool show = tvVodShouldShowUpNext(facts);
    // Acts only on the change from hidden to shown. Position reports keep coming while the card is
    // up, and each would otherwise restart the countdown.
    if (show && !m_upNextVisible) {
        m_upNextVisible = true;
        // The card takes the place of quick access, and the bar stays with it: its hide timer is
        // stopped.
        m_quickAccess = false;
        m_chromeVisible = true;
        m_hideTimer->stop();
        startCountdown();
        Q_EMIT changed();
    } else if (!show && m_upNextVisible && !m_upNextDismissed) {
        // Reached, for example, when a seek leads back out of the credits. The card goes without
        // being marked as dismissed, so it may return later with a full countdown.
        m_upNextTimer->stop();
        m_upNextVisible = false;
        Q_EMIT changed();
    }
}

void TvRemotePlayerControlsState::startCountdown() {
    m_upNextTimer->stop();
    m_upNextSeconds = kUpNextSeconds;
    // A repeating timer, one tick per second; its handler stops it at the end of the count.
    m_upNextTimer->start(milliseconds(1000), true);
}

// The dismissed mark outlives the card and goes into the facts of each later sync, until another
// item resets it.
void TvRemotePlayerControlsState::dismissUpNext() {
    m_upNextTimer->stop();
    m_upNextDismissed = true;
    m_upNextVisible = false;
    Q_EMIT changed();
}

// Stops the countdown first, so that it cannot ask for the next episode a second time while this
// request is under way.
void TvRemotePlayerControlsState::playNow() {
    m_upNextTimer->stop();
    nextEpisode();
}

void TvRemotePlayerControlsState::startOverFromCard() {
    // Dismissed before the seek, so the countdown cannot open the next episode while playback
    // returns to the start.
    dismissUpNext();
    if (!m_playback) return;
    startTask([](QPointer<PlaybackProvider> p) -> QCoro::Task<> {
        if (!p) co_return;
        co_await p->transport().seekTo(milliseconds(0));
        // The provider may have gone during the seek, hence the second test. Toggling only when
        // paused makes this a resume; toggling a running playback would pause it.
        if (p && !p->playing()) co_await p->transport().togglePlayPause();
    }(m_playback));
}

void TvRemotePlayerControlsState::openPanel(const QString& panel) {
    // A quick Back after a close would be swallowed as that close's second path; once a panel
    // opens, the next Back is meant for it: taking the window ends it.
    if (m_dispatcher) m_dispatcher->gate().takeAbsorbLeave();
    m_hideTimer->stop();
    m_panel = panel;
    // Settings open at their root, whatever page was shown last time.
    m_settingsSubPage = false;
    m_chromeVisible = true;
    m_quickAccess = false;
    Q_EMIT changed();
}

// The panel name must be "none" before scheduleHide(), which refuses to arm the timer while a
// panel is open. The bar itself stays for one more hide delay.
void TvRemotePlayerControlsState::closePanel() {
    m_panel = QStringLiteral("none");
    m_settingsSubPage = false;
    Q_EMIT changed();
    scheduleHide();
}

// Takes off one layer per call. From a settings page, the first Back returns to the settings root,
// the second closes the panel, the third hides the bar if it is still there, and the next returns
// false to let the player be left.
bool TvRemotePlayerControlsState::consumeBack() {
    // The settings panel steps back from a page to its root first.
    if (m_panel == u"settings" && m_settingsSubPage) {
        m_settingsSubPage = false;
        Q_EMIT changed();
        return true;
    }
    switch (tvVodBackAction(m_panel != u"none", m_upNextVisible, m_quickAccess || m_chromeVisible)) {
    case TvVodBackAction::closePanel:
        closePanel();
        return true;
    case TvVodBackAction::dismissUpNext:
        dismissUpNext();
        return true;
    case TvVodBackAction::hideChrome:
        hideChrome();
        return true;
    case TvVodBackAction::leavePlayer:
        break;
    }
    return false;
}

bool TvRemotePlayerControlsState::key(int key, bool repeat) {
    if (isTvBackKey(key)) return repeat || backKey();
    // Unlike the simple set, a held key acts once here: holding Right does not go on seeking.
    if (repeat) return false;
    // An open panel or card gets the remaining keys, media keys included; only Back is handled
    // before this point.
    if (m_panel != u"none" || m_upNextVisible) return false;
    if (key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (tvVodSelectAction(m_quickAccess) == TvVodSelectAction::deferToActions) return false;
        openQuickAccess();
        return true;
    }
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // All four arrows stay with quick access here, since Up and Down have commands of their own
    // further down.
    if (m_quickAccess && arrow) return false;
    if (key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay || key == Qt::Key_MediaPause ||
        key == Qt::Key_Space) {
        togglePlay();
        return true;
    }
    // From here on a key brings the bar back even if no case below knows it and the result is
    // false.
    showChrome();
    if (key == Qt::Key_Right || key == Qt::Key_AudioForward || key == Qt::Key_Period) {
        seekBy(1);
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_AudioRewind || key == Qt::Key_Comma) {
        seekBy(-1);
        return true;
    }
    if (key == Qt::Key_MediaNext) {
        nextEpisode();
        return true;
    }
    if (key == Qt::Key_MediaPrevious || key == Qt::Key_Down) {
        previousEpisode();
        return true;
    }
    if (key == Qt::Key_Up) {
        // Up has two meanings: the episode list for an episode, the next item for other titles.
        if (isEpisode())
            openPanel(QStringLiteral("episodes"));
        else
            nextEpisode();
        return true;
    }
    if (key == Qt::Key_M || key == Qt::Key_Menu || key == Qt::Key_TopMenu) {
        openPanel(QStringLiteral("settings"));
        return true;
    }
    if (key == Qt::Key_E) {
        // Returns false for a film, so the key stays free for others, though the bar has already
        // been shown.
        if (!isEpisode()) return false;
        openPanel(QStringLiteral("episodes"));
        return true;
    }
    if (key == Qt::Key_R) {
        openPanel(QStringLiteral("related"));
        return true;
    }
    if (key == Qt::Key_P) {
        if (!phoneRemoteEntryAvailable()) return false;
        openPanel(QStringLiteral("search"));
        return true;
    }
    if (key == Qt::Key_S) {
        // During an advertisement the key belongs to it, so a segment of the title itself is not
        // skipped by mistake.
        if (m_playback && m_playback->inAdBreak()) {
            // An advertisement that cannot be skipped yet swallows the key.
            if (m_playback->vast().canSkipAd()) startTask(m_playback->vast().skipAd());
            return true;
        }
        if (!m_skip.active()) return false;
        skipSegment();
        return true;
    }
    return false;
}

} // namespace zelv
