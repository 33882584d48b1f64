/*
 * Moves one window between its normal form, cinema full screen and the mini player.
 * enterMiniPlayer records the window's states, size and position before reshaping it;
 * exitMiniPlayer reads them back and then clears them. Full screen ends a running mini player
 * first and keeps its own flag for the way back to a maximized window. While the mini player is
 * on, resize events pass through eventFilter to snapToAspect, which corrects the height.
 */
#include "app/desktop/desktop_window_service.h"

#include "base/log_hook.h"
#include "foundation/diagnostics/zelv_log.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zelv {

DesktopWindowService::DesktopWindowService(QWindow* window) {
    setWindow(window);
}

DesktopWindowService::~DesktopWindowService() = default;

void DesktopWindowService::setWindow(QWindow* window) {
    // m_window is a QPointer, so a window destroyed in the meantime reads as null here and is
    // skipped.
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) m_window->installEventFilter(this);
}

QSizeF DesktopWindowService::miniPlayerSize(double aspectWidth, double aspectHeight) {
    const double aspect = aspectWidth > 0 && aspectHeight > 0 ? aspectWidth / aspectHeight : 16.0 / 9.0;
    // 4:3 gives 400 × 300; 9:16 would need a height of 711 and is held at 320.
    return {double(kMiniWidth), std::clamp(kMiniWidth / aspect, 135.0, 320.0)};
}

QCoro::Task<> DesktopWindowService::setCinemaFullscreen(bool on) {
    if (!m_window) co_return;
    // Leaving the mini player first puts the earlier form back, so the states read below belong to
    // that window and not to the small one.
    if (on && m_miniPlayer) co_await exitMiniPlayer();
    // Checked again because the window can be destroyed while the coroutine waits.
    if (!m_window) co_return;
    try {
        const Qt::WindowStates states = m_window->windowStates();
        if (on) {
            // Returning here keeps m_wasMaximized from the first entry; a repeated call would
            // overwrite it with the state of the full-screen window.
            if (states & Qt::WindowFullScreen) co_return;
            m_wasMaximized = bool(states & Qt::WindowMaximized);
            m_window->showFullScreen();
            ZelvLog::noteDesktopEvent(u"fullscreen");
        } else {
            if (!(states & Qt::WindowFullScreen)) co_return;
            if (m_wasMaximized)
                m_window->showMaximized();
            else
                m_window->showNormal();
            m_wasMaximized = false;
            ZelvLog::noteDesktopEvent(u"windowed");
        }
    } catch (const std::exception& e) {
        logD(u"desktop", u"Desktop fullscreen failed: " + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> DesktopWindowService::enterMiniPlayer(double aspectWidth, double aspectHeight) {
    if (!m_window) co_return false;
    try {
        const Qt::WindowStates states = m_window->windowStates();
        m_miniWasFullScreen = bool(states & Qt::WindowFullScreen);
        m_miniWasMaximized = bool(states & Qt::WindowMaximized);
        if (m_miniWasFullScreen || m_miniWasMaximized) m_window->showNormal();
        m_savedSize = m_window->size();
        m_savedPosition = m_window->position();

        const QSizeF size = miniPlayerSize(aspectWidth, aspectHeight);
        // Taken from the clamped size, not from the video: 9:16 opens at 400 × 320, so 1.25 is
        // kept. With the raw ratio the first resize would snap the height to 711.
        m_aspect = size.width() / size.height();
        m_window->setFlags(m_window->flags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
        // Lowered before the resize, since the 960 × 600 minimum that exitMiniPlayer sets is
        // larger than the mini player.
        m_window->setMinimumSize(kMiniMinimum);
        m_window->resize(size.toSize());
        if (!m_window->isVisible()) m_window->show();
        // Parked at the bottom right of the screen it is on.
        if (QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // QRect::right() is left + width - 1, hence the + 1. In an area of 1920 × 1040 at 0,0
            // a 400 × 225 window lands at 1496,791.
            m_window->setPosition(area.right() + 1 - m_window->width() - kParkMargin,
                                  area.bottom() + 1 - m_window->height() - kParkMargin);
        } else {
            logD(u"desktop", QStringLiteral("Desktop mini-player position failed: no screen"));
        }
        m_miniPlayer = true;
        ZelvLog::noteDesktopEvent(u"mini-player");
        co_return true;
    } catch (const std::exception& e) {
        logD(u"desktop", u"Desktop mini-player failed: " + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<> DesktopWindowService::exitMiniPlayer() {
    if (!m_window || !m_miniPlayer) co_return;
    try {
        // Cleared before the window changes, so that resizes caused by the restore are not snapped
        // to the mini player's aspect.
        m_miniPlayer = false;
        m_window->setFlags(m_window->flags() & ~(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint));
        m_window->setMinimumSize(kNormalMinimum);
        if (m_miniWasFullScreen) {
            m_window->showFullScreen();
        } else if (m_miniWasMaximized) {
            m_window->showMaximized();
        } else {
            m_window->show();
            if (m_savedSize) m_window->resize(*m_savedSize);
            if (m_savedPosition) m_window->setPosition(*m_savedPosition);
        }
    } catch (const std::exception& e) {
        logD(u"desktop", u"Desktop mini-player restore failed: " + QString::fromUtf8(e.what()));
    }
    m_miniPlayer = false;
    m_miniWasMaximized = false;
    m_miniWasFullScreen = false;
    m_savedSize.reset();
    m_savedPosition.reset();
}

bool DesktopWindowService::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize && m_miniPlayer) snapToAspect();
    return QObject::eventFilter(watched, event);
}

void DesktopWindowService::snapToAspect() {
    // The resize below can deliver its own Resize event before it returns, which would enter this
    // method again.
    if (m_snapping) return;
    const int height = int(std::lround(m_window->width() / m_aspect));
    if (std::abs(height - m_window->height()) <= 1) return;
    m_snapping = true;
    // With an aspect of 2.33 a width of 240 computes a height of 103, which is raised to 135.
    m_window->resize(m_window->width(), std::max(height, kMiniMinimum.height()));
    m_snapping = false;
}

} // namespace zelv
