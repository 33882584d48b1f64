/*
 * Drives the tick callback from one QTimer that lives as long as the ticker and is rewired on
 * every start.
 */
#include "foundation/diagnostics/periodic_ticker.h"

#include <QTimer>

namespace zelv {

QtPeriodicTicker::QtPeriodicTicker() : m_timer(std::make_unique<QTimer>()) {
    m_timer->setTimerType(Qt::PreciseTimer);
}

QtPeriodicTicker::~QtPeriodicTicker() = default;

void QtPeriodicTicker::start(std::chrono::milliseconds period, std::function<void()> onTick) {
    m_timer->stop();
    // Without this, a second start would leave the earlier callback connected and both would run
    // on each timeout.
    m_timer->disconnect();
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(onTick));
    m_timer->start(period);
}

void QtPeriodicTicker::stop() {
    m_timer->stop();
}

bool QtPeriodicTicker::isActive() const {
    return m_timer->isActive();
}

TickerFactory QtPeriodicTicker::factory() {
    return [] { return std::unique_ptr<PeriodicTicker>(new QtPeriodicTicker()); };
}

} // namespace zelv
