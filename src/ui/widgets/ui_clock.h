#pragma once

// The clock of every timed interaction rule (key holds, consumed windows, the back gate, message
// display times): monotonic readings and single-shot timers over one TimerSource, so tests move
// time by hand and a wall clock stepped back never stalls a rule.

#include "foundation/async/timer_source.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class UiClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The process-wide clock, on the system timer source until told otherwise.
    static UiClock& instance();
    static UiClock* create(QQmlEngine*, QJSEngine*);

    // Tests put a FakeTimerSource here; nullptr goes back to the system source.
    void useTimerSource(TimerSource* source);
    TimerSource& timerSource() const { return *m_source; }

    // Monotonic milliseconds.
    Q_INVOKABLE double nowMs() const;
    int64_t nowMillis() const;
    // A stopped single-shot timer on the clock's source.
    std::unique_ptr<LoopTimer> newTimer(std::function<void()> onTimeout) const;

Q_SIGNALS:
    // The source changed: holders of timers make new ones.
    void sourceChanged();

private:
    UiClock() = default;
    TimerSource* m_source = &TimerSource::system();
};

} // namespace zelv
