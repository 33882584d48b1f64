/*
 * Turns instants, programmes and scroll offsets into the positions, labels and looks of the guide
 * grid. floorOf snaps now to a half hour, windowAt spans a window around that point, and xFor and
 * timelineWidth measure along it at one shared scale. Labels go by local calendar dates, positions
 * by plain microsecond differences. Nothing is stored, so related results agree only when the
 * calls get the same now and window.
 */
#include "ui/widgets/guide_grid_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelv {

namespace {

constexpr int64_t kMicrosPerMinute = 60LL * 1000 * 1000;
constexpr int64_t kMicrosPerHour = 60 * kMicrosPerMinute;

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

QString hhmm(const DateTime& t) {
    const CivilTime c = t.toLocal().civil();
    return twoDigits(c.hour) + u':' + twoDigits(c.minute);
}

// Days since the epoch of the instant's local date.
int64_t localDay(const DateTime& t) {
    const CivilTime c = t.toLocal().civil();
    return daysFromCivil(c.year, unsigned(c.month), unsigned(c.day));
}

// Takes the colour by value, so the shared palette constants keep their own alpha.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

int GuideGridRules::hoursBackFor(int64_t maxCatchupDays) {
    // Without catch-up a short past stays visible; one day gives 24 hours, and three days or more
    // stop at 72.
    if (maxCatchupDays <= 0) return 6;
    return int(std::clamp<int64_t>(maxCatchupDays * 24, 6, 72));
}

DateTime GuideGridRules::floorOf(const DateTime& now) {
    const DateTime local = now.toLocal();
    const CivilTime c = local.civil();
    // Time elapsed since the last half hour: 14:47:12 gives (17 * 60 + 12) s = 1032 s, and taking
    // that off leaves 14:30:00.
    const int64_t past = int64_t((c.minute % 30) * 60 + c.second) * 1000000 + c.microsecond;
    return local.addMicros(-past);
}

GuideWindow GuideGridRules::windowAt(const DateTime& now, int hoursBack) {
    const DateTime floor = floorOf(now);
    return {.start = floor.addMicros(-hoursBack * kMicrosPerHour),
            .end = floor.addMicros(kFutureHours * kMicrosPerHour),
            .hoursBack = hoursBack};
}

double GuideGridRules::xFor(const GuideWindow& window, const DateTime& t) {
    // Instants outside the window land on its edges, so a programme that began earlier starts at x
    // = 0. std::clamp needs start <= end.
    const int64_t at = std::clamp(t.micros(), window.start.micros(), window.end.micros());
    // The integer division drops the part minute before scaling: 90 min 40 s counts as 90 and
    // gives 216 px.
    return double((at - window.start.micros()) / kMicrosPerMinute) * kPxPerMinute;
}

double GuideGridRules::timelineWidth(const GuideWindow& window) {
    // The same whole-minute arithmetic as xFor, so the window's end falls exactly on this width: 6
    // hours back plus 12 ahead is 1080 minutes, 2592 px.
    return double((window.end.micros() - window.start.micros()) / kMicrosPerMinute) * kPxPerMinute;
}

QString GuideGridRules::shortDay(const DateTime& now, const DateTime& t) {
    static constexpr std::array<const char16_t*, 7> kDays{u"Mon", u"Tue", u"Wed", u"Thu",
                                                          u"Fri", u"Sat", u"Sun"};
    // Dates are compared, not elapsed hours: 23:50 and 00:10 are twenty minutes apart, yet the
    // second is "Tmrw".
    const int64_t days = localDay(t) - localDay(now);
    if (days == 0) return QStringLiteral("Today");
    if (days == 1) return QStringLiteral("Tmrw");
    if (days == -1) return QStringLiteral("Yday");
    // 1970-01-01 was a Thursday.
    const int64_t weekday = ((localDay(t) % 7) + 7 + 3) % 7;
    // The table starts on Monday, so day 0 gives (0 + 7 + 3) % 7 = 3, "Thu". The + 7 offsets the
    // negative remainder of days before 1970: day -1 gives 9 % 7 = 2, "Wed".
    return QString::fromUtf16(kDays[size_t(weekday)]);
}

bool GuideGridRules::isLocalMidnight(const DateTime& t) {
    const CivilTime c = t.toLocal().civil();
    return c.hour == 0 && c.minute == 0;
}

QString GuideGridRules::slotLabel(const DateTime& now, const DateTime& tick) {
    if (isLocalMidnight(tick)) return shortDay(now, tick) + u' ' + hhmm(tick);
    return hhmm(tick);
}

QString GuideGridRules::windowRangeLabel(const DateTime& now, const GuideWindow& window) {
    // An end at 00:00 already belongs to the next day, so a window from 06:00 to midnight takes
    // the long form.
    if (localDay(window.start) == localDay(window.end))
        return hhmm(window.start) + u'\u2013' + hhmm(window.end);
    return shortDay(now, window.start) + u' ' + hhmm(window.start) + u" \u2013 " + shortDay(now, window.end) +
           u' ' + hhmm(window.end);
}

GuideCellLook GuideGridRules::cellLook(double left, double width, const EpgProgram& program,
                                       const DateTime& now, bool catchupAvailable, bool reminded,
                                       bool translucent, double rowHeight) {
    GuideCellLook look;
    look.state = program.isAiringAt(now)       ? GuideCellState::airing
                 : program.end().isBefore(now) ? GuideCellState::ended
                                               : GuideCellState::upcoming;
    const bool airing = look.state == GuideCellState::airing;
    // A programme still on air counts as replayable too when catch-up is available.
    look.replayable = catchupAvailable && look.state != GuideCellState::upcoming;
    look.background = airing                                   ? withAlpha(kAccent, 0.35)
                      : look.state == GuideCellState::upcoming ? kUpcoming
                                                               : kEnded;
    // Replaces whatever alpha was chosen above, including the 0.35 of an airing box.
    if (translucent) look.background.setAlphaF(0.78f);
    // The first match wins: airing hides a reminder's colour, and a reminder hides the replay
    // tint. The mark below ranks replay above the reminder instead.
    look.border = airing            ? kAccent
                  : reminded        ? kNowLine
                  : look.replayable ? withAlpha(kAccent, 0.55)
                                    : kDivider;
    const double w = width;
    const double gap = w >= 6 ? 1 : 0;
    // A 100 px cell in a 44 px row becomes a box 98 wide and 40 high; the lower bounds keep a
    // sliver visible and the height from going negative.
    look.box = QRectF(left + gap, 2, std::max(1.0, w - 2 * gap), std::max(0.0, rowHeight - 4));
    look.inset = w >= 28 ? 6 : w >= 14 ? 2 : 0;
    // At 2.4 px a minute the title needs about 6 minutes of programme, the mark 15 and the time
    // 39.
    look.showTitle = w >= 14;
    look.showTime = w >= 92;
    look.bold = airing;
    if (w >= 36)
        look.mark = look.replayable ? GuideCellMark::history
                    : reminded      ? GuideCellMark::bell
                                    : GuideCellMark::none;
    look.timeColor = look.replayable ? kAccent : kMuted;
    return look;
}

GuideGridRules::RowRange GuideGridRules::prefetchRows(double offset, double viewport, double rowHeight,
                                                      int count) {
    const int first = std::clamp(int(std::floor(offset / rowHeight)), 0, count);
    // The extra rows are added before rounding up: offset 100, viewport 440 and 44 px rows give
    // 12.27 + 8, so last is 21 and first is 2.
    const int last = std::clamp(int(std::ceil((offset + viewport) / rowHeight + kPrefetchBelow)), 0, count);
    return {first, last};
}

double GuideGridRules::centredOffset(double start, double extent, double viewport, double maxOffset) {
    // A 100 px element at 500 in an 800 px viewport gives 500 + 50 - 400 = 150. The inner max
    // keeps the clamp's bounds in order when the content is shorter than the viewport and
    // maxOffset is negative.
    return std::clamp(start + extent / 2 - viewport / 2, 0.0, std::max(0.0, maxOffset));
}

} // namespace zelv
