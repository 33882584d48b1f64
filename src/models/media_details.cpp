/*
 * Keeps the details of one title in a const data block behind a shared pointer, and converts them
 * to and from JSON. Nothing changes a block once it is wrapped: copyWith and fromJson fill a plain
 * Data value and hand it to the constructor, which makes a new block. writeJson and fromJson use
 * the same keys, so a new field has to be added to both, and to copyWith when it may be replaced.
 */
#include "models/media_details.h"

#include "base/json.h"
#include "models/skipping_list_reader.h"

#include <QUrl>

namespace zelv {

namespace {

// Default-made records share this one block instead of allocating their own, which works because
// the block is const. The function-local static is built on first use, and C++ makes that
// initialisation thread-safe.
const std::shared_ptr<const MediaDetails::Data>& emptyData() {
    static const auto empty = std::make_shared<const MediaDetails::Data>();
    return empty;
}

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// An absent list reads as empty, but a single element that is not a string fails the whole record.
// That is stricter than the cast and seasons, where only the unreadable entry is lost.
QStringList readTextArray(const JsonObject& obj, std::string_view key) {
    QStringList out;
    const auto array = obj.optArray(key);
    if (!array) return out;
    out.reserve(array->size());
    for (const JsonValue& element : *array) {
        if (!element.isString())
            throw JsonFormatError(
                QStringLiteral("JSON member \"%1\" holds an element that is not a string").arg(keyText(key)));
        out.append(element.toString());
    }
    return out;
}

std::optional<Duration> readMillis(const JsonObject& obj, std::string_view key) {
    const auto ms = obj.optIntToken(key);
    if (!ms) return std::nullopt;
    return millisToDuration(*ms);
}

void writeDuration(JsonWriter& w, std::string_view key, const std::optional<Duration>& d) {
    w.key(key);
    if (d)
        w.value(durationToMillis(*d));
    else
        w.null();
}

} // namespace

MediaDetails::MediaDetails() : d(emptyData()) {}
MediaDetails::MediaDetails(Data data) : d(std::make_shared<const Data>(std::move(data))) {}

// The result is set exactly when hasTrailer is true, so the two must keep the same tests. An empty
// trailerUrl counts as none and lets trailerKey take over.
std::optional<QString> MediaDetails::youtubeTrailerUrl() const {
    if (d->trailerUrl && !d->trailerUrl->isEmpty()) return d->trailerUrl;
    // The key is percent-encoded so that it stays one query value: "a b&c" becomes "a%20b%26c",
    // where a bare "&" would start another parameter.
    if (d->trailerKey && !d->trailerKey->isEmpty())
        return QStringLiteral("https://www.youtube.com/watch?v=") +
               QString::fromLatin1(QUrl::toPercentEncoding(*d->trailerKey));
    return std::nullopt;
}

bool MediaDetails::hasTrailer() const {
    return (d->trailerUrl && !d->trailerUrl->isEmpty()) || (d->trailerKey && !d->trailerKey->isEmpty());
}

// Title, genres, cast, seasons and tags are unwrapped because their fields are not optional; the
// others are assigned as they are. A given empty list does replace the old one, since only nullopt
// means no change.
MediaDetails MediaDetails::copyWith(const CopyWith& c) const {
    Data next = *d;
    if (c.title) next.title = *c.title;
    if (c.mediaItemId) next.mediaItemId = c.mediaItemId;
    if (c.tmdbId) next.tmdbId = c.tmdbId;
    if (c.anilistId) next.anilistId = c.anilistId;
    if (c.plot) next.plot = c.plot;
    if (c.posterUrl) next.posterUrl = c.posterUrl;
    if (c.backdropUrl) next.backdropUrl = c.backdropUrl;
    if (c.genres) next.genres = *c.genres;
    if (c.rating) next.rating = c.rating;
    if (c.year) next.year = c.year;
    if (c.cast) next.cast = *c.cast;
    if (c.trailerUrl) next.trailerUrl = c.trailerUrl;
    if (c.trailerKey) next.trailerKey = c.trailerKey;
    if (c.seasons) next.seasons = *c.seasons;
    if (c.tags) next.tags = *c.tags;
    if (c.contentRating) next.contentRating = c.contentRating;
    if (c.studio) next.studio = c.studio;
    if (c.originalTitle) next.originalTitle = c.originalTitle;
    if (c.releaseDate) next.releaseDate = c.releaseDate;
    if (c.updatedAt) next.updatedAt = c.updatedAt;
    return MediaDetails(std::move(next));
}

// Cast members and seasons write themselves into the same writer, between the array brackets
// opened here. The runtime is stored as whole milliseconds under "runtimeMs", the key that
// readMillis reads.
void MediaDetails::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", d->id);
    w.field("title", d->title);
    w.field("mediaItemId", d->mediaItemId);
    w.field("tmdbId", d->tmdbId);
    w.field("simklId", d->simklId);
    w.field("traktId", d->traktId);
    w.field("anilistId", d->anilistId);
    w.field("imdbId", d->imdbId);
    w.field("tvdbId", d->tvdbId);
    w.field("plot", d->plot);
    w.field("posterUrl", d->posterUrl);
    w.field("backdropUrl", d->backdropUrl);
    w.field("genres", d->genres);
    w.field("rating", d->rating);
    w.field("year", d->year);
    writeDuration(w, "runtimeMs", d->runtime);
    w.key("cast").beginArray();
    for (const CastMember& m : d->cast)
        m.writeJson(w);
    w.endArray();
    w.field("trailerUrl", d->trailerUrl);
    w.field("trailerKey", d->trailerKey);
    w.field("collectionId", d->collectionId);
    w.field("collectionName", d->collectionName);
    w.key("seasons").beginArray();
    for (const SeriesSeasonDetails& s : d->seasons)
        s.writeJson(w);
    w.endArray();
    w.field("seasonNumber", d->seasonNumber);
    w.field("episodeNumber", d->episodeNumber);
    w.field("tags", d->tags);
    w.field("contentRating", d->contentRating);
    w.field("studio", d->studio);
    w.field("originalTitle", d->originalTitle);
    w.field("releaseDate", d->releaseDate);
    w.key("updatedAt");
    if (d->updatedAt)
        w.value(d->updatedAt->toIsoString());
    else
        w.null();
    w.endObject();
}

std::string MediaDetails::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

// A missing title becomes the empty text, while a missing id throws. Fields are read in order, so
// the first bad one ends the reading and no partly filled record gets out.
MediaDetails MediaDetails::fromJson(const JsonObject& obj) {
    Data data;
    data.id = obj.requireString("id");
    data.title = obj.stringOr("title", QString());
    data.mediaItemId = obj.optString("mediaItemId");
    data.tmdbId = obj.optInt("tmdbId");
    data.simklId = obj.optString("simklId");
    data.traktId = obj.optString("traktId");
    data.anilistId = obj.optInt("anilistId");
    data.imdbId = obj.optString("imdbId");
    data.tvdbId = obj.optInt("tvdbId");
    data.plot = obj.optString("plot");
    data.posterUrl = obj.optString("posterUrl");
    data.backdropUrl = obj.optString("backdropUrl");
    data.genres = readTextArray(obj, "genres");
    data.rating = obj.optDouble("rating");
    data.year = obj.optInt("year");
    data.runtime = readMillis(obj, "runtimeMs");
    // An absent cast leaves the default empty list.
    if (auto cast = obj.optArray("cast"))
        data.cast = readObjectList<CastMember>(*cast, u"details", "cast member", &CastMember::fromJson);
    data.trailerUrl = obj.optString("trailerUrl");
    data.trailerKey = obj.optString("trailerKey");
    data.collectionId = obj.optInt("collectionId");
    data.collectionName = obj.optString("collectionName");
    if (auto seasons = obj.optArray("seasons"))
        data.seasons = readObjectList<SeriesSeasonDetails>(*seasons, u"details", "season",
                                                           &SeriesSeasonDetails::fromJson);
    data.seasonNumber = obj.optInt("seasonNumber");
    data.episodeNumber = obj.optInt("episodeNumber");
    data.tags = readTextArray(obj, "tags");
    data.contentRating = obj.optString("contentRating");
    data.studio = obj.optString("studio");
    data.originalTitle = obj.optString("originalTitle");
    data.releaseDate = obj.optString("releaseDate");
    data.updatedAt = obj.optDateTime("updatedAt");
    return MediaDetails(std::move(data));
}

} // namespace zelv
