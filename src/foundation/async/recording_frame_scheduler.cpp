/*
 * Callbacks are stored in separate lists for frames, timers and idle work, and run only from
 * presentFrame(), fireTimers() and runIdle(). A yield is the exception: it is recorded, reported
 * to onYield and then resumed by the real event loop, so a test needs a running loop for it.
 */
#include "foundation/async/recording_frame_scheduler.h"

#include "foundation/async/loop_post.h"

#include <algorithm>

namespace zelv {

QCoro::Task<> RecordingFrameScheduler::yieldLoop(YieldRequest request) {
    m_yields.push_back(Yield{request.kind, request.label, request.maxWait});
    // The callback gets a reference into m_yields, which a later yield may reallocate, so it must
    // copy what it wants to keep.
    if (onYield) onYield(m_yields.back());
    co_await nextLoopPass();
}

void RecordingFrameScheduler::callAfterNextFrame(std::function<void()> fn) {
    m_frameCallbacks.push_back(std::move(fn));
    // A running total: presenting a frame does not lower it, nor does clear().
    ++m_frameRequests;
}

void RecordingFrameScheduler::callAfter(std::chrono::milliseconds /*delay*/, std::function<void()> fn) {
    m_timers.push_back(std::move(fn));
}

int RecordingFrameScheduler::count(YieldKind kind) const {
    return int(
        std::count_if(m_yields.begin(), m_yields.end(), [kind](const Yield& y) { return y.kind == kind; }));
}

void RecordingFrameScheduler::callAtIdle(std::function<void()> fn) {
    m_idle.push_back(std::move(fn));
}

void RecordingFrameScheduler::runIdle() {
    auto idle = std::move(m_idle);
    m_idle.clear();
    for (auto& fn : idle)
        fn();
}

void RecordingFrameScheduler::presentFrame() {
    // The frame is drawn: its post-frame callbacks run outside the build phase.
    m_building = false;
    auto callbacks = std::move(m_frameCallbacks);
    m_frameCallbacks.clear();
    for (auto& fn : callbacks)
        fn();
}

void RecordingFrameScheduler::fireTimers() {
    // The delay is not kept, so timers fire in the order they were added; one added by a callback
    // waits for the next call.
    auto timers = std::move(m_timers);
    m_timers.clear();
    for (auto& fn : timers)
        fn();
}

} // namespace zelv
