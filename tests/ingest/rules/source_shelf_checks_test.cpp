/*
 * Two tables of rows check when the shelf of a source counts as empty and when another sync of an
 * empty source is skipped. Both functions get plain values, the second one including the current
 * time, so the tests fix each date themselves and never read the clock. A row's name goes into
 * SCOPED_TRACE, which makes a failure inside the loop name its row.
 */
#include "ingest/rules/source_shelf_checks.h"

#include <gtest/gtest.h>

using namespace zelv;

// The type picks the input that decides. For xmltv it is the sync time alone, so 5 items without a
// sync still look empty. For xtream, catalogue rows alone do not fill the shelf; for custom, live
// rows alone do not.
TEST(SourceShelfLooksEmpty, ByType) {
    const std::optional<DateTime> synced = DateTime::utc(2024, 5, 1);
    const std::optional<DateTime> never;
    using T = IptvSourceType;
    struct Case {
        const char* name;
        int64_t items;
        bool liveRows;
        bool catalogRows;
        std::optional<DateTime> lastSync;
        T type;
        bool expected;
    };
    const Case cases[] = {
        {"xmltv never synced", 0, false, false, never, T::xmltv, true},
        {"xmltv synced once", 0, false, false, synced, T::xmltv, false},
        {"xmltv with rows but never synced", 5, true, true, never, T::xmltv, true},
        {"m3u with nothing", 0, false, false, synced, T::m3u, true},
        {"m3u with live rows", 0, true, false, synced, T::m3u, false},
        {"m3u with items", 3, false, false, synced, T::m3u, false},
        {"xtream with only catalogue rows", 0, false, true, synced, T::xtream, true},
        {"stalker with live rows", 0, true, false, never, T::stalker, false},
        {"plex with live rows", 0, true, false, synced, T::plex, false},
        {"jellyfin with catalogue rows", 0, false, true, synced, T::jellyfin, false},
        {"emby with nothing", 0, false, false, synced, T::emby, true},
        {"custom with catalogue rows", 0, false, true, synced, T::custom, false},
        {"custom with only live rows", 0, true, false, synced, T::custom, true},
        {"custom with items", 1, false, false, synced, T::custom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sourceShelfLooksEmpty(c.items, c.liveRows, c.catalogRows, c.lastSync, c.type), c.expected);
    }
}

TEST(SkipRecentEmptyHeavySyncRetry, Cases) {
    const DateTime now = DateTime::utc(2024, 5, 2, 12);
    // Counts back in microseconds, 3,600,000,000 to the hour. A negative argument gives a time
    // after now: hoursAgo(-5) is 17:00 on the same day.
    const auto hoursAgo = [&](int64_t h) {
        return std::optional<DateTime>(now.addMicros(-h * 3'600'000'000LL));
    };
    using T = IptvSourceType;
    struct Case {
        const char* name;
        std::optional<DateTime> lastSync;
        bool empty;
        T type;
        bool expected;
    };
    // The limit of 24 hours is exclusive: a sync exactly 86,400,000,000 microseconds old is not
    // recent, one microsecond less is. Age is not enough, as the xtream row is refused after one
    // hour.
    const Case cases[] = {
        {"empty m3u synced 23 hours ago", hoursAgo(23), true, T::m3u, true},
        {"empty m3u synced 25 hours ago", hoursAgo(25), true, T::m3u, false},
        {"exactly 24 hours is not recent", hoursAgo(24), true, T::m3u, false},
        {"just under 24 hours", std::optional<DateTime>(now.addMicros(-86'400'000'000LL + 1)), true, T::m3u,
         true},
        {"empty custom synced an hour ago", hoursAgo(1), true, T::custom, true},
        {"a sync time in the future is recent", hoursAgo(-5), true, T::custom, true},
        {"empty xtream never skipped", hoursAgo(1), true, T::xtream, false},
        {"not empty", hoursAgo(1), false, T::m3u, false},
        {"never synced", std::nullopt, true, T::m3u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(skipRecentEmptyHeavySyncRetry(c.lastSync, c.empty, now, c.type), c.expected);
    }
}
