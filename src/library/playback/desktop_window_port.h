#pragma once

// What playback asks of the desktop window: cinema mode makes it full screen, and
// picture-in-picture shrinks it to the mini player. The application implements it over its
// root window; without one (tests, windowless tools) nothing happens.

#include <QCoro/QCoroTask>

namespace zelv {

class DesktopWindowPort {
public:
    virtual ~DesktopWindowPort() = default;
    // Enters the window's full screen (leaving the mini-player window first) or leaves it.
    virtual QCoro::Task<> setCinemaFullscreen(bool on) = 0;
    // A small always-on-top window of the video's aspect (16:9 when a side is not positive);
    // false when the window could not take that form.
    virtual QCoro::Task<bool> enterMiniPlayer(double aspectWidth, double aspectHeight) {
        Q_UNUSED(aspectWidth);
        Q_UNUSED(aspectHeight);
        co_return false;
    }
    // Back to the window's earlier form.
    virtual QCoro::Task<> exitMiniPlayer() { co_return; }
    virtual bool miniPlayerActive() const { return false; }
};

} // namespace zelv
