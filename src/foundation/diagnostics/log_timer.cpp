/*
 * Backs the logger's timers with a QTimer: the callback is connected once in the constructor, and
 * start and stop then just drive that one timer.
 */
#include "foundation/diagnostics/log_timer.h"

#include <QTimer>

namespace zelv {

namespace {

class QtLogTimer final : public LogTimer {
public:
    explicit QtLogTimer(std::function<void()> onTimeout) {
        m_timer.setTimerType(Qt::CoarseTimer);
        m_timer.callOnTimeout([fn = std::move(onTimeout)] { fn(); });
    }
    void start(std::chrono::milliseconds interval, bool repeating) override {
        // The mode is set before start, so a timer restarted from repeating to single-shot fires
        // one more time and then reports itself inactive.
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

LogTimerFactory qtLogTimerFactory() {
    return [](std::function<void()> onTimeout) -> std::unique_ptr<LogTimer> {
        return std::make_unique<QtLogTimer>(std::move(onTimeout));
    };
}

} // namespace zelv
