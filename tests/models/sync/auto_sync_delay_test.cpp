/*
 * Pins the delay worked out from the last sync time, the current time and an urgency flag. An
 * urgent request waits 8 s whatever the last sync was; otherwise the wait is what remains of 300 s
 * since that sync, but at least 45 s.
 */
#include "models/sync/auto_sync_delay.h"

#include <gtest/gtest.h>

using namespace zelv;
using std::chrono::seconds;

TEST(LocalDirtyAutoSyncDelay, UrgentSoonOtherwiseSpacedFromTheLastSync) {
    const DateTime now = DateTime::utc(2024, 5, 1, 12, 0, 0);
    struct Case {
        const char* name;
        std::optional<int64_t> lastSyncSecondsAgo;
        bool urgent;
        Duration expected;
    };
    // The floor is met exactly at 255 s ago (300 - 255 = 45), and one second earlier gives 46. A
    // last sync 60 s ahead of now is not clamped: 300 + 60 = 360.
    static const Case cases[] = {
        {"urgent, never synced", std::nullopt, true, seconds(8)},
        {"urgent, just synced", 0, true, seconds(8)},
        {"never synced", std::nullopt, false, seconds(45)},
        {"just synced", 0, false, seconds(300)},
        {"synced 100 s ago", 100, false, seconds(200)},
        {"synced 255 s ago", 255, false, seconds(45)},
        {"synced 254 s ago", 254, false, seconds(46)},
        {"synced long ago", 3600, false, seconds(45)},
        {"last sync in the future", -60, false, seconds(360)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DateTime> last;
        if (c.lastSyncSecondsAgo) last = now.addSeconds(-*c.lastSyncSecondsAgo);
        EXPECT_EQ(localDirtyAutoSyncDelay(last, now, c.urgent), c.expected);
    }
    // Microseconds are kept: 200.5 s left.
    EXPECT_EQ(localDirtyAutoSyncDelay(now.addMillis(-99500), now, false), std::chrono::milliseconds(200500));
}
