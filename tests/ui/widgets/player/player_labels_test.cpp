// The player's clock, day and DVR texts.

#include "ui/widgets/player/player_labels.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Checks the player's text builders: playhead and time-left clocks, day labels, programme windows,
// and the delay, DVR and scrubber labels. Functions that need the present moment take it as an
// argument, so the expected texts don't depend on when the tests run. Durations need no zone and
// use a plain test, while the day and clock texts share a fixture that pins the local zone to
// Berlin and resets it after each test.
TEST(PlayerLabelsTest, PlayheadAndLeftClocks) {
    EXPECT_EQ(formatPlayheadDuration(seconds(59 * 60 + 59)), u"59:59"_s);
    EXPECT_EQ(formatPlayheadDuration(seconds(3600)), u"1:00:00"_s);
    EXPECT_EQ(formatPlayheadDuration(seconds(65)), u"1:05"_s);
    EXPECT_EQ(formatPlayheadDuration(seconds(3729)), u"1:02:09"_s);
    // Fractions of a second are cut off, not rounded, so 999 ms is still 0:00.
    EXPECT_EQ(formatPlayheadDuration(milliseconds(999)), u"0:00"_s);
    const milliseconds length = seconds(3723);
    EXPECT_EQ(formatVodLeftClock(length, seconds(307), false), u"5:07"_s);
    // The last argument switches from the played time to the time left: 3723 s less 307 s is 3416
    // s, which is 56:56.
    EXPECT_EQ(formatVodLeftClock(length, seconds(307), true), u"-56:56"_s);
    // Past the end the time left is zero, never negative.
    EXPECT_EQ(formatVodLeftClock(seconds(60), seconds(75), true), u"-0:00"_s);
}

class PlayerDayLabelsTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin")); }
    void TearDown() override { DateTime::resetLocalZone(); }
};

TEST_F(PlayerDayLabelsTest, CountsCalendarDaysAlsoAcrossAClockChange) {
    // Summer time ends in Berlin on 27 Oct 2024: that Sunday has 25 hours.
    const DateTime now = DateTime::local(2024, 10, 26, 23, 30);
    EXPECT_EQ(PlayerLabels::dayLabel(DateTime::local(2024, 10, 26, 8, 0), now), u"Today · Sat 26 Oct"_s);
    // This moment is 25 h 15 min ahead and the next one 47 h 15 min back, yet each is one calendar
    // day away. Rounding the elapsed time to whole days would turn the second into two days.
    EXPECT_EQ(PlayerLabels::dayLabel(DateTime::local(2024, 10, 27, 23, 45), now), u"Tomorrow · Sun 27 Oct"_s);
    EXPECT_EQ(PlayerLabels::dayLabel(DateTime::local(2024, 10, 25, 0, 15), now), u"Yesterday · Fri 25 Oct"_s);
    // Just after midnight the next day is tomorrow, even though less than 24 h ahead.
    EXPECT_EQ(PlayerLabels::dayLabel(DateTime::local(2024, 10, 27, 0, 5), now), u"Tomorrow · Sun 27 Oct"_s);
    // On the 25-hour day, 24 hours after half past midnight is still the same date.
    const DateTime earlyMorning = DateTime::local(2024, 10, 27, 0, 30);
    // The day starts at UTC+2 and ends at UTC+1, so 24 hours after 00:30 the clock shows 23:30 on
    // the same date.
    EXPECT_EQ(PlayerLabels::calendarDaysBetween(earlyMorning, earlyMorning.addSeconds(24 * 3600)), 0);
    // Three days away there is no day word, and the date stands alone.
    EXPECT_EQ(PlayerLabels::dayLabel(DateTime::local(2024, 10, 29, 12, 0), now), u"Tue 29 Oct"_s);
}

TEST_F(PlayerDayLabelsTest, ProgrammeWindowsAndClocks) {
    const DateTime now = DateTime::local(2024, 3, 4, 20, 0);
    EXPECT_EQ(PlayerLabels::programWindow(DateTime::local(2024, 3, 4, 21, 0),
                                          DateTime::local(2024, 3, 4, 22, 0), now),
              u"Today · Mon 4 Mar · 21:00–22:00"_s);
    // This window crosses midnight, so each end carries its own day label. In the window above
    // both ends share a date, which is then written once in front of the times.
    EXPECT_EQ(PlayerLabels::programWindow(DateTime::local(2024, 3, 4, 23, 30),
                                          DateTime::local(2024, 3, 5, 0, 30), now),
              u"Today · Mon 4 Mar 23:30 – Tomorrow · Tue 5 Mar 00:30"_s);
    EXPECT_EQ(PlayerLabels::clock(DateTime::local(2024, 3, 4, 0, 30)), u"00:30"_s);
    // A clock on the present day leaves the day out; any day word would be redundant there.
    EXPECT_EQ(PlayerLabels::clockWithDay(DateTime::local(2024, 3, 4, 18, 5), now), u"18:05"_s);
    EXPECT_EQ(PlayerLabels::clockWithDay(DateTime::local(2024, 3, 3, 18, 5), now),
              u"Yesterday · Sun 3 Mar 18:05"_s);
}

TEST_F(PlayerDayLabelsTest, DelayAndDvrLabels) {
    const DateTime now = DateTime::local(2024, 3, 4, 20, 0);
    // A delay below one second counts as being at the live edge, so small jitter does not show as
    // -0:00.
    EXPECT_EQ(PlayerLabels::delay(milliseconds(900)), u"LIVE"_s);
    EXPECT_EQ(PlayerLabels::delay(seconds(75)), u"-1:15"_s);
    EXPECT_EQ(PlayerLabels::delay(seconds(3725)), u"-1:02:05"_s);
    // With no delay to show, the label falls back to the title, or to a hint when there is no
    // title either. The 500 ms case below is treated the same way.
    EXPECT_EQ(PlayerLabels::dvrLabel(milliseconds(0), std::nullopt, now), u"DVR · scrub to go back"_s);
    EXPECT_EQ(PlayerLabels::dvrLabel(milliseconds(500), u"News"_s, now), u"DVR · News"_s);
    // The clock in brackets is now less the delay: 20:00:00 minus 90 s is 19:58:30, printed
    // without its seconds.
    EXPECT_EQ(PlayerLabels::dvrLabel(seconds(90), std::nullopt, now), u"-1:30 (19:58)"_s);
    EXPECT_EQ(PlayerLabels::dvrLabel(seconds(90), u"News"_s, now), u"-1:30 · News (19:58)"_s);
}

// The programme scrubber's label over a programme from 19:30 to 20:30, live at 20:00 (half aired).
TEST_F(PlayerDayLabelsTest, ProgrammeScrubLabels) {
    const DateTime now = DateTime::local(2024, 3, 4, 20, 0);
    const DateTime start = DateTime::local(2024, 3, 4, 19, 30);
    const DateTime end = DateTime::local(2024, 3, 4, 20, 30);
    struct Case {
        const char* name;
        bool liveNow;
        // No value means that nobody is dragging; otherwise it is a fraction of the programme's
        // length, from its start.
        std::optional<double> scrub;
        milliseconds behind;
        DateTime wallClock;
        const char16_t* expected;
    };
    // Without a drag the clock comes from wallClock. During a drag it comes from the start plus
    // the fraction of the 60 minutes, which is why those cases can pass now as wallClock and still
    // expect 19:42. A fraction of 0.9 would be 20:24, but the aired share of 0.5 limits it to
    // 20:00.
    const Case cases[] = {
        {"at the edge", true, std::nullopt, milliseconds(0), now, u"LIVE · News · 20:00"},
        {"under a second behind", false, std::nullopt, milliseconds(800), now, u"LIVE · News · 20:00"},
        {"paused five minutes back", false, std::nullopt, seconds(300), DateTime::local(2024, 3, 4, 19, 55),
         u"-5:00 · News · 19:55"},
        // A drag previews its place: a fifth of the programme is 19:42.
        {"dragging", false, 0.2, seconds(18 * 60), now, u"-18:00 · News · 19:42"},
        // A drag past the aired half stops at the live place.
        {"dragged past live", false, 0.9, seconds(0), now, u"LIVE · News · 20:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerLabels::programScrubLabel(c.liveNow, c.scrub, c.behind, start, end, u"News"_s,
                                                  c.wallClock, 0.5, now),
                  QString::fromUtf16(c.expected))
            << c.name;
}

} // namespace
} // namespace zelv::test
