#pragma once

// The frame-timing hook: every frame of the root window is measured from the start of its
// scene synchronisation to the swap of its buffers; a frame over the threshold (40 ms, 16 ms in
// verbose hitch mode) is counted for the hitch summary and, at most once a second (400 ms in
// verbose mode), written under "jank" with its build and raster parts, the route and the
// stall phase.

#include "base/date_time.h"
#include "base/log_hook.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QQuickWindow;

namespace zelv {

// One frame, in microseconds: total from synchronisation start to swap, build (the scene
// synchronisation) and raster (rendering to the swap).
struct FrameTiming {
    int64_t totalUs = 0;
    int64_t buildUs = 0;
    int64_t rasterUs = 0;
};

struct JankReporterHooks {
    std::function<bool()> verboseHitch{};
    std::function<void(int64_t frameMs)> noteJank{};
    std::function<void(LogLevel, const QString&)> log{};
    std::function<QString()> currentRoute{}; // empty or "-" when unknown
    std::function<QString()> stallPhase{};   // "-" when none
};

class JankReporter {
public:
    // Unset hooks take ZelvLog, the watchdog's phase and the wall clock.
    explicit JankReporter(JankReporterHooks hooks = {}, const Clock* clock = nullptr);

    // One batch of frames: only the longest one counts.
    void report(const std::vector<FrameTiming>& batch);

private:
    JankReporterHooks m_hooks;
    const Clock* m_clock;
    int64_t m_lastLineMs = 0;
};

// Measures each frame of a window on its render thread and reports it on the loop.
class FrameTimingHook : public QObject {
    Q_OBJECT

public:
    FrameTimingHook(QQuickWindow* window, std::function<void(const FrameTiming&)> sink,
                    QObject* parent = nullptr);
    ~FrameTimingHook() override;

private:
    static int64_t nowUs();

    QPointer<QQuickWindow> m_window;
    std::function<void(const FrameTiming&)> m_sink;
    // Written on the render thread only; a frame's marks are read there at its swap.
    std::atomic<int64_t> m_syncStart{0};
    std::atomic<int64_t> m_syncEnd{0};
    std::atomic<int64_t> m_renderStart{0};
};

} // namespace zelv
