#pragma once

// The rich details of one title (a film, a series or an episode) as the detail screens show
// them; the library keeps them in its details cache and stores them per profile.

#include "base/date_time.h"
#include "models/cast_member.h"
#include "models/series_season_details.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// Immutable and implicitly shared: a copy shares one Data block.
class MediaDetails {
public:
    // Every field in declaration order (the order of the JSON form).
    struct Data {
        QString id{};    // required: the key in the details cache
        QString title{}; // required
        std::optional<QString> mediaItemId{};
        std::optional<int64_t> tmdbId{};
        std::optional<QString> simklId{};
        std::optional<QString> traktId{};
        std::optional<int64_t> anilistId{};
        std::optional<QString> imdbId{};
        std::optional<int64_t> tvdbId{};
        std::optional<QString> plot{};
        std::optional<QString> posterUrl{};
        std::optional<QString> backdropUrl{};
        QStringList genres{};
        std::optional<double> rating{};
        std::optional<int64_t> year{};
        std::optional<Duration> runtime{}; // JSON key "runtimeMs"
        QList<CastMember> cast{};          // in billing order
        std::optional<QString> trailerUrl{};
        std::optional<QString> trailerKey{}; // YouTube video key
        std::optional<int64_t> collectionId{};
        std::optional<QString> collectionName{};
        QList<SeriesSeasonDetails> seasons{};
        std::optional<int64_t> seasonNumber{};
        std::optional<int64_t> episodeNumber{};
        QStringList tags{};
        std::optional<QString> contentRating{};
        std::optional<QString> studio{};
        std::optional<QString> originalTitle{};
        std::optional<QString> releaseDate{}; // as the source wrote it
        std::optional<DateTime> updatedAt{};
    };

    // Fields copyWith may replace; nullopt keeps the value, so copyWith never clears. id,
    // simklId, traktId, imdbId, tvdbId, runtime, collectionId, collectionName, seasonNumber and
    // episodeNumber always come from the record copied.
    struct CopyWith {
        std::optional<QString> title{};
        std::optional<QString> mediaItemId{};
        std::optional<int64_t> tmdbId{};
        std::optional<int64_t> anilistId{};
        std::optional<QString> plot{};
        std::optional<QString> posterUrl{};
        std::optional<QString> backdropUrl{};
        std::optional<QStringList> genres{};
        std::optional<double> rating{};
        std::optional<int64_t> year{};
        std::optional<QList<CastMember>> cast{};
        std::optional<QString> trailerUrl{};
        std::optional<QString> trailerKey{};
        std::optional<QList<SeriesSeasonDetails>> seasons{};
        std::optional<QStringList> tags{};
        std::optional<QString> contentRating{};
        std::optional<QString> studio{};
        std::optional<QString> originalTitle{};
        std::optional<QString> releaseDate{};
        std::optional<DateTime> updatedAt{};
    };

    MediaDetails();
    explicit MediaDetails(Data data);

    const Data& data() const { return *d; }
    const QString& id() const { return d->id; }
    const QString& title() const { return d->title; }
    const std::optional<QString>& mediaItemId() const { return d->mediaItemId; }
    const std::optional<int64_t>& tmdbId() const { return d->tmdbId; }
    const std::optional<QString>& simklId() const { return d->simklId; }
    const std::optional<QString>& traktId() const { return d->traktId; }
    const std::optional<int64_t>& anilistId() const { return d->anilistId; }
    const std::optional<QString>& imdbId() const { return d->imdbId; }
    const std::optional<int64_t>& tvdbId() const { return d->tvdbId; }
    const std::optional<QString>& plot() const { return d->plot; }
    const std::optional<QString>& posterUrl() const { return d->posterUrl; }
    const std::optional<QString>& backdropUrl() const { return d->backdropUrl; }
    const QStringList& genres() const { return d->genres; }
    const std::optional<double>& rating() const { return d->rating; }
    const std::optional<int64_t>& year() const { return d->year; }
    const std::optional<Duration>& runtime() const { return d->runtime; }
    const QList<CastMember>& cast() const { return d->cast; }
    const std::optional<QString>& trailerUrl() const { return d->trailerUrl; }
    const std::optional<QString>& trailerKey() const { return d->trailerKey; }
    const std::optional<int64_t>& collectionId() const { return d->collectionId; }
    const std::optional<QString>& collectionName() const { return d->collectionName; }
    const QList<SeriesSeasonDetails>& seasons() const { return d->seasons; }
    const std::optional<int64_t>& seasonNumber() const { return d->seasonNumber; }
    const std::optional<int64_t>& episodeNumber() const { return d->episodeNumber; }
    const QStringList& tags() const { return d->tags; }
    const std::optional<QString>& contentRating() const { return d->contentRating; }
    const std::optional<QString>& studio() const { return d->studio; }
    const std::optional<QString>& originalTitle() const { return d->originalTitle; }
    const std::optional<QString>& releaseDate() const { return d->releaseDate; }
    const std::optional<DateTime>& updatedAt() const { return d->updatedAt; }

    // trailerUrl when not empty, else the YouTube watch page of trailerKey, else nullopt.
    std::optional<QString> youtubeTrailerUrl() const;
    bool hasTrailer() const;

    MediaDetails copyWith(const CopyWith& changes) const;

    // All 30 keys in field order, absent fields as null.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a value of the wrong type or a missing id; cast members and
    // seasons that cannot be read are skipped.
    static MediaDetails fromJson(const JsonObject& obj);

private:
    std::shared_ptr<const Data> d;
};

} // namespace zelv
