#pragma once

// A periodic timer behind an interface, so the watchdog's heartbeat and the trigger poll can be
// driven by hand in tests instead of by real time.

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace zelv {

class PeriodicTicker {
public:
    virtual ~PeriodicTicker() = default;
    // (Re)starts the ticks; onTick runs on the loop every period.
    virtual void start(std::chrono::milliseconds period, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using TickerFactory = std::function<std::unique_ptr<PeriodicTicker>()>;

// A precise QTimer on the creating thread's loop.
class QtPeriodicTicker final : public PeriodicTicker {
public:
    QtPeriodicTicker();
    ~QtPeriodicTicker() override;
    void start(std::chrono::milliseconds period, std::function<void()> onTick) override;
    void stop() override;
    bool isActive() const override;

    static TickerFactory factory();

private:
    std::unique_ptr<QTimer> m_timer;
};

// Ticks only when tick() is called.
class ManualTicker final : public PeriodicTicker {
public:
    void start(std::chrono::milliseconds period, std::function<void()> onTick) override {
        m_period = period;
        m_onTick = std::move(onTick);
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    void tick() {
        if (m_active && m_onTick) m_onTick();
    }
    std::chrono::milliseconds period() const { return m_period; }

private:
    std::function<void()> m_onTick;
    std::chrono::milliseconds m_period{0};
    bool m_active = false;
};

} // namespace zelv
