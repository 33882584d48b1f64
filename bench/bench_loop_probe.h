#pragma once

// How late the event loop gets while a bench's work runs: a probe timer on the loop, every 5 ms,
// notes the longest gap between its firings. The loop must stay within one frame (16 ms) while
// the work it awaits runs elsewhere; a slower probe (a 100 ms heartbeat) cannot see a stall
// shorter than its own period, so lateness is measured with the default one.
//
// On a shared machine much of a late firing is the loop waiting for a processor, which no code
// of ours can shorten. Each firing also reads the loop thread's run-queue wait from the kernel
// (/proc/thread-self/schedstat): the longest gap less those waits is what the loop's own work
// (or a wait it made) cost. Where the kernel keeps no such figure, both are the same. Every
// figure is printed beside the same probe over an idle loop in the same program, which shows
// what the machine adds by itself.

#include "bench_figures.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <type_traits>

namespace zelv::bench {

// One measurement: the longest gap between firings less the period, with and without the
// loop's waits for a processor, in ms, over spanMs of loop time.
struct Lateness {
    double worstMs = 0;
    double ownMs = 0;
    double spanMs = 0;
    int firings = 0;
    int periodMs = 5;
};

class LoopProbe {
public:
    static constexpr qint64 kPeriodMs = 5;
    static constexpr double kLimitMs = 16;

    // Runs from its construction; start() begins a fresh measurement.
    explicit LoopProbe(qint64 periodMs = kPeriodMs) : m_periodMs(std::max<qint64>(1, periodMs)) {
        m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
        start();
    }
    ~LoopProbe() {
        if (m_schedstat >= 0) ::close(m_schedstat);
    }
    LoopProbe(const LoopProbe&) = delete;
    LoopProbe& operator=(const LoopProbe&) = delete;

    void start() {
        m_figures = {};
        m_figures.periodMs = int(m_periodMs);
        m_lastNs = 0;
        m_clock.start();
        m_lastWaitNs = runQueueWaitNs();
        m_timer.start(int(m_periodMs));
    }
    // Ends the measurement; a firing still due counts as late by as much as it is overdue, so a
    // loop blocked until now is seen even though the timer never fired.
    void stop() {
        if (!m_timer.isActive()) return;
        m_timer.stop();
        note(false);
    }
    // The figures so far (final after stop()).
    Lateness lateness() const {
        Lateness out = m_figures;
        out.worstMs = std::max(0.0, out.worstMs);
        out.ownMs = std::max(0.0, out.ownMs);
        return out;
    }

private:
    void note(bool fired = true) {
        const qint64 nowNs = m_clock.nsecsElapsed();
        const qint64 waitNs = runQueueWaitNs();
        const double lateMs = double(nowNs - m_lastNs) / 1e6 - double(m_periodMs);
        const double waitedMs = double(waitNs - m_lastWaitNs) / 1e6;
        m_figures.worstMs = std::max(m_figures.worstMs, lateMs);
        m_figures.ownMs = std::max(m_figures.ownMs, lateMs - waitedMs);
        m_figures.spanMs = double(nowNs) / 1e6;
        m_figures.firings += fired;
        // ZELV_BENCH_STALLS=<ms> prints each own lateness past it, to find the work beside the log.
        if (static const double printPast =
                std::getenv("ZELV_BENCH_STALLS") ? std::atof(std::getenv("ZELV_BENCH_STALLS")) : 0;
            printPast > 0 && lateMs - waitedMs > printPast)
            std::printf("  stall %.1f ms ending at %.1f ms\n", lateMs - waitedMs, double(nowNs) / 1e6);
        m_lastNs = nowNs;
        m_lastWaitNs = waitNs;
    }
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

    qint64 m_periodMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_schedstat = -1;
    qint64 m_lastNs = 0;
    qint64 m_lastWaitNs = 0;
    Lateness m_figures;
};

// Several measurements of one kind of work.
struct LatenessRuns {
    Runs worst, own;
    double spanMs = 0; // the longest of them
    int periodMs = 5;

    void add(const Lateness& l) {
        periodMs = l.periodMs;
        worst.values.push_back(l.worstMs);
        own.values.push_back(l.ownMs);
        spanMs = std::max(spanMs, l.spanMs);
    }
    bool empty() const { return own.values.empty(); }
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

// Runs task on a loop of its own until it ends (a probe, if any, keeps firing meanwhile); what
// the task threw is thrown here.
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

// Runs the loop with nothing of its own to do for ms milliseconds (a probe, if any, fires).
inline void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The probe over an idle loop for about as long as spanMs (0.5 to 3 s; at least ten periods):
// what the machine adds by itself. Measured once per program and period, and again only for a
// longer span.
inline Lateness idleLateness(double spanMs, int periodMs = int(LoopProbe::kPeriodMs)) {
    static Lateness measured;
    static Lateness measuredOther;
    Lateness& kept = periodMs == int(LoopProbe::kPeriodMs) ? measured : measuredOther;
    const double wantMs = std::max(std::clamp(spanMs, 500.0, 3000.0), 10.0 * periodMs);
    if (kept.periodMs != periodMs || kept.spanMs + 1 < wantMs) {
        LoopProbe probe(periodMs);
        runLoopFor(int(wantMs));
        probe.stop();
        kept = probe.lateness();
    }
    return kept;
}

inline const char* verdict(double ownMs) {
    return ownMs <= LoopProbe::kLimitMs ? "met" : "MISSED";
}

// One measurement beside the idle loop and the limit.
inline void printLateness(const char* label, const Lateness& l) {
    const Lateness idle = idleLateness(l.spanMs, l.periodMs);
    std::printf("  loop lateness, %s: %.1f ms less processor waits (%.1f ms in all) over %.0f ms | idle loop "
                "%.1f ms (%.1f ms) | limit %.0f ms (%d ms probe): %s\n",
                label, l.ownMs, l.worstMs, l.spanMs, idle.ownMs, idle.worstMs, LoopProbe::kLimitMs,
                l.periodMs, verdict(l.ownMs));
}

// Several measurements: the worst of them less processor waits against the limit.
inline void printLateness(const char* label, const LatenessRuns& runs) {
    if (runs.empty()) return;
    const Lateness idle = idleLateness(runs.spanMs, runs.periodMs);
    std::printf("  loop lateness, %s (%zu runs): less processor waits min %.1f, median %.1f, max %.1f ms "
                "(in all, median %.1f ms) | idle loop %.1f ms (%.1f ms) | limit %.0f ms (%d ms probe): %s\n",
                label, runs.own.values.size(), runs.own.min(), runs.own.median(), runs.own.max(),
                runs.worst.median(), idle.ownMs, idle.worstMs, LoopProbe::kLimitMs, runs.periodMs,
                verdict(runs.own.max()));
}

} // namespace zelv::bench
