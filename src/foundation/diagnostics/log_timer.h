#pragma once

// The logger's timers (the 2-second flush, the 5-second hitch summary) behind a small
// interface, so that tests drive them by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace zelv {

class LogTimer {
public:
    virtual ~LogTimer() = default;
    // Starts the timer, restarting it when it runs.
    virtual void start(std::chrono::milliseconds interval, bool repeating) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes a timer that calls onTimeout on the creating thread's event loop.
using LogTimerFactory = std::function<std::unique_ptr<LogTimer>(std::function<void()> onTimeout)>;

// Timers of the Qt event loop.
LogTimerFactory qtLogTimerFactory();

} // namespace zelv
