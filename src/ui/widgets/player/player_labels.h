#pragma once

// The clock, day and delay texts of the player's bars, banner and sheets. All times are shown
// in local time; days count calendar dates, never 24-hour spans, so a change of the clocks never
// moves "Tomorrow".

#include "base/date_time.h"

#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

// 7:05 under an hour, 1:02:09 from one hour on (each part truncated).
QString formatPlayheadDuration(std::chrono::milliseconds d);
// The left clock of an on-demand bar: the position, or "-" and the time left.
QString formatVodLeftClock(std::chrono::milliseconds duration, std::chrono::milliseconds position,
                           bool showRemaining);

struct PlayerLabels {
    // Local "HH:mm".
    static QString clock(const DateTime& t);
    // Calendar days from the local date of `from` to the local date of `to`.
    static int calendarDaysBetween(const DateTime& from, const DateTime& to);
    // "Mon 3 Feb", with the today, tomorrow or yesterday stamp in front.
    static QString dayLabel(const DateTime& t, const DateTime& now);
    // The clock alone today, else the day label and the clock.
    static QString clockWithDay(const DateTime& t, const DateTime& now);
    // "-1:30" from one whole second on, else "LIVE".
    static QString delay(std::chrono::milliseconds d);
    // The live DVR label, behind the edge by `behind`, with the programme's title when known.
    static QString dvrLabel(std::chrono::milliseconds behind, const std::optional<QString>& programTitle,
                            const DateTime& now);
    // The programme scrubber's label: "LIVE · title · 21:05" at the edge, else the delay, the
    // title and the clock of the playhead (of the dragged place while `scrub` previews one, held
    // to the aired share `liveFraction`).
    static QString programScrubLabel(bool liveNow, std::optional<double> scrub,
                                     std::chrono::milliseconds behind, const DateTime& programStart,
                                     const DateTime& programEnd, const QString& title,
                                     const DateTime& wallClock, double liveFraction, const DateTime& now);
    // One date: "Today · Mon 3 Feb · 21:00–22:00"; across dates both day labels.
    static QString programWindow(const DateTime& start, const DateTime& end, const DateTime& now);
};

} // namespace zelv
