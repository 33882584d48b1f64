/*
 * Turns times and durations into display text, with small formatters that build on each other:
 * clock and dayLabel feed clockWithDay, which feeds the DVR and programme labels. Day comparisons
 * go through localDate, so they all agree on where a day begins. The caller passes the current
 * time in, and nothing is stored here.
 */
#include "ui/widgets/player/player_labels.h"

#include "models/calendar_date.h"
#include "models/playback/player_clock.h"
#include "ui/widgets/ui_localization.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// Pads but never cuts: 5 gives "05", 120 stays "120".
QString two(int64_t n) {
    return QString::number(n).rightJustified(2, u'0');
}

QDate localDate(const DateTime& t) {
    const CalendarDate d = CalendarDate::of(t.toLocal());
    return QDate(d.year, d.month, d.day);
}

} // namespace

// Here m counts all minutes, not those within the hour. 3729 s gives m = 62 and h = 1, then 62 -
// 60 = 2 and 3729 - 3720 = 9, so "1:02:09". Negative input shows "0:00".
QString formatPlayheadDuration(std::chrono::milliseconds d) {
    const int64_t s = std::max<int64_t>(0, d.count() / 1000);
    const int64_t m = s / 60;
    const int64_t h = s / 3600;
    if (h < 1) return QString::number(m) + u':' + two(s - 60 * m);
    return QString::number(h) + u':' + two(m - 60 * h) + u':' + two(s - 60 * m);
}

QString formatVodLeftClock(std::chrono::milliseconds duration, std::chrono::milliseconds position,
                           bool showRemaining) {
    if (!showRemaining) return formatPlayheadDuration(position);
    // A position at or past the end gives "-0:00" instead of a negative time.
    const auto left = duration > position ? duration - position : std::chrono::milliseconds(0);
    return u'-' + formatPlayheadDuration(left);
}

QString PlayerLabels::clock(const DateTime& t) {
    const CivilTime c = t.toLocal().civil();
    return two(c.hour) + u':' + two(c.minute);
}

// Compares dates, so 23:50 to 00:10 the next day counts as 1 although 20 minutes pass. The result
// is negative when `to` lies on an earlier date.
int PlayerLabels::calendarDaysBetween(const DateTime& from, const DateTime& to) {
    return int(localDate(from).daysTo(localDate(to)));
}

QString PlayerLabels::dayLabel(const DateTime& t, const DateTime& now) {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = localDate(t);
    // Qt numbers weekdays from Monday = 1 and months from 1, hence the - 1 for both tables.
    const QString base = QString::fromLatin1(kDays[date.dayOfWeek() - 1]) + u' ' +
                         QString::number(date.day()) + u' ' + QString::fromLatin1(kMonths[date.month() - 1]);
    switch (calendarDaysBetween(now, t)) {
    case 0:
        return uiLocalization().message(u"todayStamp"_s, {base});
    case 1:
        return uiLocalization().message(u"tomorrowStamp"_s, {base});
    case -1:
        return uiLocalization().message(u"yesterdayStamp"_s, {base});
    default:
        return base;
    }
}

QString PlayerLabels::clockWithDay(const DateTime& t, const DateTime& now) {
    if (calendarDaysBetween(now, t) == 0) return clock(t);
    return dayLabel(t, now) + u' ' + clock(t);
}

QString PlayerLabels::delay(std::chrono::milliseconds d) {
    if (d >= std::chrono::seconds(1)) return u'-' + formatPlayerClock(d, false);
    return uiLocalization().message(u"liveBadge"_s);
}

QString PlayerLabels::dvrLabel(std::chrono::milliseconds behind, const std::optional<QString>& programTitle,
                               const DateTime& now) {
    if (behind < std::chrono::seconds(1)) {
        if (programTitle) return u"DVR · "_s + *programTitle;
        return uiLocalization().message(u"dvrScrubHint"_s);
    }
    // The playhead's wall time: 90 s behind at 21:05:00 gives 21:03:30, shown as "(21:03)".
    const DateTime at = now.addMillis(-behind.count());
    const QString when = u" ("_s + clockWithDay(at, now) + u')';
    if (!programTitle) return delay(behind) + when;
    return delay(behind) + u" · "_s + *programTitle + when;
}

QString PlayerLabels::programScrubLabel(bool liveNow, std::optional<double> scrub,
                                        std::chrono::milliseconds behind, const DateTime& programStart,
                                        const DateTime& programEnd, const QString& title,
                                        const DateTime& wallClock, double liveFraction, const DateTime& now) {
    DateTime shown = wallClock;
    const int64_t length = programEnd.millis() - programStart.millis();
    if (scrub && length > 0) {
        // The inner clamp keeps the upper bound within 0..1, since std::clamp needs low <= high.
        // For a programme from 20:00 to 21:00 with half of it aired, a drag to 0.8 is held at 0.5
        // and shows 20:30. A programme without a positive length keeps the wall clock.
        const double f = std::clamp(*scrub, 0.0, std::clamp(liveFraction, 0.0, 1.0));
        shown = programStart.addMillis(std::llround(double(length) * f));
    }
    const QString c = clockWithDay(shown, now);
    if (liveNow || behind < std::chrono::seconds(1)) return u"LIVE · "_s + title + u" · "_s + c;
    return delay(behind) + u" · "_s + title + u" · "_s + c;
}

QString PlayerLabels::programWindow(const DateTime& start, const DateTime& end, const DateTime& now) {
    // A programme that ends exactly at midnight ends on the next date and so takes the long form
    // with both day labels.
    if (localDate(start) == localDate(end))
        return dayLabel(start, now) + u" · "_s + clock(start) + u"–"_s + clock(end);
    return dayLabel(start, now) + u' ' + clock(start) + u" – "_s + dayLabel(end, now) + u' ' + clock(end);
}

} // namespace zelv
