/*
 * These tests turn frame timings into jank counts and log lines. Made-up batches go to a reporter
 * whose hooks record into vectors, and a fake clock decides when the next line may be written. The
 * last test puts the timing hook on a real window and passes what it measures to the same kind of
 * rig.
 */
#include "app/startup/jank_monitor.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace zelv;

namespace {

struct Line {
    LogLevel level;
    QString message;
};

// A reporter on a fake clock that keeps what it counted and wrote.
struct ReporterRig {
    // The hooks capture this, so a rig must stay where it was built and is not to be copied or
    // moved. The default route and phase add nothing to a line, which is why the expected texts
    // below end after raster.
    explicit ReporterRig(bool verbose = false, QString route = {}, QString phase = QStringLiteral("-"))
        : reporter(JankReporterHooks{
                       .verboseHitch = [verbose] { return verbose; },
                       .noteJank = [this](int64_t ms) { noted.push_back(ms); },
                       .log =
                           [this](LogLevel level, const QString& m) {
                               lines.push_back({level, m});
                           },
                       .currentRoute = [route] { return route; },
                       .stallPhase = [phase] { return phase; },
                   },
                   &clock) {}
    // Declared before the reporter, as are the two vectors: the reporter is given the clock's
    // address and its hooks fill the vectors, so they must be built first and destroyed last.
    FakeClock clock{DateTime::utc(2026, 5, 1, 12)};
    std::vector<int64_t> noted;
    std::vector<Line> lines;
    JankReporter reporter;
};

FrameTiming frame(int64_t totalMs, int64_t buildMs = 0, int64_t rasterMs = 0) {
    // The extra 999 µs show that the total is cut to whole milliseconds before it is compared:
    // frame(40) is 40,999 µs and still counts as 40 ms, which is no jank.
    return {.totalUs = totalMs * 1000 + 999, .buildUs = buildMs * 1000, .rasterUs = rasterMs * 1000};
}

} // namespace

TEST(JankReporter, CountsAndWritesFramesOverTheThreshold) {
    struct Case {
        const char* name;
        bool verbose;
        std::vector<FrameTiming> batch;
        std::vector<int64_t> noted;
        const char* line; // nullptr: none
        LogLevel level;
    };
    // Each limit is tested on both sides: 40 and 41 ms normally, 16 and 17 ms in verbose mode. In
    // the batch of 50, 70 and 70 ms the first of the equal frames wins, hence build=2 and not 3.
    const Case cases[] = {
        {"exactly 40 ms is no jank", false, {frame(40)}, {}, nullptr, LogLevel::Info},
        {"41 ms", false, {frame(41, 30, 10)}, {41}, "frame 41ms build=30 raster=10", LogLevel::Info},
        {"exactly 16 ms in verbose mode", true, {frame(16)}, {}, nullptr, LogLevel::Info},
        {"17 ms in verbose mode",
         true,
         {frame(17, 9, 8)},
         {17},
         "frame 17ms build=9 raster=8",
         LogLevel::Info},
        {"only the longest of a batch",
         false,
         {frame(50, 1), frame(70, 2), frame(70, 3)},
         {70},
         "frame 70ms build=2 raster=0",
         LogLevel::Info},
        {"100 ms and more is a warning",
         false,
         {frame(100, 60, 40)},
         {100},
         "frame 100ms build=60 raster=40",
         LogLevel::Warning},
        {"an empty batch", false, {}, {}, nullptr, LogLevel::Info},
    };
    for (const Case& c : cases) {
        ReporterRig rig(c.verbose);
        rig.reporter.report(c.batch);
        EXPECT_EQ(rig.noted, c.noted) << c.name;
        if (!c.line) {
            EXPECT_TRUE(rig.lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(rig.lines.size(), 1u) << c.name;
        EXPECT_EQ(rig.lines[0].message, QString::fromLatin1(c.line)) << c.name;
        EXPECT_EQ(rig.lines[0].level, c.level) << c.name;
    }
}

TEST(JankReporter, WritesAtMostOneLinePerInterval) {
    for (const bool verbose : {false, true}) {
        ReporterRig rig(verbose);
        rig.reporter.report({frame(60)});
        rig.clock.advanceMillis(500);
        rig.reporter.report({frame(61)});
        // Both are counted; the second is written only in verbose mode (400 ms apart).
        EXPECT_EQ(rig.noted, (std::vector<int64_t>{60, 61}));
        EXPECT_EQ(rig.lines.size(), verbose ? 2u : 1u);
        // Now 1000 ms after the first line, which is enough in normal mode too. The line held back
        // at 500 ms did not restart the wait.
        rig.clock.advanceMillis(500);
        rig.reporter.report({frame(62)});
        EXPECT_EQ(rig.lines.size(), verbose ? 3u : 2u);
    }
}

TEST(JankReporter, NamesTheRouteAndTheStallPhase) {
    ReporterRig rig(false, QStringLiteral("/home"), QStringLiteral("bootstrap>sources"));
    rig.reporter.report({frame(45, 5, 40)});
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_EQ(rig.lines[0].message,
              QStringLiteral("frame 45ms build=5 raster=40 route=/home stall=bootstrap>sources"));
}

// The hook on a real (offscreen) window: a frame whose scene synchronisation takes 45 ms is
// measured as such and reported as jank.
TEST(FrameTimingHook, MeasuresAWindowFrameFromSynchronisationToSwap) {
    QQuickWindow window;
    window.resize(320, 200);
    window.setColor(Qt::darkBlue);
    std::vector<FrameTiming> timings;
    ReporterRig rig;
    FrameTimingHook hook(&window, [&](const FrameTiming& t) {
        timings.push_back(t);
        rig.reporter.report({t});
    });
    // Connected after the hook, so it runs after the hook's first mark of the frame.
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window,
        [] {
            // A busy wait on the thread that emits the signal, since the connection is direct; a
            // queued call would not hold up the frame.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(45);
            while (std::chrono::steady_clock::now() < until) {
            }
        },
        Qt::DirectConnection);
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The swap may already have come while waiting for the window, and wait() only sees a later
    // one, so the count is looked at first.
    ASSERT_TRUE(swapped.count() > 0 || swapped.wait(10000));
    // The report reaches the loop through a queued call.
    for (int i = 0; i < 20 && timings.empty(); ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(timings.empty());
    const FrameTiming& t = timings.front();
    EXPECT_GE(t.totalUs, 45000);
    EXPECT_GE(t.buildUs, 45000);
    EXPECT_LE(t.buildUs + t.rasterUs, t.totalUs);
    ASSERT_FALSE(rig.noted.empty());
    EXPECT_GE(rig.noted.front(), 45);
    // Later slow frames cannot add a line, because the rig's fake clock never moves.
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_TRUE(rig.lines[0].message.startsWith(u"frame ")) << rig.lines[0].message.toStdString();
}
