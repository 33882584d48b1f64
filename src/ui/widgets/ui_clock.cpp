/*
 * Gives C++ and QML one shared clock whose readings and timers come from the same replaceable
 * source.
 */
#include "ui/widgets/ui_clock.h"

#include <QJSEngine>

namespace zelv {

UiClock& UiClock::instance() {
    static UiClock* clock = new UiClock(); // lives as long as the process; QML never owns it
    return *clock;
}

UiClock* UiClock::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void UiClock::useTimerSource(TimerSource* source) {
    // The source is switched before the signal, so timers made in response already run on the new
    // one.
    m_source = source ? source : &TimerSource::system();
    Q_EMIT sourceChanged();
}

double UiClock::nowMs() const {
    return double(nowMillis());
}

int64_t UiClock::nowMillis() const {
    // Integer division drops the fraction: 1999 µs reads as 1 ms.
    return m_source->clock().monotonicMicros() / 1000;
}

std::unique_ptr<LoopTimer> UiClock::newTimer(std::function<void()> onTimeout) const {
    return m_source->newTimer(std::move(onTimeout));
}

} // namespace zelv
