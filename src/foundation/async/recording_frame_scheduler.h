#pragma once

// A frame scheduler for tests: records every yield with its kind, label and wait; yields
// resume on the next loop pass; frames and timers fire only when the test says so.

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

    const std::vector<Yield>& yields() const { return m_yields; }
    int count(YieldKind kind) const;
    void clear() { m_yields.clear(); }

    int frameRequests() const { return m_frameRequests; }
    int pendingTimers() const { return int(m_timers.size()); }
    // Runs the callbacks waiting for the next frame.
    void presentFrame();
    // Fires every pending timer.
    void fireTimers();

    // Called at each yield, before it resumes (a test can move a fake clock here).
    std::function<void(const Yield&)> onYield{};

private:
    std::vector<Yield> m_yields;
    std::vector<std::function<void()>> m_frameCallbacks;
    std::vector<std::function<void()>> m_timers;
    int m_frameRequests = 0;
};

} // namespace zelv
