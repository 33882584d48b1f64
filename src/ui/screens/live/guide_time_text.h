#pragma once

// The clock and date texts of the live screens: hours and minutes on a 24-hour clock, dates with
// fixed English weekday and month abbreviations in every language, programme windows and the
// guide's day headings. All in the device's local time.

#include "base/date_time.h"

#include <QString>

namespace zelv {

class AppLocalizations;

class GuideTimeText {
public:
    GuideTimeText() = delete;

    // "07:05".
    static QString hhmm(const DateTime& instant);
    // "Mon 3 Feb".
    static QString calendarDate(const DateTime& instant);
    // "20:00–21:00" within one date; "Mon 3 Feb 23:30 – Tue 4 Feb 00:30" across dates.
    static QString programWindow(const DateTime& start, const DateTime& end);
    // Calendar days from now's local date to the instant's, whatever the length of the days.
    static int calendarDaysFrom(const DateTime& now, const DateTime& instant);
    // "Today · Mon 3 Feb", "Tomorrow · …", "Yesterday · …", else the date alone.
    static QString dayHeading(const AppLocalizations& l10n, const DateTime& start, const DateTime& now);
};

} // namespace zelv
