/*
 * Both waits suspend the caller on one awaiter, which resumes it from a precise single-shot Qt
 * timer, or from a posted call when the time is zero or negative.
 */
#include "foundation/async/timers.h"

#include "foundation/async/loop_post.h"

#include <QTimer>

#include <coroutine>

namespace zelv {

namespace {
struct TimerAwaiter {
    std::chrono::milliseconds ms;
    // Not ready even for a zero wait, so the caller always suspends.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        if (ms.count() <= 0) {
            postToCurrentLoop([h] { h.resume(); });
            return;
        }
        QTimer::singleShot(ms, Qt::PreciseTimer, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<> delay(std::chrono::milliseconds ms) {
    TimerAwaiter awaiter{ms};
    co_await awaiter;
}

QCoro::Task<> nextLoopPass() {
    TimerAwaiter awaiter{std::chrono::milliseconds(0)};
    co_await awaiter;
}

} // namespace zelv
