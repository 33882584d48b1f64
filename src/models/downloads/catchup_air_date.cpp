/*
 * Reads the start time out of a catch-up item's id, formats it as a label and works out where
 * playback of a clip resumes. catchupAirDateLabelOf goes to the id only when the item has no
 * release date of its own. Failure at any step is an empty optional, not an error.
 */
#include "models/downloads/catchup_air_date.h"

#include "models/media_item.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelv {

std::optional<DateTime> catchupStartOf(const MediaItem& item) {
    if (item.kind() != MediaKind::catchup) return std::nullopt;
    const QString& id = item.id();
    static const QString kPrefix = QStringLiteral("dvr-");
    if (!id.startsWith(kPrefix)) return std::nullopt;
    // In "dvr-42-1700000000000" the last dash is at 6, past the four-character prefix. In "dvr-42"
    // it is the prefix's own dash at 3, and in "dvr--5" it is at 4 with no stream id before it, so
    // both give none.
    const qsizetype dash = id.lastIndexOf(u'-');
    // "dvr-", at least one character of stream id, "-", digits to the end.
    if (dash <= kPrefix.size() || dash + 1 >= id.size()) return std::nullopt;
    const QStringView digits = QStringView(id).mid(dash + 1);
    // Checked by hand because toLongLong would also take a leading "+" or white space.
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong millis = digits.toLongLong(&ok);
    // Held in microseconds: a count beyond that range is no time.
    if (!ok || millis > std::numeric_limits<int64_t>::max() / 1000) return std::nullopt;
    return DateTime::fromMillis(millis, false);
}

QString formatCatchupAirDate(const DateTime& time) {
    // Converted first, so a time held in UTC is also shown in local time.
    const CivilTime c = time.toLocal().civil();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return formatCalendarDate(c.year, c.month, c.day) + u' ' + two(c.hour) + u':' + two(c.minute);
}

std::optional<QString> catchupAirDateLabelOf(const MediaItem& item) {
    if (item.releaseDate()) {
        const QString trimmed = item.releaseDate()->trimmed();
        // A blank release date counts as missing and falls through to the start in the id.
        if (!trimmed.isEmpty()) return trimmed;
    }
    if (const std::optional<DateTime> start = catchupStartOf(item)) return formatCatchupAirDate(*start);
    return std::nullopt;
}

std::optional<DateTime> catchupResumeWallClock(std::optional<Duration> itemDuration,
                                               std::optional<Duration> programDuration,
                                               std::optional<DateTime> start, double progress) {
    if (!start) return std::nullopt;
    const std::optional<Duration> length =
        programDuration && durationToMillis(*programDuration) > 0 ? programDuration : itemDuration;
    // NaN is no progress.
    const double held = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    if (!length || length->count() <= 0 || held <= 0.02) return start;
    // For a clip of 60 minutes a progress of 0.5 resumes 30 minutes after the start, 0.99 is cut
    // to 0.95 and resumes at 57 minutes, and 0.01 has already returned the start itself.
    const double part = std::min(held, 0.95);
    return start->addMicros(std::llround(double(length->count()) * part));
}

} // namespace zelv
