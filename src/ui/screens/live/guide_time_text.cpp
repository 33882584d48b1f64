/*
 * Turns instants into the clock and date texts of the live screens, converting each to local civil
 * time first; the day headings and programme windows are put together from the two basic formats.
 */
#include "ui/screens/live/guide_time_text.h"

#include "l10n/app_localizations.h"

#include <QDate>

#include <array>

namespace zelv {

namespace {

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

QDate localDate(const DateTime& instant) {
    const CivilTime c = instant.toLocal().civil();
    return QDate(c.year, c.month, c.day);
}

} // namespace

QString GuideTimeText::hhmm(const DateTime& instant) {
    const CivilTime c = instant.toLocal().civil();
    return twoDigits(c.hour) + u':' + twoDigits(c.minute);
}

QString GuideTimeText::calendarDate(const DateTime& instant) {
    static constexpr std::array<const char16_t*, 7> kDays{u"Mon", u"Tue", u"Wed", u"Thu",
                                                          u"Fri", u"Sat", u"Sun"};
    static constexpr std::array<const char16_t*, 12> kMonths{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    // dayOfWeek() counts from 1 for Monday to 7 for Sunday and month() from 1 to 12, hence the
    // minus one; Monday 3 February reads kDays[0] and kMonths[1].
    const QDate date = localDate(instant);
    return QString::fromUtf16(kDays[size_t(date.dayOfWeek() - 1)]) + u' ' + QString::number(date.day()) +
           u' ' + QString::fromUtf16(kMonths[size_t(date.month() - 1)]);
}

QString GuideTimeText::programWindow(const DateTime& start, const DateTime& end) {
    if (localDate(start) == localDate(end)) return hhmm(start) + u'\u2013' + hhmm(end);
    return calendarDate(start) + u' ' + hhmm(start) + u" \u2013 " + calendarDate(end) + u' ' + hhmm(end);
}

int GuideTimeText::calendarDaysFrom(const DateTime& now, const DateTime& instant) {
    // Counts changes of date, not spans of 24 hours: from Monday 23:50 to Tuesday 00:10 is 1, so
    // dayHeading() says tomorrow after only twenty minutes.
    return int(localDate(now).daysTo(localDate(instant)));
}

QString GuideTimeText::dayHeading(const AppLocalizations& l10n, const DateTime& start, const DateTime& now) {
    const QString date = calendarDate(start);
    switch (calendarDaysFrom(now, start)) {
    case 0:
        return l10n.todayStamp(date);
    case 1:
        return l10n.tomorrowStamp(date);
    case -1:
        return l10n.yesterdayStamp(date);
    default:
        return date;
    }
}

} // namespace zelv
