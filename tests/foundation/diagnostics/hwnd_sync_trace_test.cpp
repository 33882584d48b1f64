#include "foundation/diagnostics/hwnd_sync_trace.h"

#include "foundation/diagnostics/library_work_debug_snapshot.h"
#include "watchdog_test_env.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

class HwndSyncTraceTest : public test::WatchdogEnv {
protected:
    void TearDown() override {
        HwndSyncTrace::clearAllForTesting();
        WatchdogEnv::TearDown();
    }
    QStringList hwndLines() const {
        QStringList out;
        for (const auto& l : log.tagged(QStringLiteral("hwnd")))
            out << l.message;
        return out;
    }
};

TEST_F(HwndSyncTraceTest, MarksLogTheStepWithDeltaAndTotal) {
    UiStallWatchdog::enter(QStringLiteral("vod-prefetch"));
    auto trace = HwndSyncTrace::begin(QStringLiteral("sync-engine-vod"), QStringLiteral("0123456789abcdef"));
    clock.advanceMillis(150);
    trace->mark(QStringLiteral("fetch"), QStringLiteral("rows=12"));
    clock.advanceMillis(50);
    trace->mark(QStringLiteral("write"));
    EXPECT_EQ(hwndLines(), (QStringList{
                               QStringLiteral("sync-engine-vod src=01234567 phase=begin +0ms sinceClick=0ms "
                                              "stall=vod-prefetch yieldAge=0ms"),
                               QStringLiteral("sync-engine-vod src=01234567 phase=fetch +150ms "
                                              "sinceClick=150ms stall=vod-prefetch yieldAge=0ms rows=12"),
                               QStringLiteral("sync-engine-vod src=01234567 phase=write +50ms "
                                              "sinceClick=200ms stall=vod-prefetch yieldAge=0ms"),
                           }));
    EXPECT_EQ(HwndSyncTrace::of(QStringLiteral("0123456789abcdef")), trace);
}

TEST_F(HwndSyncTraceTest, SecondClickReplacesTheFirstAndRestartsTheClock) {
    const QString id = QStringLiteral("src-long-identifier");
    auto first = HwndSyncTrace::clickSync(id, QStringLiteral("My  Big\tSource"));
    clock.advanceMillis(900);
    log.clear();
    auto second = HwndSyncTrace::clickSync(id, QString());
    EXPECT_NE(first, second);
    EXPECT_EQ(HwndSyncTrace::of(id), second);
    EXPECT_EQ(second->kind(), QStringLiteral("user-sync"));
    const QStringList got = hwndLines();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(
        got[0],
        QStringLiteral("user-sync src=src-long phase=replaced +900ms sinceClick=900ms stall=- yieldAge=0ms"));
    EXPECT_EQ(
        got[1],
        QStringLiteral("*** SYNC_BUTTON_CLICK *** src=src-long name=- reason=manual stall=- yieldAge=0ms — "
                       "T0; later hwnd lines are +ms since this click (focus/click death ≠ Windows Not "
                       "Responding)"));
    EXPECT_EQ(got[2], QStringLiteral("user-sync src=src-long phase=click +0ms sinceClick=0ms stall=- "
                                     "yieldAge=0ms name=- reason=manual"));
}

TEST_F(HwndSyncTraceTest, ClickNameHasWhitespaceRunsReplaced) {
    HwndSyncTrace::clickSync(QStringLiteral("a"), QStringLiteral("My  Big\tSource\u00a0TV"));
    EXPECT_TRUE(hwndLines().at(0).contains(QStringLiteral(" name=My_Big_Source_TV ")));
}

TEST_F(HwndSyncTraceTest, SqlChunksLogTheFirstAndEvery25th) {
    auto trace = HwndSyncTrace::begin(QStringLiteral("sync-engine-live"), QStringLiteral("s1"));
    log.clear();
    for (int i = 1; i <= 50; ++i)
        trace->noteSqlChunk(2, 1, 100, 3);
    const QStringList got = hwndLines();
    ASSERT_EQ(got.size(), 3);
    EXPECT_TRUE(
        got[0].endsWith(QStringLiteral("i=1 rows=100 decode=2ms write=3ms pump=1ms sumRows=100 sumDecode=2ms "
                                       "sumWrite=3ms sumPump=1ms")));
    EXPECT_TRUE(got[1].contains(QStringLiteral("phase=sql-chunk")));
    EXPECT_TRUE(got[1].endsWith(
        QStringLiteral("i=25 rows=100 decode=2ms write=3ms pump=1ms sumRows=2500 sumDecode=50ms "
                       "sumWrite=75ms sumPump=25ms")));
    EXPECT_TRUE(got[2].contains(QStringLiteral(" i=50 ")));
    EXPECT_EQ(trace->chunks(), 50);
}

TEST_F(HwndSyncTraceTest, EndUnregistersAndDesktopEventsReachEveryActiveTrace) {
    auto a = HwndSyncTrace::begin(QStringLiteral("sync-engine-epg"), QStringLiteral("aaa"));
    auto b = HwndSyncTrace::begin(QStringLiteral("live-stream"), QStringLiteral("bbb"));
    a->end(QStringLiteral("ok"));
    EXPECT_EQ(HwndSyncTrace::of(QStringLiteral("aaa")), nullptr);
    log.clear();
    HwndSyncTrace::noteDesktop(QStringLiteral("focus"));
    const QStringList got = hwndLines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("live-stream src=bbb phase=desktop-focus ")));
}

TEST(LibraryWorkDebugSnapshot, LineListsEveryFieldWithFlagsAsDigits) {
    LibraryWorkDebugSnapshot s;
    s.route = QStringLiteral("/live");
    s.stallPhase = QStringLiteral("catalog-decode");
    s.yieldAgeMs = 12;
    s.foreground = true;
    s.uiQuiet = true;
    s.syncPhase = QStringLiteral("vod");
    s.vodSources = LibraryWorkDebugSnapshot::shortSortedIds(
        {QStringLiteral("zeta"), QStringLiteral("0123456789abcdefghij"), QStringLiteral("alpha")});
    s.epgSources = {QStringLiteral("e1")};
    EXPECT_EQ(s.toLogLine(),
              QStringLiteral("stall=catalog-decode yield=12ms fg=1 shell=0 thaw=0 quiet=1 phase=vod "
                             "playlist= epg=e1 vod=01234567|alpha|zeta live= deep= route=/live status=-"));
    s.status = QStringLiteral("Syncing");
    EXPECT_TRUE(s.toLogLine().endsWith(QStringLiteral(" status=Syncing")));
}

} // namespace
} // namespace zelv
