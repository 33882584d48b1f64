/*
 * Formats a duration as a clock label, splitting whole seconds into hours, minutes and seconds.
 */
#include "models/playback/player_clock.h"

#include <chrono>

namespace zelv {

QString formatPlayerClock(Duration d, bool padMinutes) {
    using namespace std::chrono;
    // Fractions are dropped, not rounded: 59.9 s shows as 00:59.
    const int64_t totalSeconds = std::max<int64_t>(0, duration_cast<seconds>(d).count());
    const int64_t hours = totalSeconds / 3600;
    const int64_t totalMinutes = totalSeconds / 60;
    const int64_t minutes = totalMinutes - 60 * hours;
    const int64_t secs = totalSeconds - 60 * totalMinutes;
    const auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Minutes take two digits once hours show, whatever padMinutes says.
    if (hours > 0) return QString::number(hours) + u':' + two(minutes) + u':' + two(secs);
    return (padMinutes ? two(minutes) : QString::number(minutes)) + u':' + two(secs);
}

} // namespace zelv
