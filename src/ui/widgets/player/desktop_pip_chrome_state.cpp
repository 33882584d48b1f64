/*
 * Decides when the mini window's controls show and turns clicks and keys into playback actions.
 * Pointer events and changes of the playing flag lead to armHide(), the one place that starts the
 * hide timer. A second timer holds back a single click until it can no longer become a double
 * click. Playback actions run as tasks in m_scope, with failures going to the log.
 */
#include "ui/widgets/player/desktop_pip_chrome_state.h"

#include "foundation/diagnostics/zelv_log.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "ui/widgets/ui_clock.h"

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// Rethrowing is how the text is read out of an exception_ptr. A null pointer logs nothing, and
// neither does an exception not derived from std::exception.
void logFailure(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ZelvLog::w(u"player"_s, u"mini window action failed"_s, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

} // namespace

DesktopPipChromeState::DesktopPipChromeState(QObject* parent) : QObject(parent) {
    m_hideTimer = UiClock::instance().newTimer([this] {
        if (!m_visible) return;
        m_visible = false;
        Q_EMIT changed();
    });
    m_clickTimer = UiClock::instance().newTimer([this] {
        // No second click came: a single click.
        reveal();
        togglePlay();
    });
}

DesktopPipChromeState::~DesktopPipChromeState() {
    m_hideTimer->stop();
    m_clickTimer->stop();
    m_scope.dispose();
}

void DesktopPipChromeState::setPlayback(PlaybackProvider* playback) {
    if (playback == m_playback) return;
    disconnect(m_connection);
    m_playback = playback;
    // Taken from the new session, so its first sessionChanged is compared with its own state and
    // not the previous session's.
    m_lastPlaying = this->playing();
    if (playback)
        m_connection = connect(playback, &PlaybackProvider::sessionChanged, this, [this] {
            // Only the playing flag matters here.
            if (this->playing() == m_lastPlaying) return;
            m_lastPlaying = this->playing();
            armHide();
            Q_EMIT changed();
        });
    Q_EMIT playbackChanged();
    Q_EMIT changed();
}

bool DesktopPipChromeState::playing() const {
    return m_playback && m_playback->playing();
}

void DesktopPipChromeState::reveal() {
    if (!m_visible) {
        m_visible = true;
        Q_EMIT changed();
    }
    armHide();
}

// Stopping first restarts the full delay on each call. While paused or hovered no timer runs, so
// visible controls stay.
void DesktopPipChromeState::armHide() {
    m_hideTimer->stop();
    if (!m_hovering && playing()) m_hideTimer->start(kHideDelay, false);
}

void DesktopPipChromeState::pointerEntered() {
    m_hovering = true;
    m_hideTimer->stop();
    // m_hovering must already be true here, since reveal() ends in armHide(), which would
    // otherwise start the hide timer under the pointer.
    reveal();
    Q_EMIT changed();
}

void DesktopPipChromeState::pointerMoved() {
    reveal();
}

void DesktopPipChromeState::pointerLeft() {
    m_hovering = false;
    armHide();
    Q_EMIT changed();
}

void DesktopPipChromeState::click() {
    // Clicks at 0 and 300 ms restore the player without toggling playback; at 0 and 500 ms each
    // one counts as a single click.
    if (m_clickTimer->isActive()) {
        m_clickTimer->stop();
        restore();
        return;
    }
    m_clickTimer->start(kDoubleClick, false);
}

bool DesktopPipChromeState::handleKey(int key) {
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_P:
    case Qt::Key_F11:
        restore();
        return true;
    case Qt::Key_Space:
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        togglePlay();
        return true;
    default:
        return false;
    }
}

void DesktopPipChromeState::togglePlay() {
    if (m_playback) m_scope.start(m_playback->transport().togglePlayPause(), logFailure);
}

void DesktopPipChromeState::restore() {
    if (m_playback) m_scope.start(m_playback->expand(), logFailure);
}

void DesktopPipChromeState::close() {
    Q_EMIT closeRequested();
}

} // namespace zelv
