#pragma once

// One episode in the title details cache.

#include "base/date_time.h"
#include "models/calendar_date.h"
#include "models/episode_play_variant.h"
#include "models/header_map.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// Immutable and implicitly shared.
class SeriesEpisodeDetails {
public:
    struct Data {
        QString id{};              // required
        int64_t episodeNumber = 0; // required
        int64_t seasonNumber = 0;  // required
        QString title{};           // required
        std::optional<QString> plot{};
        std::optional<QString> thumbnailUrl{};
        std::optional<Duration> duration{}; // JSON key "durationMs"
        std::optional<CalendarDate> airDate{};
        std::optional<QString> playUrl{};
        std::optional<int64_t> tmdbId{};
        std::optional<QString> torrentFile{};
        std::optional<QString> resolution{};
        QList<EpisodePlayVariant> playVariants{};
        HeaderMap httpHeaders{};
    };

    // Fields copyWith may replace; nullopt keeps the value. id, episodeNumber, seasonNumber,
    // airDate and tmdbId always come from the record copied.
    struct CopyWith {
        std::optional<QString> title{};
        std::optional<QString> plot{};
        std::optional<QString> thumbnailUrl{};
        std::optional<Duration> duration{};
        std::optional<QString> playUrl{};
        std::optional<QList<EpisodePlayVariant>> playVariants{};
        std::optional<QString> resolution{};
        std::optional<QString> torrentFile{};
        std::optional<HeaderMap> httpHeaders{};
    };

    SeriesEpisodeDetails();
    explicit SeriesEpisodeDetails(Data data);

    const Data& data() const { return *d; }
    const QString& id() const { return d->id; }
    int64_t episodeNumber() const { return d->episodeNumber; }
    int64_t seasonNumber() const { return d->seasonNumber; }
    const QString& title() const { return d->title; }
    const std::optional<QString>& plot() const { return d->plot; }
    const std::optional<QString>& thumbnailUrl() const { return d->thumbnailUrl; }
    const std::optional<Duration>& duration() const { return d->duration; }
    const std::optional<CalendarDate>& airDate() const { return d->airDate; }
    const std::optional<QString>& playUrl() const { return d->playUrl; }
    const std::optional<int64_t>& tmdbId() const { return d->tmdbId; }
    const std::optional<QString>& torrentFile() const { return d->torrentFile; }
    const std::optional<QString>& resolution() const { return d->resolution; }
    const QList<EpisodePlayVariant>& playVariants() const { return d->playVariants; }
    const HeaderMap& httpHeaders() const { return d->httpHeaders; }

    SeriesEpisodeDetails copyWith(const CopyWith& changes) const;

    // id … durationMs, airDate only when set ("2024-03-09"), playUrl … playVariants, then
    // httpHeaders only when not empty.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a value of the wrong type; variants without a play URL and
    // variant objects that cannot be read are dropped.
    static SeriesEpisodeDetails fromJson(const JsonObject& obj);

private:
    std::shared_ptr<const Data> d;
};

} // namespace zelv
