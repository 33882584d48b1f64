#pragma once

// The desktop window as playback drives it: cinema mode's full screen. Lives for the process;
// the interface hands it the root window once that has loaded, and before that it changes
// nothing. Playback does not call it in the television layout.

#include "library/playback/desktop_window_port.h"

#include <QPointer>
#include <QWindow>

namespace zelv {

class DesktopWindowService final : public DesktopWindowPort {
public:
    explicit DesktopWindowService(QWindow* window = nullptr) : m_window(window) {}

    void setWindow(QWindow* window) { m_window = window; }
    QWindow* window() const { return m_window; }

    QCoro::Task<> setCinemaFullscreen(bool on) override;

private:
    QPointer<QWindow> m_window;
    // Whether full screen was left for a maximised window, to return to it.
    bool m_wasMaximized = false;
};

} // namespace zelv
