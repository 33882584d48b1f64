#include "models/downloads/dvr_download_math.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono;

namespace {

constexpr Duration kDay = hours(24);

} // namespace

TEST(DvrDownloadMath, WindowIsPaddedThenHeldToTheArchive) {
    const DateTime now = DateTime::utc(2024, 5, 1, 23, 0);
    struct Case {
        const char* name;
        Duration depth;
        Duration padAfter;
        Duration padBefore;
        Duration duration;
        DateTime start;
        DateTime windowStart;
        Duration windowLength;
        bool clamped;
    };
    const Case cases[] = {
        {"20:00-21:00 with pads of 300 and 600 s downloaded at 23:00", kDay, seconds(600), seconds(300),
         hours(1), DateTime::utc(2024, 5, 1, 20, 0), DateTime::utc(2024, 5, 1, 19, 55), minutes(75), false},
        {"ended 15 days ago on a 7-day archive",
         7 * kDay,
         {},
         {},
         hours(1),
         now.addSeconds(-15 * 86400 - 3600),
         now.addSeconds(-7 * 86400),
         hours(1),
         true},
        {"36 hours ago on a one-day archive",
         kDay,
         {},
         {},
         hours(1),
         now.addSeconds(-36 * 3600),
         now.addSeconds(-24 * 3600),
         hours(1),
         true},
        {"36 hours ago on a two-day archive",
         2 * kDay,
         {},
         {},
         hours(1),
         now.addSeconds(-36 * 3600),
         now.addSeconds(-36 * 3600),
         hours(1),
         false},
        {"the pad reaches just past the archive",
         kDay,
         {},
         seconds(300),
         hours(1),
         now.addSeconds(-24 * 3600 + 299),
         now.addSeconds(-24 * 3600),
         hours(1) + seconds(300),
         true},
        {"starts exactly at the archive's edge",
         kDay,
         {},
         {},
         hours(1),
         now.addSeconds(-24 * 3600),
         now.addSeconds(-24 * 3600),
         hours(1),
         false},
        {"five hours give four",
         kDay,
         {},
         {},
         hours(5),
         now.addSeconds(-10 * 3600),
         now.addSeconds(-10 * 3600),
         hours(4),
         true},
        {"twenty seconds give a minute",
         kDay,
         {},
         {},
         seconds(20),
         now.addSeconds(-3600),
         now.addSeconds(-3600),
         seconds(60),
         true},
        {"started 10 minutes ago, 30 long: what is there",
         kDay,
         {},
         {},
         minutes(30),
         now.addSeconds(-600),
         now.addSeconds(-600),
         minutes(10),
         true},
        // Less than a whole second aired: nothing is cut to it.
        {"half a second of it aired",
         kDay,
         {},
         {},
         minutes(30),
         now.addMillis(-500),
         now.addMillis(-500),
         minutes(30),
         false},
        {"exactly one second aired",
         kDay,
         {},
         {},
         minutes(30),
         now.addSeconds(-1),
         now.addSeconds(-1),
         seconds(1),
         true},
        {"in the future: starts now", kDay, {}, {}, minutes(30), now.addSeconds(600), now, minutes(30), true},
        {"ends exactly now", kDay, seconds(600), seconds(300), minutes(45), now.addSeconds(-3600),
         now.addSeconds(-3900), minutes(60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DvrDownloadWindow w =
            computeDvrDownloadWindow(c.depth, now, c.padAfter, c.padBefore, c.duration, c.start);
        EXPECT_EQ(w.start.toUtc().toIsoString(), c.windowStart.toUtc().toIsoString());
        EXPECT_EQ(w.duration.count(), c.windowLength.count());
        EXPECT_EQ(w.clamped, c.clamped);
    }
}

TEST(DvrDownloadMath, LengthsAreRealTimeAcrossADaylightSavingNight) {
    // The autumn night in Paris: 01:30 to 03:30 on the wall is three hours of programme.
    const DateTime start = DateTime::utc(2024, 10, 26, 23, 30); // 01:30 CEST
    const DateTime end = DateTime::utc(2024, 10, 27, 2, 30);    // 03:30 CET
    const DateTime now = DateTime::utc(2024, 10, 27, 12, 0);
    const DvrDownloadWindow w = computeDvrDownloadWindow(kDay, now, minutes(10), minutes(5),
                                                         microseconds(end.micros() - start.micros()), start);
    EXPECT_EQ(w.start, start.addSeconds(-300));
    EXPECT_EQ(w.duration, hours(3) + minutes(15));
    EXPECT_FALSE(w.clamped);
}
