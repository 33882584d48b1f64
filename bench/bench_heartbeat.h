#pragma once

// A timer on the loop (10 ms unless told) that notes how late it ever fired: the loop must
// stay within one frame (16 ms) while the work it awaits runs elsewhere. It runs from its
// construction; start() begins a fresh measurement on a heartbeat kept for the next one.
//
// On a shared machine much of a late beat is the loop waiting for a processor, which no code
// of ours can shorten. Each beat also reads the loop thread's run-queue wait from the kernel
// (/proc/thread-self/schedstat): the worst lateness less those waits is what the loop's own
// work (or a wait it made) cost. Where the kernel keeps no such figure, both are the same.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <type_traits>

namespace zelv::bench {

class Heartbeat {
public:
    static constexpr qint64 kBeatMs = 10;
    static constexpr qint64 kLimitMs = 16;

    explicit Heartbeat(qint64 beatMs = kBeatMs) : m_beatMs(beatMs) {
        m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 nowNs = m_clock.nsecsElapsed();
            const qint64 waitNs = runQueueWaitNs();
            const qint64 lateNs = nowNs - m_lastNs - m_beatMs * 1000000;
            m_worstLateMs = std::max(m_worstLateMs, lateNs / 1000000);
            m_worstOwnLateMs = std::max(m_worstOwnLateMs, (lateNs - (waitNs - m_lastWaitNs)) / 1000000);
            m_worstLateNs = std::max(m_worstLateNs, lateNs);
            m_lastNs = nowNs;
            m_lastWaitNs = waitNs;
            ++m_beats;
        });
        start();
    }
    ~Heartbeat() {
        if (m_schedstat >= 0) ::close(m_schedstat);
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    void start() {
        m_lastNs = 0;
        m_worstLateMs = 0;
        m_worstOwnLateMs = 0;
        m_worstLateNs = 0;
        m_beats = 0;
        m_clock.start();
        m_lastWaitNs = runQueueWaitNs();
        m_timer.start(int(m_beatMs));
    }
    void stop() { m_timer.stop(); }
    qint64 worstLateMs() const { return m_worstLateMs; }
    // The worst lateness less the time the loop spent waiting for a processor.
    qint64 worstOwnLateMs() const { return std::max<qint64>(0, m_worstOwnLateMs); }
    // The same to a fraction of a millisecond.
    double worstLateMsFine() const { return double(m_worstLateNs) / 1e6; }
    int beats() const { return m_beats; }

private:
    // The second figure of schedstat: nanoseconds this thread waited on a run queue.
    qint64 runQueueWaitNs() const {
        if (m_schedstat < 0) return 0;
        char text[128];
        const ssize_t n = ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (n <= 0) return 0;
        text[n] = 0;
        char* end = nullptr;
        std::strtoll(text, &end, 10);
        return std::strtoll(end, nullptr, 10);
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_beatMs;
    int m_schedstat = -1;
    qint64 m_lastNs = 0;
    qint64 m_lastWaitNs = 0;
    qint64 m_worstLateMs = 0;
    qint64 m_worstOwnLateMs = 0;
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

// Runs the loop with nothing of its own to do for ms milliseconds (a heartbeat, if any, beats).
inline void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The worst lateness (ms, to a fraction) of a heartbeat of beatMs over an idle loop for ms
// milliseconds: what the machine adds by itself.
inline double idleWorstLateMs(int ms, qint64 beatMs = Heartbeat::kBeatMs) {
    Heartbeat heartbeat(beatMs);
    runLoopFor(ms);
    return heartbeat.worstLateMsFine();
}

} // namespace zelv::bench
