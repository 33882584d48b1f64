/*
 * Finds the start time in a catch-up address and answers how a clip from that time may be played
 * and sought. parseTimeshiftStart locates the stamp and parseTimeshiftStamp reads it, trying the
 * dated patterns before a bare run of digits. The remaining functions work on times and offsets
 * passed in and keep nothing.
 */
#include "models/playback/timeshift_window.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace zelv {

using std::chrono::milliseconds;

namespace {

std::optional<DateTime> civil(int y, int mo, int d, int h, int mi, int s) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    return DateTime::utc(y, mo, d, h, mi, s);
}

// Only kIso has a sixth group, and that one is optional; absent seconds count as 0.
std::optional<DateTime> fromMatch(const QRegularExpressionMatch& m, bool withSeconds) {
    const auto n = [&](int i) { return m.captured(i).toInt(); };
    const int seconds = withSeconds && !m.captured(6).isEmpty() ? n(6) : 0;
    return civil(n(1), n(2), n(3), n(4), n(5), seconds);
}

} // namespace

std::optional<DateTime> parseTimeshiftStamp(const QString& text) {
    static const QRegularExpression kHourMinute(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[:\\-](\\d{2})-(\\d{2})$"));
    static const QRegularExpression kColons(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}):(\\d{2}):(\\d{2})$"));
    static const QRegularExpression kIso(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?$"));
    // Trimmed again after decoding, since "%20" at either end only then becomes a space.
    const QString value = QUrl::fromPercentEncoding(text.trimmed().toUtf8()).trimmed();
    if (QRegularExpressionMatch m = kHourMinute.match(value); m.hasMatch()) return fromMatch(m, false);
    if (QRegularExpressionMatch m = kColons.match(value); m.hasMatch()) return fromMatch(m, false);
    if (QRegularExpressionMatch m = kIso.match(value); m.hasMatch()) return fromMatch(m, true);
    // Just the first 14 units are read and the rest ignored: "20240501203000" is 20:30:00 on 1 May
    // 2024. The sign check is needed because toLongLong accepts a leading "+" or "-".
    if (value.size() >= 14) {
        const QStringView digits = QStringView(value).left(14);
        bool ok = false;
        digits.toLongLong(&ok);
        if (ok && digits.front() != u'-' && digits.front() != u'+') {
            const auto part = [&](int from, int len) { return digits.mid(from, len).toInt(); };
            return civil(part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2), part(12, 2));
        }
    }
    return std::nullopt;
}

std::optional<DateTime> parseTimeshiftStart(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid()) return std::nullopt;
    const QUrlQuery query(parsed);
    // An unreadable "start" does not end the search: the path is tried next. The value is passed
    // still encoded, as parseTimeshiftStamp decodes it.
    if (query.hasQueryItem(QStringLiteral("start")))
        if (std::optional<DateTime> start =
                parseTimeshiftStamp(query.queryItemValue(QStringLiteral("start"), QUrl::FullyEncoded)))
            return start;
    const QStringList segments = parsed.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    const qsizetype at = segments.indexOf(QStringLiteral("timeshift"));
    // The stamp is the fourth segment after the first "timeshift", as in
    // "/timeshift/a/b/60/2024-05-01:20-30/7.ts".
    if (at < 0 || at + 4 >= segments.size()) return std::nullopt;
    return parseTimeshiftStamp(segments.at(at + 4));
}

QString catchupClipId(const QString& streamId, const DateTime& start) {
    return u"dvr-" + streamId + u'-' + QString::number(start.millis());
}

Duration continuousTimeshiftDuration(const DateTime& now, const DateTime& start) {
    const int64_t behind = now.micros() - start.micros();
    if (behind <= 0) return kTimeshiftAheadClip;
    const Duration wanted = Duration(behind) + kTimeshiftPastClip;
    return std::clamp<Duration>(wanted, kTimeshiftAheadClip, kTimeshiftPastClip);
}

bool shouldJoinLiveAfterTimeshift(milliseconds behind) {
    return behind <= milliseconds(2000);
}

bool canSeekWithinTimeshiftClip(milliseconds offset, const OpenClip& clip) {
    constexpr milliseconds kEndMargin{2000};
    if (offset < milliseconds::zero()) return false;
    const bool known = clip.duration >= milliseconds(1);
    // An HLS clip of unknown duration accepts every offset from zero up.
    if (clip.hls) return !known || offset <= clip.duration - kEndMargin;
    if (known && offset > clip.duration - kEndMargin) return false;
    // Other clips can go back freely but forward only a little: at 100 s with the buffer at 110 s,
    // the limits are 112 s and 113 s, so 113 s is the furthest.
    return offset <= clip.position + milliseconds(12000) ||
           offset <= std::max(clip.position, clip.buffer) + milliseconds(3000);
}

} // namespace zelv
