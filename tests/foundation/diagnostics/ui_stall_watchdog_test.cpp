#include "foundation/diagnostics/ui_stall_watchdog.h"

#include "foundation/async/loop_post.h"
#include "support/coro_test.h"
#include "watchdog_test_env.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelv {
namespace {

using test::WatchdogEnv;

class UiStallWatchdogTest : public WatchdogEnv {};

TEST_F(UiStallWatchdogTest, StartRunsOnceInstallsTheSummaryAndBeatsEvery100Ms) {
    UiStallWatchdog::start();
    UiStallWatchdog::start();
    EXPECT_EQ(timers.liveTimers(), 1);
    EXPECT_EQ(timers.pendingTimers(), 1);
    EXPECT_EQ(timers.nextDueInMillis(), 100);
    EXPECT_TRUE(stallSummary);
    EXPECT_EQ(UiStallWatchdog::recentMarks(), QStringLiteral("watchdog:start"));
}

TEST_F(UiStallWatchdogTest, GapThresholdsDecideBlameListenersAndJournal) {
    struct Case {
        int64_t gapMs;
        bool verbose;
        bool stall;
        bool journaled;
    };
    const Case cases[] = {
        {299, true, false, false}, {300, true, true, true},  {300, false, true, false},
        {499, false, true, false}, {500, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gapMs << " verbose " << c.verbose);
        TearDown();
        SetUp();
        verbose = c.verbose;
        UiStallWatchdog::start();
        std::vector<std::pair<int64_t, QString>> heard;
        UiStallWatchdog::addStallListener(
            this, [&](int64_t gap, const QString& phase) { heard.emplace_back(gap, phase); });
        beatAfter(c.gapMs);
        EXPECT_EQ(heard.size(), c.stall ? 1u : 0u);
        EXPECT_EQ(UiStallWatchdog::takeBlameSummary().isEmpty(), !c.stall);
        EXPECT_EQ(log.tagged(QStringLiteral("ui-stall")).size(), c.journaled ? 1u : 0u);
        UiStallWatchdog::removeStallListener(this);
    }
}

TEST_F(UiStallWatchdogTest, StallIsBlamedOnTheOpenPhasesAndJournaledWithContext) {
    verbose = true;
    UiStallWatchdog::start();
    UiStallWatchdog::setSyncSchedulerProbe([] {
        return SyncSchedulerSnapshot{
            .depth = 2, .runningLabel = QStringLiteral("syncSource:abc"), .catalogWriterBusy = true};
    });
    QString heardPhase;
    UiStallWatchdog::addStallListener(this, [&](int64_t, const QString& phase) { heardPhase = phase; });

    UiStallWatchdog::enter(QStringLiteral("catalog-decode"));
    UiStallWatchdog::enter(QStringLiteral("vod-row-decode"));
    beatAfter(100);
    beatAfter(450);
    UiStallWatchdog::leave(QStringLiteral("vod-row-decode"));
    beatAfter(350);
    UiStallWatchdog::leave();
    beatAfter(100);

    EXPECT_EQ(heardPhase, QStringLiteral("catalog-decode"));
    EXPECT_EQ(UiStallWatchdog::takeBlameSummary(),
              QStringLiteral("catalog-decode>vod-row-decode=450ms/1x/450ms,catalog-decode=350ms/1x/350ms"));

    const auto warns = log.tagged(QStringLiteral("ui-stall"));
    ASSERT_EQ(warns.size(), 1u); // the second comes within 2 s of the first
    EXPECT_EQ(warns[0].level, LogLevel::Warning);
    EXPECT_EQ(warns[0].message,
              QStringLiteral(
                  "gap=450ms phase=catalog-decode>vod-row-decode lastYield=550ms (ms since last pump/yield — "
                  "NOT sync duration; focus/click death ≠ Not Responding) route=/live "
                  "marks=watchdog:start>catalog-decode>vod-row-decode platform=linux sync=busy syncDepth=2 "
                  "syncJob=syncSource:abc syncCatalogWriter=true"));
    EXPECT_EQ(slowTags, QStringList{QStringLiteral("ui-stall")});
}

TEST_F(UiStallWatchdogTest, WarningsAreRateLimitedButStillBlamedAndHeard) {
    verbose = true;
    UiStallWatchdog::start();
    int heard = 0;
    UiStallWatchdog::addStallListener(this, [&](int64_t, const QString&) { ++heard; });

    beatAfter(300); // journaled at T
    for (int i = 0; i < 16; ++i)
        beatAfter(100);
    beatAfter(399); // T + 1999: blamed and heard, not journaled
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(log.tagged(QStringLiteral("ui-stall")).size(), 1u);
    EXPECT_EQ(UiStallWatchdog::takeBlameSummary(), QStringLiteral("-=699ms/2x/399ms"));
}

TEST_F(UiStallWatchdogTest, FreezeIsAlwaysJournaledFlushesAndLeavesTheWarningClock) {
    verbose = true;
    UiStallWatchdog::start();
    beatAfter(300);  // warning at T
    beatAfter(2000); // freeze at T + 2000
    beatAfter(300);  // T + 2300: the warning clock still says T, so this is journaled

    const auto freezes = log.tagged(QStringLiteral("ui-freeze"));
    ASSERT_EQ(freezes.size(), 1u);
    EXPECT_EQ(freezes[0].level, LogLevel::Error);
    EXPECT_TRUE(freezes[0].message.startsWith(QStringLiteral("gap=2000ms phase=-")));
    EXPECT_TRUE(freezes[0].message.endsWith(QStringLiteral(" log=I/sync,W/epg")));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(log.tagged(QStringLiteral("ui-stall")).size(), 2u);
    EXPECT_EQ(slowTags, (QStringList{QStringLiteral("ui-stall"), QStringLiteral("ui-freeze"),
                                     QStringLiteral("ui-stall")}));
}

TEST_F(UiStallWatchdogTest, NoteYieldEstimatesHowLongTheSliceHeldTheLoop) {
    struct Case {
        bool started;
        int64_t sinceBeatMs;
        int64_t sliceMs;
        const char* expectTag; // nullptr: no line
        const char* expectStart;
        bool blamed;
    };
    const Case cases[] = {
        {true, 0, 199, nullptr, "", false},
        {true, 0, 250, "ui-stall",
         "slice-io 250ms held=0ms phase=json-list>decode route=/live (mostly awaited I/O", false},
        {true, 700, 650, "ui-stall",
         "slice 650ms held=600ms phase=json-list>decode route=/live marks=", true},
        // Held 150 of a 250 ms slice: mostly held, so blamed, but below the warning threshold.
        {true, 250, 250, nullptr, "", true},
        {false, 0, 2500, "ui-freeze", "slice 2500ms held=2500ms phase=json-list>decode", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sliceMs);
        TearDown();
        SetUp();
        verbose = true;
        if (c.started) UiStallWatchdog::start();
        UiStallWatchdog::enter(QStringLiteral("json-list"));
        clock.advanceMillis(c.sinceBeatMs);
        log.clear();
        UiStallWatchdog::noteYield(QStringLiteral("decode"), c.sliceMs);
        EXPECT_EQ(UiStallWatchdog::lastYieldAgeMs(), 0);
        if (!c.expectTag) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].tag, QString::fromUtf8(c.expectTag));
            EXPECT_TRUE(log.lines[0].message.startsWith(QString::fromUtf8(c.expectStart)))
                << qPrintable(log.lines[0].message);
        }
        EXPECT_EQ(UiStallWatchdog::takeBlameSummary().startsWith(QStringLiteral("json-list>decode=")),
                  c.blamed);
    }
}

TEST_F(UiStallWatchdogTest, SlicePhaseCombinesOpenPhasesAndLabel) {
    UiStallWatchdog::noteYield(QStringLiteral("decode"), 300); // not started: held = slice
    UiStallWatchdog::enter(QStringLiteral("sync"));
    UiStallWatchdog::noteYield(std::nullopt, 300);
    EXPECT_EQ(UiStallWatchdog::takeBlameSummary(),
              QStringLiteral("decode=300ms/1x/300ms,sync=300ms/1x/300ms"));
}

TEST_F(UiStallWatchdogTest, LastYieldAgeCountsFromTheLastYield) {
    EXPECT_EQ(UiStallWatchdog::lastYieldAgeMs(), 0); // never yielded
    UiStallWatchdog::noteYield(QStringLiteral("x"));
    clock.advanceMillis(42);
    EXPECT_EQ(UiStallWatchdog::lastYieldAgeMs(), 42);
}

TEST_F(UiStallWatchdogTest, PhaseStackKeeps16AndLeaveRemovesTheTopmostMatch) {
    for (int i = 1; i <= 17; ++i)
        UiStallWatchdog::enter(QStringLiteral("p%1").arg(i));
    QStringList expected;
    for (int i = 2; i <= 17; ++i)
        expected << QStringLiteral("p%1").arg(i);
    EXPECT_EQ(UiStallWatchdog::phase(), expected.join(u'>'));

    UiStallWatchdog::leave(QStringLiteral("absent"));
    EXPECT_EQ(UiStallWatchdog::phase(), expected.join(u'>'));
    UiStallWatchdog::enter(QString()); // ignored
    EXPECT_EQ(UiStallWatchdog::phase(), expected.join(u'>'));

    // Interleaved tasks: leaving a name takes that name, not the top.
    UiStallWatchdog::resetForTesting(timers);
    UiStallWatchdog::enter(QStringLiteral("a"));
    UiStallWatchdog::enter(QStringLiteral("b"));
    UiStallWatchdog::enter(QStringLiteral("a"));
    UiStallWatchdog::enter(QStringLiteral("c"));
    UiStallWatchdog::leave(QStringLiteral("a"));
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("a>b>c"));
    UiStallWatchdog::leave();
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("a>b"));
    UiStallWatchdog::leave();
    UiStallWatchdog::leave();
    UiStallWatchdog::leave();
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("-"));
}

TEST_F(UiStallWatchdogTest, MarksKeepTheLast16) {
    EXPECT_EQ(UiStallWatchdog::recentMarks(), QStringLiteral("-"));
    for (int i = 1; i <= 20; ++i)
        UiStallWatchdog::mark(QStringLiteral("m%1").arg(i));
    UiStallWatchdog::mark(QString());
    QStringList expected;
    for (int i = 5; i <= 20; ++i)
        expected << QStringLiteral("m%1").arg(i);
    EXPECT_EQ(UiStallWatchdog::recentMarks(), expected.join(u'>'));
}

TEST_F(UiStallWatchdogTest, The25thBlamedPhaseEvictsTheSmallestTotal) {
    UiStallWatchdog::start();
    auto stallIn = [&](const QString& phase, int64_t gap) {
        UiStallWatchdog::enter(phase);
        beatAfter(gap);
        UiStallWatchdog::leave(phase);
    };
    for (int i = 0; i < 24; ++i)
        stallIn(QStringLiteral("p%1").arg(i), i == 3 || i == 9 ? 300 : 400 + i);
    stallIn(QStringLiteral("p24"), 500);
    const QString summary = UiStallWatchdog::takeBlameSummary(30);
    const QStringList parts = summary.split(u',');
    EXPECT_EQ(parts.size(), 24);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("p24=500ms/1x/500ms,")));
    EXPECT_FALSE(summary.contains(QStringLiteral("p3=")));     // smallest, inserted first
    EXPECT_TRUE(summary.contains(QStringLiteral("p9=300ms"))); // equal total, inserted later
}

TEST_F(UiStallWatchdogTest, BlameSummaryListsTheLargestAndCountsTheRest) {
    UiStallWatchdog::start();
    const std::pair<const char*, int64_t> stalls[] = {{"a", 300}, {"b", 900}, {"c", 400}, {"d", 400},
                                                      {"e", 350}, {"f", 700}, {"b", 300}};
    for (const auto& [phase, gap] : stalls) {
        UiStallWatchdog::enter(QString::fromUtf8(phase));
        beatAfter(gap);
        UiStallWatchdog::leave();
    }
    EXPECT_EQ(UiStallWatchdog::takeBlameSummary(),
              QStringLiteral("b=1200ms/2x/900ms,f=700ms/1x/700ms,c=400ms/1x/400ms,d=400ms/1x/400ms,+2"));
    EXPECT_EQ(UiStallWatchdog::takeBlameSummary(), QString());
    beatAfter(320);
    EXPECT_EQ(stallSummary(4), QStringLiteral("-=320ms/1x/320ms"));
}

TEST_F(UiStallWatchdogTest, ListenersAreKeyedByOwnerAndMayLeaveWhileCalled) {
    UiStallWatchdog::start();
    int first = 0, second = 0;
    int ownerA = 0, ownerB = 0;
    UiStallWatchdog::addStallListener(&ownerA, [&](int64_t, const QString&) {
        ++first;
        UiStallWatchdog::removeStallListener(&ownerA);
    });
    UiStallWatchdog::addStallListener(&ownerA, [&](int64_t, const QString&) { first += 100; }); // not added
    UiStallWatchdog::addStallListener(&ownerB, [&](int64_t, const QString&) { ++second; });
    beatAfter(300);
    beatAfter(300);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST_F(UiStallWatchdogTest, DesktopSuffixNamesIdleSyncAndTheInstalledHints) {
    EXPECT_EQ(UiStallWatchdog::desktopContextSuffix(), QStringLiteral("platform=linux sync=idle"));
    int library = 0, other = 0;
    UiStallWatchdog::setDesktopHints(&library, [] { return QStringLiteral("useVodDb=true shell=fg"); });
    EXPECT_EQ(UiStallWatchdog::desktopContextSuffix(),
              QStringLiteral("platform=linux sync=idle useVodDb=true shell=fg"));
    UiStallWatchdog::clearDesktopHints(&other); // not the installed one
    EXPECT_TRUE(UiStallWatchdog::desktopContextSuffix().endsWith(QStringLiteral("shell=fg")));
    UiStallWatchdog::setSyncSchedulerProbe([] { return SyncSchedulerSnapshot{.depth = 1}; });
    UiStallWatchdog::clearDesktopHints(&library);
    EXPECT_EQ(UiStallWatchdog::desktopContextSuffix(),
              QStringLiteral("platform=linux sync=busy syncDepth=1 syncJob=- syncCatalogWriter=false"));
}

TEST_F(UiStallWatchdogTest, WarnThresholdFollowsVerboseHitch) {
    EXPECT_EQ(UiStallWatchdog::warnJournalMs(), 500);
    verbose = true;
    EXPECT_EQ(UiStallWatchdog::warnJournalMs(), 200);
}

QCoro::Task<int> phaseDuringWork() {
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("catalog-decode"));
    co_await nextLoopPass();
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("catalog-decode"));
    co_return 7;
}

QCoro::Task<int> failingWork() {
    co_await nextLoopPass();
    throw std::runtime_error("decode failed");
}

TEST_F(UiStallWatchdogTest, SpanLeavesItsPhaseOnSuccessAndFailure) {
    EXPECT_EQ(test::runTask(
                  UiStallWatchdog::span(QStringLiteral("catalog-decode"), [] { return phaseDuringWork(); })),
              7);
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("-"));
    EXPECT_THROW(
        test::runTask(UiStallWatchdog::span(QStringLiteral("catalog-decode"), [] { return failingWork(); })),
        std::runtime_error);
    EXPECT_EQ(UiStallWatchdog::phase(), QStringLiteral("-"));
}

} // namespace
} // namespace zelv
