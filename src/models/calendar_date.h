#pragma once

// A day of the calendar without time of day or zone (an episode's air date).

#include <QString>

#include <compare>
#include <cstdint>

namespace zelv {

class Clock;
class DateTime;

struct CalendarDate {
    int year = 1970;
    int month = 1;
    int day = 1;

    auto operator<=>(const CalendarDate&) const = default;

    // The day of the instant in its own zone (UTC or local).
    static CalendarDate of(const DateTime& instant);
    // Today's local calendar date.
    static CalendarDate today(const Clock& clock);
    // The day that holds the instant `days` whole days after 1970-01-01.
    static CalendarDate fromDaysSinceEpoch(int64_t days);

    // "2024-03-09"
    QString toIsoString() const;
    // Local midnight of the day.
    DateTime toLocalDateTime() const;
};

} // namespace zelv
