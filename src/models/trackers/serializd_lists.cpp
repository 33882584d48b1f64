/*
 * Reads Serializd show objects into hits and turns those into tracker status rows or JSON. fromMap
 * takes the status from its caller and accepts more than one spelling of each member;
 * toStatusEntry and toJson then work from the hit alone. SerializdUserLists runs its five lists
 * through toStatusEntry in a fixed order.
 */
#include "models/trackers/serializd_lists.h"

#include "base/json.h"

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// The first key that is present settles the result, even if its value reads as none; later keys
// are tried only while the earlier ones are missing.
std::optional<QString> firstText(const JsonObject& o, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (!o.value(k).isMissing()) {
            std::optional<QString> t = o.optString(k);
            if (t) return t->trimmed();
            return t;
        }
    return std::nullopt;
}

std::optional<QString> normalizeImage(const std::optional<QString>& text, const QString& tmdbImageBase) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(u'/')) {
        QString base = tmdbImageBase;
        // Trailing slashes go so that the joined path has just one: base "B//" and "/a.jpg" give
        // "B/t/p/w500/a.jpg".
        while (base.endsWith(u'/'))
            base.chop(1);
        return base + u"/t/p/w500"_s + t;
    }
    return t;
}

} // namespace

std::optional<SerializdShowHit> SerializdShowHit::fromMap(const JsonObject& o, TrackerStatusKind status,
                                                          const QString& tmdbImageBase) {
    SerializdShowHit hit;
    hit.showId = (o.value("showId").isMissing() ? o.optInt("show_id") : o.optInt("showId")).value_or(0);
    hit.title = firstText(o, {"showName", "name", "title"}).value_or(QString());
    if (hit.showId < 1 && hit.title.isEmpty()) return std::nullopt;
    const JsonValue seasons = o.value("seasonIds").isMissing() ? o.value("season_ids") : o.value("seasonIds");
    if (seasons.isArray())
        for (const JsonValue& v : seasons.toArray())
            if (v.isNumber()) hit.seasonIds.append(v.toInt());
    // This must follow the check above, which needs the title still empty to turn away a show
    // without an id. Show 42 without a name becomes "TMDB 42".
    if (hit.title.isEmpty()) hit.title = u"TMDB "_s + QString::number(hit.showId);
    hit.posterUrl = normalizeImage(firstText(o, {"bannerImage", "posterPath", "posterUrl"}), tmdbImageBase);
    hit.dateAdded = DateTime::parse(firstText(o, {"dateAdded", "date_added"}));
    hit.status = status;
    return hit;
}

TrackerStatusEntry SerializdShowHit::toStatusEntry() const {
    // Progress is given only for a completed show, as 1.0, because a hit holds no episode counts.
    const bool id = showId >= 1;
    return TrackerStatusEntry(
        u"serializd"_s, status, title,
        {.tmdbId = id ? std::optional<int64_t>(showId) : std::nullopt,
         .progress = status == TrackerStatusKind::completed ? std::optional<double>(1.0) : std::nullopt,
         .updatedAt = dateAdded,
         .moviesOnly = false,
         .key = id ? std::optional<QString>(u"tmdb:"_s + QString::number(showId)) : std::nullopt});
}

// The member names are ones fromMap also reads, apart from status, which it takes as an argument.
std::string SerializdShowHit::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.field("showId", showId);
    w.field("title", title);
    w.field("status", toName(status));
    w.field("posterUrl", posterUrl);
    w.key("dateAdded");
    if (dateAdded)
        w.value(dateAdded->toIsoString());
    else
        w.null();
    w.key("seasonIds");
    w.beginArray();
    for (int64_t s : seasonIds)
        w.value(s);
    w.endArray();
    w.endObject();
    return w.take();
}

// The user name doesn't count: an account with a name and five empty lists is empty.
bool SerializdUserLists::isEmpty() const {
    return currentlyWatching.isEmpty() && watchlist.isEmpty() && droppedShows.isEmpty() &&
           pausedShows.isEmpty() && watched.isEmpty();
}

QList<TrackerStatusEntry> SerializdUserLists::toStatusEntries() const {
    QList<TrackerStatusEntry> out;
    for (const QList<SerializdShowHit>* list :
         {&currentlyWatching, &watchlist, &droppedShows, &pausedShows, &watched})
        for (const SerializdShowHit& h : *list) {
            // Hits can be filled without fromMap, so the id and title rule is checked again here.
            if (h.showId < 1 && h.title.trimmed().isEmpty()) continue;
            out.append(h.toStatusEntry());
        }
    return out;
}

} // namespace zelv
