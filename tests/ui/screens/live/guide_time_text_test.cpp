/*
 * Compares the guide's time texts (program windows, clock times, dates, day headings and day
 * counts) with literal strings, under a local zone fixed to Berlin so that the machine's own zone
 * cannot change the results.
 */
#include "ui/screens/live/guide_time_text.h"

#include "ui/widgets/ui_localization.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

class GuideTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone("Europe/Berlin")); }
    // The zone is set through a static call, not held by the fixture, so without this it would
    // carry over into later tests of the same process.
    void TearDown() override { DateTime::resetLocalZone(); }
};

TEST_F(GuideTimeTextTest, WindowsWithinOneDateAndAcrossMidnight) {
    struct Case {
        DateTime start;
        DateTime end;
        QString window;
    } const cases[] = {
        {DateTime::local(2026, 2, 3, 20, 0), DateTime::local(2026, 2, 3, 21, 0), u"20:00\u201321:00"_s},
        {DateTime::local(2026, 2, 3, 23, 30), DateTime::local(2026, 2, 4, 0, 30),
         u"Tue 3 Feb 23:30 \u2013 Wed 4 Feb 00:30"_s},
        {DateTime::local(2026, 12, 6, 7, 5), DateTime::local(2026, 12, 6, 7, 9), u"07:05\u201307:09"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuideTimeText::programWindow(c.start, c.end), c.window);
    // A UTC instant is shown in local time.
    EXPECT_EQ(GuideTimeText::hhmm(DateTime::utc(2026, 7, 1, 22, 15)), u"00:15"_s);
    // Berlin is two hours ahead of UTC in July, so the date must be taken after the conversion:
    // 22:15 on the 1st is already the 2nd.
    EXPECT_EQ(GuideTimeText::calendarDate(DateTime::utc(2026, 7, 1, 22, 15)), u"Thu 2 Jul"_s);
}

TEST_F(GuideTimeTextTest, DayHeadingsCountCalendarDaysAcrossDaylightSaving) {
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // The night of 29 March 2026 has 23 hours in Berlin.
    const DateTime now = DateTime::local(2026, 3, 28, 23, 50);
    // Dates decide the heading, not elapsed hours: 27 March 00:10 lies 47 h 40 min back and is
    // still "Yesterday", while 30 March 00:10 is 23 h 20 min ahead and gets no "Tomorrow".
    struct Case {
        DateTime start;
        QString heading;
    } const cases[] = {
        {DateTime::local(2026, 3, 28, 6, 0), u"Today \u00b7 Sat 28 Mar"_s},
        {DateTime::local(2026, 3, 29, 23, 30), u"Tomorrow \u00b7 Sun 29 Mar"_s},
        {DateTime::local(2026, 3, 27, 0, 10), u"Yesterday \u00b7 Fri 27 Mar"_s},
        {DateTime::local(2026, 3, 30, 0, 10), u"Mon 30 Mar"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuideTimeText::dayHeading(l10n, c.start, now), c.heading) << c.heading.toStdString();
    // Less than 24 hours later across the short night, and two calendar days on.
    EXPECT_EQ(GuideTimeText::calendarDaysFrom(now, now.addSeconds(23 * 3600 + 20 * 60)), 2);
}

} // namespace
} // namespace zelv
