/*
 * Turns one entry of a Trakt list into a TraktIdHit, reading numeric ids through trackerIdInt so
 * that numbers and numeric texts both work.
 */
#include "models/trackers/trakt_id_hit.h"

#include "base/json.h"

namespace zelv {

std::optional<int64_t> trackerIdInt(const JsonValue& v) {
    if (v.isNumber()) return v.toInt();
    if (!v.isString()) return std::nullopt;
    const QString t = v.toString().trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // The whole text has to parse: " 42 " gives 42, while "42a", an empty text or a value beyond
    // 64 bits gives none.
    if (!ok) return std::nullopt;
    return int64_t(n);
}

namespace {

std::optional<QString> trimmed(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    return t;
}

} // namespace

std::optional<TraktIdHit> TraktIdHit::fromApiEntry(const JsonObject& entry, const QString& kind) {
    // An entry without a nested object is read as the media object itself. Otherwise the member
    // named by `kind` comes first, then "movie", then "show".
    JsonObject media = entry;
    if (std::optional<JsonObject> own = entry.optObject(kind.toStdString()))
        media = *own;
    else if (std::optional<JsonObject> movie = entry.optObject("movie"))
        media = *movie;
    else if (std::optional<JsonObject> show = entry.optObject("show"))
        media = *show;
    TraktIdHit hit;
    hit.title = trimmed(media, "title").value_or(QString());
    const JsonObject ids = media.optObject("ids").value_or(JsonObject());
    hit.tmdbId = trackerIdInt(ids.value("tmdb"));
    hit.tvdbId = trackerIdInt(ids.value("tvdb"));
    hit.traktId = trackerIdInt(ids.value("trakt"));
    hit.imdbId = trimmed(ids, "imdb");
    hit.slug = trimmed(ids, "slug");
    // A TVDB id or a slug alone does not keep the entry.
    if (hit.title.isEmpty() && !hit.tmdbId && !hit.imdbId && !hit.traktId) return std::nullopt;
    hit.isShow = kind == u"show" || entry.contains("show");
    hit.year = media.optInt("year");
    // The listing time sits on the entry, beside the nested media object, not inside it.
    if (std::optional<QString> listed = entry.optString("listed_at")) hit.listedAt = DateTime::parse(*listed);
    return hit;
}

} // namespace zelv
