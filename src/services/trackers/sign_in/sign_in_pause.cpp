/*
 * Waits on the given timers in steps of 250 ms, asking the cancel callback before each step and
 * once after the last.
 */
#include "services/trackers/sign_in/sign_in_pause.h"

#include <algorithm>
#include <chrono>

namespace zelv {

QCoro::Task<bool> signInPause(TimerSource& timers, int64_t seconds, std::function<bool()> isCancelled) {
    using std::chrono::milliseconds;
    constexpr milliseconds kStep{250};
    // An empty callback means no cancel.
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    // 1 second gives four steps; zero or less skips the loop.
    milliseconds left = std::chrono::duration_cast<milliseconds>(std::chrono::seconds(seconds));
    while (left > milliseconds(0)) {
        if (cancelled()) co_return true;
        const milliseconds step = std::min(left, kStep);
        co_await timers.sleep(step);
        left -= step;
    }
    co_return cancelled();
}

} // namespace zelv
