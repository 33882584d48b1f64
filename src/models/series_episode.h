#pragma once

// One episode of a series as the series screen and the player's episode lists show it.

#include "base/date_time.h"
#include "models/calendar_date.h"
#include "models/episode_play_variant.h"
#include "models/header_map.h"

#include <QList>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

class JsonValue;

// Immutable and implicitly shared. No JSON form of its own.
class SeriesEpisode {
public:
    struct Data {
        QString id{};                                       // required
        int64_t episodeNumber = 0;                          // required
        int64_t seasonNumber = 0;                           // required
        QString title{};                                    // required
        QString containerExtension = QStringLiteral("mp4"); // required; "mp4" when the source names none
        std::optional<QString> plot{};
        std::optional<QString> thumbnailUrl{};
        std::optional<Duration> duration{};
        std::optional<CalendarDate> airDate{}; // a local calendar date
        std::optional<QString> playUrl{};
        std::optional<QString> torrentFile{};
        std::optional<QString> resolution{};
        QList<EpisodePlayVariant> playVariants{};
        HeaderMap httpHeaders{};
    };

    // Fields copyWith may replace; nullopt keeps the value. id, episodeNumber, seasonNumber,
    // containerExtension and httpHeaders always come from the episode copied.
    struct CopyWith {
        std::optional<QString> title{};
        std::optional<QString> plot{};
        std::optional<QString> thumbnailUrl{};
        std::optional<Duration> duration{};
        std::optional<CalendarDate> airDate{};
        std::optional<QString> playUrl{};
        std::optional<QString> torrentFile{};
        std::optional<QString> resolution{};
        std::optional<QList<EpisodePlayVariant>> playVariants{};
    };

    SeriesEpisode();
    explicit SeriesEpisode(Data data);

    const Data& data() const { return *d; }
    const QString& id() const { return d->id; }
    int64_t episodeNumber() const { return d->episodeNumber; }
    int64_t seasonNumber() const { return d->seasonNumber; }
    const QString& title() const { return d->title; }
    const QString& containerExtension() const { return d->containerExtension; }
    const std::optional<QString>& plot() const { return d->plot; }
    const std::optional<QString>& thumbnailUrl() const { return d->thumbnailUrl; }
    const std::optional<Duration>& duration() const { return d->duration; }
    const std::optional<CalendarDate>& airDate() const { return d->airDate; }
    const std::optional<QString>& playUrl() const { return d->playUrl; }
    const std::optional<QString>& torrentFile() const { return d->torrentFile; }
    const std::optional<QString>& resolution() const { return d->resolution; }
    const QList<EpisodePlayVariant>& playVariants() const { return d->playVariants; }
    const HeaderMap& httpHeaders() const { return d->httpHeaders; }

    SeriesEpisode copyWith(const CopyWith& changes) const;

    // No play URL and no variant with one: the source must resolve the episode first.
    bool needsPlaybackResolve() const;
    // Airs after today's local date (an episode airing today is not upcoming).
    bool isUpcoming(const CalendarDate& today) const;
    bool isUpcoming(const Clock& clock = Clock::system()) const;
    // "S01E05"; numbers of three digits or more in full.
    QString shortLabel() const;
    // The variants, else one built from the episode's own play URL, else none.
    QList<EpisodePlayVariant> effectiveVariants() const;

    // An air date from whatever a source gives: a date-time (its own calendar day), epoch
    // seconds (up to 10^12) or milliseconds (the UTC day), or a text (an integer as that
    // number, else an ISO-8601 date or date-time read from its first 10 characters, else in
    // full). nullopt for everything it cannot read, numbers out of range included.
    static std::optional<CalendarDate> parseAirDate(const JsonValue& value);
    static std::optional<CalendarDate> parseAirDate(const DateTime& value);
    static std::optional<CalendarDate> parseAirDate(const std::optional<DateTime>& value);
    static std::optional<CalendarDate> parseAirDate(const QString& value);
    static std::optional<CalendarDate> parseAirDate(double number);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    static std::optional<CalendarDate> parseAirDate(T number) {
        return airDateFromEpochNumber(static_cast<int64_t>(number));
    }

private:
    static std::optional<CalendarDate> airDateFromEpochNumber(int64_t n);

    std::shared_ptr<const Data> d;
};

} // namespace zelv
