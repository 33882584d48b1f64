/*
 * Checks the arithmetic behind fetching from a channel's archive: the window to download, the
 * snapping of a record length to fixed choices, and the suggested end of a recording. Three of the
 * tests are tables of inputs and expected results. The present moment is passed in as `now`, so
 * results don't depend on when the tests run. The suggested-end test also swaps the local zone
 * DateTime uses and restores it after each row.
 */
#include "models/downloads/dvr_download_math.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono;

namespace {

constexpr Duration kDay = hours(24);

} // namespace

TEST(DvrDownloadMath, WindowIsPaddedThenHeldToTheArchive) {
    const DateTime now = DateTime::utc(2024, 5, 1, 23, 0);
    // Rows are filled by position, and four of these fields share one type, so a swapped pair
    // would still compile. padAfter comes before padBefore, as in the call below; {} is a zero
    // pad.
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
    // The padded start is held between the archive's edge and now, and moving it keeps the length:
    // 299 s inside the edge with a 300 s pad lands 1 s outside, so the start moves up and the
    // length stays 65 minutes. Lengths are held between one minute and four hours, then cut to
    // what has aired, which may be less than that minute. clamped is true when the window was
    // changed beyond its pads.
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
    // The length is the difference of two instants, 23:30 to 02:30 UTC, so three hours, though the
    // wall clock readings differ by two. The pads add 5 and 10 minutes.
    const DvrDownloadWindow w = computeDvrDownloadWindow(kDay, now, minutes(10), minutes(5),
                                                         microseconds(end.micros() - start.micros()), start);
    EXPECT_EQ(w.start, start.addSeconds(-300));
    EXPECT_EQ(w.duration, hours(3) + minutes(15));
    EXPECT_FALSE(w.clamped);
}

TEST(DvrDownloadMath, RecordLengthsSnapToTheDialogsChoices) {
    // The nearest choice wins and a tie goes up: 149 is 29 from 120 and 31 from 180, so it gives
    // 120, while 150 is 30 from both and gives 180.
    const std::pair<int, int> cases[] = {
        {10, 30},   {-5, 30},   {30, 30},   {44, 30},   {45, 60},   {75, 90},    {105, 120},
        {149, 120}, {150, 180}, {209, 180}, {210, 240}, {240, 240}, {1000, 240},
    };
    for (const auto& [minutes, snapped] : cases)
        EXPECT_EQ(snapCatchupRecordDurationMin(minutes), snapped) << minutes;
}

TEST(DvrDownloadMath, SuggestedEndSitsOnAFiveMinuteMarkInsideTheArchive) {
    // The destructor restores the zone at the end of the scope, so one row's zone can't leak into
    // the next row or another test.
    struct ZoneGuard {
        explicit ZoneGuard(const QTimeZone& zone) { DateTime::setLocalZoneForTesting(zone); }
        ~ZoneGuard() { DateTime::resetLocalZone(); }
    };
    const DateTime now = DateTime::utc(2024, 5, 1, 21, 7, 30);
    const DateTime dayAgo = now.addSeconds(-86400);
    const auto at = [](int h, int m, int s = 0) { return DateTime::utc(2024, 5, 1, h, m, s); };
    struct Case {
        const char* name;
        int zoneOffsetSeconds;
        DateTime earliest;
        std::optional<int> length;
        std::optional<DateTime> start;
        int lengthMinutes;
        DateTime end;
    };
    // Lengths are snapped first, so 45 minutes from 20:00 ends at 21:00. An end past now becomes
    // now rounded down to a mark, 21:07:30 to 21:05, and the length the aired time snapped, though
    // 17 aired minutes keep the 60. Leaving room after the earliest start beats the mark: 19:57:30
    // plus an hour is 20:57:30. With an offset of 180 s, local 21:10:30 rounds to 21:10, which is
    // 21:07 UTC.
    const Case cases[] = {
        {"nothing given: an hour up to now", 0, dayAgo, std::nullopt, std::nullopt, 60, at(21, 5)},
        {"45 minutes from 20:00", 0, dayAgo, 45, at(20, 0), 60, at(21, 0)},
        {"runs past now, 37 minutes aired", 0, dayAgo, 60, at(20, 30), 30, at(21, 5)},
        {"runs past now, 17 minutes aired", 0, dayAgo, 60, at(20, 50), 60, at(21, 5)},
        {"ended before the archive", 0, dayAgo, 60, DateTime::utc(2024, 4, 29, 20, 0), 60, at(21, 5)},
        {"the archive is shorter than the length", 0, now.addSeconds(-1800), 60, std::nullopt, 60, now},
        {"moved up to leave the length after the earliest start", 0, at(19, 57, 30), 60, at(19, 50), 60,
         at(20, 57, 30)},
        {"five-minute marks of the local clock", 180, dayAgo, 60, std::nullopt, 60, at(21, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneGuard zone{QTimeZone(c.zoneOffsetSeconds)};
        const CatchupRecordEnd got = suggestCatchupRecordEndWindow(c.earliest, c.length, c.start, now);
        EXPECT_EQ(got.lengthMinutes, c.lengthMinutes);
        EXPECT_EQ(got.end.toUtc().toIsoString(), c.end.toUtc().toIsoString());
    }
}
