#include "models/series_episode.h"

#include "base/json.h"
#include "base/text.h"

#include <cmath>
#include <limits>

namespace zelv {

namespace {

const std::shared_ptr<const SeriesEpisode::Data>& emptyData() {
    static const auto empty = std::make_shared<const SeriesEpisode::Data>();
    return empty;
}

// Sources give seconds up to this value and milliseconds above it.
constexpr int64_t kLargestSecondsCount = 1'000'000'000'000;
// The range of instants the stored forms can hold: 100,000,000 days from the epoch.
constexpr int64_t kLargestMillis = 8'640'000'000'000'000;
constexpr int64_t kMillisPerDay = 86'400'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Decimal digits with an optional sign.
bool isIntegerText(const QString& s) {
    qsizetype i = (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < u'0' || s[i] > u'9') return false;
    return true;
}

// The value of an integer text; nullopt when it does not fit.
std::optional<int64_t> wholeInteger(const QString& s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i == s.size()) return std::nullopt;
    int64_t n = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (n > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return negative ? -n : n;
}

QString twoDigits(int64_t v) {
    return QString::number(v).rightJustified(2, u'0');
}

} // namespace

SeriesEpisode::SeriesEpisode() : d(emptyData()) {}
SeriesEpisode::SeriesEpisode(Data data) : d(std::make_shared<const Data>(std::move(data))) {}

SeriesEpisode SeriesEpisode::copyWith(const CopyWith& c) const {
    Data next = *d;
    if (c.title) next.title = *c.title;
    if (c.plot) next.plot = c.plot;
    if (c.thumbnailUrl) next.thumbnailUrl = c.thumbnailUrl;
    if (c.duration) next.duration = c.duration;
    if (c.airDate) next.airDate = c.airDate;
    if (c.playUrl) next.playUrl = c.playUrl;
    if (c.torrentFile) next.torrentFile = c.torrentFile;
    if (c.resolution) next.resolution = c.resolution;
    if (c.playVariants) next.playVariants = *c.playVariants;
    return SeriesEpisode(std::move(next));
}

bool SeriesEpisode::needsPlaybackResolve() const {
    if (!text::isBlank(d->playUrl)) return false;
    for (const EpisodePlayVariant& v : d->playVariants)
        if (!text::isBlank(v.playUrl())) return false;
    return true;
}

bool SeriesEpisode::isUpcoming(const CalendarDate& today) const {
    return d->airDate && *d->airDate > today;
}

bool SeriesEpisode::isUpcoming(const Clock& clock) const {
    return d->airDate && isUpcoming(CalendarDate::today(clock));
}

QString SeriesEpisode::shortLabel() const {
    return u'S' + twoDigits(d->seasonNumber) + u'E' + twoDigits(d->episodeNumber);
}

QList<EpisodePlayVariant> SeriesEpisode::effectiveVariants() const {
    if (!d->playVariants.isEmpty()) return d->playVariants;
    if (text::isBlank(d->playUrl)) return {};
    const QString resolution = d->resolution ? text::trim(*d->resolution) : QString();
    EpisodePlayVariant::Data v;
    v.id = d->id;
    v.label = resolution.isEmpty() ? QStringLiteral("Default") : resolution;
    v.playUrl = text::trim(*d->playUrl);
    v.resolution = d->resolution;
    v.torrentFile = d->torrentFile;
    v.httpHeaders = d->httpHeaders;
    return {EpisodePlayVariant(std::move(v))};
}

std::optional<CalendarDate> SeriesEpisode::airDateFromEpochNumber(int64_t n) {
    if (n <= 0) return std::nullopt;
    if (n <= kLargestSecondsCount) return CalendarDate::fromDaysSinceEpoch(n / kSecondsPerDay);
    // Beyond what an instant can hold: unreadable, like any other bad value.
    if (n > kLargestMillis) return std::nullopt;
    return CalendarDate::fromDaysSinceEpoch(n / kMillisPerDay);
}

std::optional<CalendarDate> SeriesEpisode::parseAirDate(double number) {
    if (!std::isfinite(number)) return std::nullopt;
    const double whole = std::trunc(number);
    // Saturate: anything this large is out of range anyway.
    if (whole >= 9.2e18) return airDateFromEpochNumber(std::numeric_limits<int64_t>::max());
    if (whole <= 0) return std::nullopt;
    return airDateFromEpochNumber(static_cast<int64_t>(whole));
}

std::optional<CalendarDate> SeriesEpisode::parseAirDate(const DateTime& value) {
    return CalendarDate::of(value);
}

std::optional<CalendarDate> SeriesEpisode::parseAirDate(const std::optional<DateTime>& value) {
    return value ? parseAirDate(*value) : std::nullopt;
}

std::optional<CalendarDate> SeriesEpisode::parseAirDate(const QString& value) {
    const QString t = text::trim(value);
    if (t.isEmpty()) return std::nullopt;
    if (isIntegerText(t)) {
        // Too many digits for a number: an instant out of range.
        const auto n = wholeInteger(t);
        return n ? airDateFromEpochNumber(*n) : std::nullopt;
    }
    auto parsed = DateTime::parse(t.left(10));
    if (!parsed) parsed = DateTime::parse(t);
    if (!parsed) return std::nullopt;
    return CalendarDate::of(*parsed);
}

std::optional<CalendarDate> SeriesEpisode::parseAirDate(const JsonValue& value) {
    if (value.isMissing()) return std::nullopt;
    if (value.isNumber()) {
        if (value.isDouble()) return parseAirDate(value.toDouble());
        return airDateFromEpochNumber(value.toInt());
    }
    return parseAirDate(value.textForm());
}

} // namespace zelv
