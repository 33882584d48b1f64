/*
 * Keeps one process-wide pointer to the scheduler in use, and falls back to a windowless one that
 * turns requests into posted events and timers on the calling thread's loop.
 */
#include "foundation/async/frame_scheduler.h"

#include "foundation/async/loop_post.h"

#include <QTimer>

namespace zelv {

namespace {
// Not owned: a scheduler must stay alive until it is replaced here, or current() would return a
// dangling reference.
FrameScheduler* g_installed = nullptr;

FrameScheduler& windowless() {
    static WindowlessFrameScheduler s;
    return s;
}
} // namespace

FrameScheduler& FrameScheduler::current() {
    return g_installed ? *g_installed : windowless();
}

void FrameScheduler::install(FrameScheduler* scheduler) {
    g_installed = scheduler;
}

QCoro::Task<> WindowlessFrameScheduler::yieldLoop(YieldRequest /*request*/) {
    // After the timers due: sliced work must not hold a due timer for one more slice.
    co_await nextLoopPassAfterTimers();
}

void WindowlessFrameScheduler::callAfterNextFrame(std::function<void()> fn) {
    postToCurrentLoop(std::move(fn));
}

void WindowlessFrameScheduler::callAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
    // No context object is tied to the timer, so whatever fn captures must outlive the delay.
    QTimer::singleShot(delay, Qt::PreciseTimer, std::move(fn));
}

void WindowlessFrameScheduler::callAtIdle(std::function<void()> fn) {
    postToCurrentLoopAtLowPriority(std::move(fn));
}

ScopedFrameScheduler::ScopedFrameScheduler(FrameScheduler& scheduler) : m_previous(g_installed) {
    FrameScheduler::install(&scheduler);
}

ScopedFrameScheduler::~ScopedFrameScheduler() {
    // Nested scopes must end in reverse order; a null m_previous brings back the windowless
    // scheduler.
    FrameScheduler::install(m_previous);
}

} // namespace zelv
