#pragma once

// A frame scheduler for tests: records every yield with its kind, label and wait; yields
// resume on the next loop pass; frames, timers and idle work run only when the test says so.

#include "foundation/async/frame_scheduler.h"

#include <vector>

namespace zelv {

class RecordingFrameScheduler final : public FrameScheduler {
public:
    struct Yield {
        YieldKind kind = YieldKind::Slice;
        std::optional<QString> label{};
        std::chrono::milliseconds maxWait{0};
    };

    QCoro::Task<> yieldLoop(YieldRequest request) override;
    void callAfterNextFrame(std::function<void()> fn) override;
    void callAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;
    bool isBuildingFrame() const override { return m_building; }
    void callAtIdle(std::function<void()> fn) override;

    const std::vector<Yield>& yields() const { return m_yields; }
    int count(YieldKind kind) const;
    void clear() { m_yields.clear(); }

    int frameRequests() const { return m_frameRequests; }
    int pendingTimers() const { return int(m_timers.size()); }
    // Runs the callbacks waiting for the next frame.
    void presentFrame();
    // Fires every pending timer.
    void fireTimers();
    // Marks a frame as being built (true) until the test ends it; presentFrame ends it too.
    void beginFrame() { m_building = true; }
    int pendingIdle() const { return int(m_idle.size()); }
    // Runs the idle callbacks queued so far (those they queue wait for the next call).
    void runIdle();

    // Called at each yield, before it resumes (a test can move a fake clock here).
    std::function<void(const Yield&)> onYield{};

private:
    std::vector<Yield> m_yields;
    std::vector<std::function<void()>> m_frameCallbacks;
    std::vector<std::function<void()>> m_timers;
    std::vector<std::function<void()>> m_idle;
    int m_frameRequests = 0;
    bool m_building = false;
};

} // namespace zelv
