#pragma once

// A 10 ms timer on the loop that notes how late it ever fired: the loop must stay within one
// frame (16 ms) while the work it awaits runs elsewhere.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace zelv::bench {

class Heartbeat {
public:
    static constexpr qint64 kBeatMs = 10;
    static constexpr qint64 kLimitMs = 16;

    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worstLateMs = std::max(m_worstLateMs, now - m_last - kBeatMs);
            m_last = now;
        });
        m_clock.start();
        m_timer.start(int(kBeatMs));
    }
    qint64 worstLateMs() const { return m_worstLateMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worstLateMs = 0;
};

} // namespace zelv::bench
