#pragma once

// The one facade that every cooperative yield awaits. With a window, a yield resumes after the
// next presented frame or at the latest after its wait; without one (sync worker, tools,
// tests), on the next pass of the event loop. The waits are maxima, never pauses.
// Loop only.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelv {

enum class YieldKind {
    Pump,      // pumpUi: the loop serves input and a frame (at most 16 ms)
    Slice,     // a budgeted yield after a spent slice (at most 1 ms)
    ChunkWait, // between the chunks of a worker exchange, after a compute (at most 1 ms)
};

struct YieldRequest {
    YieldKind kind = YieldKind::Slice;
    std::optional<QString> label{};
    std::chrono::milliseconds maxWait{1};
};

class FrameScheduler {
public:
    virtual ~FrameScheduler() = default;

    // Gives the loop back and resumes as described above.
    virtual QCoro::Task<> yieldLoop(YieldRequest request) = 0;
    // Runs fn once after the next drawn frame, and asks for a frame.
    virtual void callAfterNextFrame(std::function<void()> fn) = 0;
    // Runs fn once after the given time.
    virtual void callAfter(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    // True while a frame is being built (layout, paint): listeners must not run then.
    virtual bool isBuildingFrame() const { return false; }
    // Runs fn once when the loop has nothing more urgent to do (after input, timers, frames).
    virtual void callAtIdle(std::function<void()> fn) = 0;

    // The scheduler of this process; the windowless one unless another was installed.
    static FrameScheduler& current();
    // Installs a scheduler (nullptr: back to the windowless one); the caller keeps ownership.
    static void install(FrameScheduler* scheduler);
};

// No frames: every yield and every post-frame callback runs on the next pass of the loop (a
// yield after the timers due by then); no frame is ever being built; idle work is a
// low-priority posted event.
class WindowlessFrameScheduler final : public FrameScheduler {
public:
    QCoro::Task<> yieldLoop(YieldRequest request) override;
    void callAfterNextFrame(std::function<void()> fn) override;
    void callAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void callAtIdle(std::function<void()> fn) override;
};

// Installs a scheduler for the lifetime of the scope and restores the previous one.
class ScopedFrameScheduler {
public:
    explicit ScopedFrameScheduler(FrameScheduler& scheduler);
    ~ScopedFrameScheduler();
    ScopedFrameScheduler(const ScopedFrameScheduler&) = delete;
    ScopedFrameScheduler& operator=(const ScopedFrameScheduler&) = delete;

private:
    FrameScheduler* m_previous;
};

} // namespace zelv
