#include "app/desktop/desktop_window_service.h"

#include "base/log_hook.h"
#include "foundation/diagnostics/zelv_log.h"

#include <exception>

namespace zelv {

QCoro::Task<> DesktopWindowService::setCinemaFullscreen(bool on) {
    if (!m_window) co_return;
    try {
        const Qt::WindowStates states = m_window->windowStates();
        if (on) {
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

} // namespace zelv
