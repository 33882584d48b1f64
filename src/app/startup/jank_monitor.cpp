/*
 * Turns a window's frame signals into timings, and the timings into log lines. The hook stamps a
 * steady clock when scene synchronisation starts and ends and when rendering starts, builds one
 * timing at the swap and queues it to its own event loop, where the sink gets it. The reporter
 * takes timings in batches, picks the longest and decides separately whether that frame is counted
 * and whether a line is written for it.
 */
#include "app/startup/jank_monitor.h"

#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"

#include <QMetaObject>
#include <QQuickWindow>

#include <chrono>

namespace zelv {

JankReporter::JankReporter(JankReporterHooks hooks, const Clock* clock)
    : m_hooks(std::move(hooks)), m_clock(clock ? clock : &Clock::system()) {
    // Hooks the caller set are kept and the empty ones are filled here, so report() can call them
    // without a test.
    if (!m_hooks.verboseHitch) m_hooks.verboseHitch = [] { return ZelvLog::instance().verboseHitch(); };
    if (!m_hooks.noteJank) m_hooks.noteJank = [](int64_t ms) { ZelvLog::noteJank(ms); };
    if (!m_hooks.log)
        m_hooks.log = [](LogLevel level, const QString& message) {
            if (level == LogLevel::Warning)
                ZelvLog::w(u"jank", message);
            else
                ZelvLog::i(u"jank", message);
        };
    if (!m_hooks.currentRoute)
        m_hooks.currentRoute = [] { return ZelvLog::currentRoute.value_or(QString()); };
    if (!m_hooks.stallPhase) m_hooks.stallPhase = [] { return UiStallWatchdog::phase(); };
}

void JankReporter::report(const std::vector<FrameTiming>& batch) {
    const FrameTiming* worst = nullptr;
    for (const FrameTiming& f : batch)
        if (!worst || f.totalUs > worst->totalUs) worst = &f; // equal spans: the earlier stays
    if (!worst) return;
    const int64_t total = worst->totalUs / 1000;
    const bool verbose = m_hooks.verboseHitch();
    // Whole milliseconds are compared: outside verbose mode a frame of 40 999 µs gives 40 and is
    // passed over, one of 41 000 µs gives 41 and is counted.
    if (total <= (verbose ? 16 : 40)) return;
    m_hooks.noteJank(total);
    const int64_t now = m_clock->now().millis();
    // This limits the lines, not the count: a slow frame 300 ms after the last line has already
    // gone to noteJank() and is just not written.
    if (now - m_lastLineMs < (verbose ? 400 : 1000)) return;
    m_lastLineMs = now;
    QString message = u"frame " + QString::number(total) + u"ms build=" +
                      QString::number(worst->buildUs / 1000) + u" raster=" +
                      QString::number(worst->rasterUs / 1000);
    const QString route = m_hooks.currentRoute();
    if (!route.isEmpty() && route != u"-") message += u" route=" + route;
    const QString phase = m_hooks.stallPhase();
    if (!phase.isEmpty() && phase != u"-") message += u" stall=" + phase;
    m_hooks.log(total < 100 ? LogLevel::Info : LogLevel::Warning, message);
}

FrameTimingHook::FrameTimingHook(QQuickWindow* window, std::function<void(const FrameTiming&)> sink,
                                 QObject* parent)
    : QObject(parent), m_window(window), m_sink(std::move(sink)) {
    // The render loop may run on its own thread: the marks are taken there, directly.
    connect(
        window, &QQuickWindow::beforeSynchronizing, this, [this] { m_syncStart = nowUs(); },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::afterSynchronizing, this, [this] { m_syncEnd = nowUs(); },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::beforeRendering, this, [this] { m_renderStart = nowUs(); },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // The exchange uses the mark up, so a later swap can't be measured from an old start.
            const int64_t start = m_syncStart.exchange(0);
            if (start == 0) return; // a swap without a synchronised scene (an expose repaint)
            const int64_t end = nowUs();
            // These two marks aren't reset. One left from an earlier frame is older than start,
            // and the tests below then give 0 instead of a wrong span. With start 1000, syncEnd
            // 3000, renderStart 4000 and end 12000, total is 11000, build 2000 and raster 8000.
            const int64_t syncEnd = m_syncEnd.load();
            const int64_t renderStart = m_renderStart.load();
            FrameTiming timing{.totalUs = end - start,
                               .buildUs = syncEnd >= start ? syncEnd - start : 0,
                               .rasterUs = renderStart >= start ? end - renderStart : 0};
            // Reported on the loop, where the log and the watchdog live.
            QMetaObject::invokeMethod(
                this, [this, timing] { m_sink(timing); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

FrameTimingHook::~FrameTimingHook() = default;

int64_t FrameTimingHook::nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace zelv
