#pragma once

// A timer on the loop (10 ms unless told) that notes how late it ever fired: the loop must
// stay within one frame (16 ms) while the work it awaits runs elsewhere. It runs from its
// construction; start() begins a fresh measurement on a heartbeat kept for the next one.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <type_traits>

namespace zelv::bench {

class Heartbeat {
public:
    static constexpr qint64 kBeatMs = 10;
    static constexpr qint64 kLimitMs = 16;

    explicit Heartbeat(qint64 beatMs = kBeatMs) : m_beatMs(beatMs) {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worstLateMs = std::max(m_worstLateMs, now - m_last - m_beatMs);
            m_last = now;
            const qint64 nowNs = m_clock.nsecsElapsed();
            m_worstLateNs = std::max(m_worstLateNs, nowNs - m_lastNs - m_beatMs * 1'000'000);
            m_lastNs = nowNs;
            ++m_beats;
        });
        start();
    }
    void start() {
        m_last = 0;
        m_worstLateMs = 0;
        m_lastNs = 0;
        m_worstLateNs = 0;
        m_beats = 0;
        m_clock.start();
        m_timer.start(int(m_beatMs));
    }
    void stop() { m_timer.stop(); }
    qint64 worstLateMs() const { return m_worstLateMs; }
    // The same to a fraction of a millisecond.
    double worstLateMsFine() const { return double(m_worstLateNs) / 1e6; }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_beatMs;
    qint64 m_last = 0;
    qint64 m_worstLateMs = 0;
    qint64 m_lastNs = 0;
    qint64 m_worstLateNs = 0;
    int m_beats = 0;
};

namespace detail {
template <typename T, typename Out>
QCoro::Task<> driveOnLoop(QCoro::Task<T> task, Out* out, bool* done, QEventLoop* loop,
                          std::exception_ptr* error) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            *out = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

// Runs task on a loop of its own until it ends (the heartbeat, if any, keeps beating meanwhile);
// what the task threw is thrown here.
template <typename T> T runOnLoop(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        int none = 0;
        detail::driveOnLoop(std::move(task), &none, &done, &loop, &error);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        T out{};
        detail::driveOnLoop(std::move(task), &out, &done, &loop, &error);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        return out;
    }
}

} // namespace zelv::bench
