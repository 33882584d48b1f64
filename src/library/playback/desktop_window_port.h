#pragma once

// What playback asks of the desktop window: cinema mode makes it full screen. The application
// implements it over its root window; without one (tests, windowless tools) nothing happens.

#include <QCoro/QCoroTask>

namespace zelv {

class DesktopWindowPort {
public:
    virtual ~DesktopWindowPort() = default;
    // Enters the window's full screen (leaving the mini-player window first) or leaves it.
    virtual QCoro::Task<> setCinemaFullscreen(bool on) = 0;
};

} // namespace zelv
