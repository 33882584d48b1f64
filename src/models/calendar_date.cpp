/*
 * Converts a bare calendar day to and from instants, day counts and text, leaving the calendar
 * arithmetic to helpers.
 */
#include "models/calendar_date.h"

#include "base/date_time.h"

namespace zelv {

CalendarDate CalendarDate::of(const DateTime& instant) {
    const CivilTime c = instant.civil();
    return {c.year, c.month, c.day};
}

CalendarDate CalendarDate::today(const Clock& clock) {
    // Converted first, because of() reads the day in whatever zone the instant carries.
    return of(clock.now().toLocal());
}

CalendarDate CalendarDate::fromDaysSinceEpoch(int64_t days) {
    CalendarDate d;
    civilFromDays(days, d.year, d.month, d.day);
    return d;
}

QString CalendarDate::toIsoString() const {
    return formatCalendarDate(year, month, day);
}

DateTime CalendarDate::toLocalDateTime() const {
    return DateTime::local(year, month, day);
}

} // namespace zelv
