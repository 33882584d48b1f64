/*
 * Converts SIMKL's JSON into records and writes most of them out again. The id helpers in the
 * simkl namespace are shared by the readers of library items, paused positions and related titles.
 * Library items also work out which episode count and progress to show. SimklActivities keeps text
 * stamps per list, so that a later copy can be compared with an earlier one to see which lists
 * changed; forEachStamp ties its cache form and its newest-stamp search to one list of fields.
 */
#include "models/trackers/simkl_records.h"

#include "base/json.h"
#include "models/trackers/trakt_id_hit.h"

#include <QRegularExpression>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> trimmedText(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    return t;
}

std::optional<DateTime> dateOf(const JsonObject& o, std::string_view key) {
    return DateTime::parse(o.optString(key));
}

void writeDate(JsonWriter& w, std::string_view key, const std::optional<DateTime>& at) {
    w.key(key);
    if (at)
        w.value(at->toIsoString());
    else
        w.null();
}

// Keys are tried in order, and one whose value isn't an object is passed over rather than refused.
std::optional<JsonObject> mediaObject(const JsonObject& entry, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (entry.value(k).isObject()) return entry.value(k).toObject();
    return std::nullopt;
}

} // namespace

namespace simkl {

std::optional<QString> idString(const JsonValue& v) {
    if (v.isMissingOrNull()) return std::nullopt;
    QString t;
    if (v.isString())
        t = v.toString();
    else if (v.isNumber() && double(v.toInt()) == v.toDouble())
        t = QString::number(v.toInt());
    else
        t = v.textForm();
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

SimklIds idsFromJson(const std::optional<JsonObject>& o) {
    SimklIds ids;
    if (!o) return ids;
    ids.simkl = idString(o->value("simkl"));
    ids.tmdb = trackerIdInt(o->value("tmdb"));
    ids.imdb = trimmedText(*o, "imdb");
    ids.tvdb = trackerIdInt(o->value("tvdb"));
    ids.anilist = o->value("anilist").isMissingOrNull() ? trackerIdInt(o->value("anilist_id"))
                                                        : trackerIdInt(o->value("anilist"));
    ids.slug = trimmedText(*o, "slug");
    return ids;
}

// Absent ids are left out rather than written as null, so an empty set gives {}. This writes a
// whole object value, so inside another object the caller must have written the key first.
void writeIds(JsonWriter& w, const SimklIds& ids) {
    w.beginObject();
    if (ids.simkl) w.field("simkl", *ids.simkl);
    if (ids.tmdb) w.field("tmdb", *ids.tmdb);
    if (ids.imdb) w.field("imdb", *ids.imdb);
    if (ids.tvdb) w.field("tvdb", *ids.tvdb);
    if (ids.anilist) w.field("anilist", *ids.anilist);
    if (ids.slug) w.field("slug", *ids.slug);
    w.endObject();
}

std::string idsToJson(const SimklIds& ids) {
    JsonWriter w;
    writeIds(w, ids);
    return w.take();
}

bool hasKeyId(const SimklIds& ids) {
    return ids.simkl || ids.tmdb || ids.imdb;
}

std::optional<QString> posterUrl(const std::optional<QString>& value, const QString& imageBase) {
    if (!value) return std::nullopt;
    const QString v = value->trimmed();
    if (v.isEmpty()) return std::nullopt;
    if (v.startsWith(u"http://") || v.startsWith(u"https://")) return v;
    QString base = imageBase;
    // Without this, a base ending in a slash would put a double one before posters: "B/" and
    // "12/ab" give "B/posters/12/ab_m.jpg".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/posters/"_s + v + u"_m.jpg"_s;
}

std::optional<std::pair<int, int>> parseNextToWatch(const std::optional<QString>& label) {
    if (!label) return std::nullopt;
    const QString t = label->trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Neither pattern is anchored, so a label may carry other text around the numbers. The digit
    // limits keep toInt in range, and static compiles each pattern just once. "2x05" has no S, so
    // it falls to the second pattern and gives (2, 5).
    static const QRegularExpression se(u"[Ss]([0-9]{1,2})\\s*[Ee]([0-9]{1,3})"_s);
    static const QRegularExpression x(u"([0-9]{1,2})\\s*[xX]\\s*([0-9]{1,3})"_s);
    QRegularExpressionMatch m = se.match(t);
    if (!m.hasMatch()) m = x.match(t);
    if (!m.hasMatch()) return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
}

} // namespace simkl

// These names go into the JSON forms and the history payload and are read back by
// simklWatchStatusFromName. After a rename, stored events with the old name would load as
// watching.
QString toName(SimklWatchStatus status) {
    switch (status) {
    case SimklWatchStatus::watching:
        return u"watching"_s;
    case SimklWatchStatus::completed:
        return u"completed"_s;
    case SimklWatchStatus::plantowatch:
        return u"plantowatch"_s;
    case SimklWatchStatus::hold:
        return u"hold"_s;
    case SimklWatchStatus::dropped:
        return u"dropped"_s;
    }
    return u"watching"_s;
}

std::optional<SimklWatchStatus> simklWatchStatusFromName(const QString& name) {
    // Comparing with toName keeps the spelling in one place, and the match is exact: "Hold" gives
    // none. A new status must be added to this list as well as to the switch.
    for (SimklWatchStatus s :
         {SimklWatchStatus::watching, SimklWatchStatus::completed, SimklWatchStatus::plantowatch,
          SimklWatchStatus::hold, SimklWatchStatus::dropped})
        if (toName(s) == name) return s;
    return std::nullopt;
}

SimklLibraryItem SimklLibraryItem::fromSyncEntry(const JsonObject& entry, const QString& itemKey,
                                                 const QString& imageBase) {
    const std::string key = itemKey.toStdString();
    // The caller's key is tried first, then the other names; with none, the media is empty and
    // title, ids, year and poster stay blank. Status, counts and the watch date come from the
    // entry itself, not from the media object.
    const JsonObject media = mediaObject(entry, {key, "show", "anime", "movie"}).value_or(JsonObject());
    SimklLibraryItem item;
    item.ids = simkl::idsFromJson(media.optObject("ids"));
    item.status = entry.optString("status");
    if (item.status) *item.status = item.status->trimmed().toLower();
    item.title = trimmedText(media, "title").value_or(QString());
    item.isShow = itemKey != u"movie";
    item.year = media.optInt("year");
    item.posterUrl = simkl::posterUrl(media.optString("poster"), imageBase);
    item.watchedEpisodes = entry.optInt("watched_episodes_count");
    item.totalEpisodes = entry.optInt("total_episodes_count");
    item.nextToWatch = trimmedText(entry, "next_to_watch");
    item.lastWatchedAt = dateOf(entry, "last_watched_at");
    return item;
}

// An item without a status counts as watching.
bool SimklLibraryItem::isWatchingStatus() const {
    const QString s = status.value_or(QString()).trimmed().toLower();
    return s.isEmpty() || s == u"watching";
}

// Lowers the stored count when it runs past the next episode. With next "S01E05" and 7 watched, 4
// is shown; with 3 watched, 3 stays, as the count is never raised. Only season 1 allows this,
// because in later seasons the episode number doesn't tell how many came before it.
std::optional<int64_t> SimklLibraryItem::displayWatchedEpisodes() const {
    if (!watchedEpisodes) return std::nullopt;
    if (const auto next = simkl::parseNextToWatch(nextToWatch);
        next && next->first == 1 && next->second >= 1 && *watchedEpisodes > next->second - 1)
        return next->second - 1;
    return watchedEpisodes;
}

// Uses the lowered count, so the share agrees with progressSubtitle: 4 of 10 gives 0.4. A missing
// or non-positive total gives none, which also keeps the division valid.
std::optional<double> SimklLibraryItem::episodeProgress() const {
    const std::optional<int64_t> shown = displayWatchedEpisodes();
    if (!shown || !totalEpisodes || *totalEpisodes <= 0) return std::nullopt;
    return std::clamp(double(*shown) / double(*totalEpisodes), 0.0, 1.0);
}

// Either part may be missing. With both, the text reads "4/10 eps", a middle dot and "Next
// S01E05"; with neither there is no subtitle.
std::optional<QString> SimklLibraryItem::progressSubtitle() const {
    QStringList parts;
    const std::optional<int64_t> shown = displayWatchedEpisodes();
    if (shown && totalEpisodes && *totalEpisodes > 0)
        parts << QString::number(*shown) + u'/' + QString::number(*totalEpisodes) + u" eps"_s;
    if (nextToWatch && !nextToWatch->trimmed().isEmpty()) parts << u"Next "_s + nextToWatch->trimmed();
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(u" \u00B7 "_s);
}

std::string SimklLibraryItem::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.field("title", title);
    w.field("isShow", isShow);
    w.key("ids");
    simkl::writeIds(w, ids);
    w.field("year", year);
    w.field("posterUrl", posterUrl);
    w.field("watchedEpisodes", watchedEpisodes);
    w.field("totalEpisodes", totalEpisodes);
    w.field("nextToWatch", nextToWatch);
    writeDate(w, "lastWatchedAt", lastWatchedAt);
    w.field("status", status);
    w.endObject();
    return w.take();
}

SimklPlayback SimklPlayback::fromApiEntry(const JsonObject& entry, const QString& imageBase) {
    const std::optional<JsonObject> movie = entry.optObject("movie");
    const std::optional<JsonObject> show = entry.optObject("show");
    const std::optional<JsonObject> episode = entry.optObject("episode");
    // A movie object wins over a show object. Without a movie the entry counts as a show, even
    // when the show object is missing too and the media is empty.
    const JsonObject media = movie ? *movie : show.value_or(JsonObject());
    SimklPlayback p;
    p.isShow = !movie;
    // The incoming progress is a percentage: 45 becomes 0.45, a missing one 0, and the clamp holds
    // 120 at 1.0.
    p.progress = std::clamp(entry.optDouble("progress").value_or(0.0) / 100.0, 0.0, 1.0);
    p.ids = simkl::idsFromJson(media.optObject("ids"));
    p.title = trimmedText(media, "title").value_or(QString());
    p.year = media.optInt("year");
    p.posterUrl = simkl::posterUrl(media.optString("poster"), imageBase);
    if (episode) {
        p.seasonNumber = episode->optInt("season");
        p.episodeNumber =
            episode->value("number").isMissing() ? episode->optInt("episode") : episode->optInt("number");
    }
    p.pausedAt = dateOf(entry, "paused_at");
    return p;
}

std::string SimklPlayback::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.field("progress", progress);
    w.field("isShow", isShow);
    w.key("ids");
    simkl::writeIds(w, ids);
    w.field("title", title);
    w.field("year", year);
    w.field("posterUrl", posterUrl);
    w.field("seasonNumber", seasonNumber);
    w.field("episodeNumber", episodeNumber);
    writeDate(w, "pausedAt", pausedAt);
    w.endObject();
    return w.take();
}

namespace {

// Stamps stay text and are not parsed, because they are only compared with each other.
std::optional<QString> stampText(const JsonValue& v) {
    if (v.isMissingOrNull()) return std::nullopt;
    return v.isString() ? v.toString() : v.textForm();
}

std::optional<JsonObject> section(const JsonObject& doc, std::string_view key, std::string_view other) {
    if (doc.value(key).isObject()) return doc.value(key).toObject();
    if (doc.value(other).isObject()) return doc.value(other).toObject();
    return std::nullopt;
}

// Looks in the nested lists object, then in the section itself, and for watching last in the
// section's all. With all = T1 and lists holding plantowatch = T2, watching gives T1, plantowatch
// T2 and dropped none.
std::optional<QString> stampOf(const std::optional<JsonObject>& s, std::string_view key,
                               bool watching = false) {
    if (!s) return std::nullopt;
    const JsonObject lists = s->value("lists").isObject() ? s->value("lists").toObject() : *s;
    std::optional<QString> v = stampText(lists.value(key));
    if (!v) v = stampText(s->value(key));
    if (!v && watching) v = stampText(s->value("all"));
    return v;
}

// The fifteen stamps in their order, with their cache keys.
template <typename A, typename F> void forEachStamp(A& a, F f) {
    // The names are the keys of the cached JSON, so renaming one loses that stamp from caches
    // already written. A stamp left out here would be neither saved nor loaded, nor seen by
    // dateFromStamp. The template serves const and non-const activities, as fromJson assigns
    // through the reference.
    f("tvWatching", a.tvWatching);
    f("animeWatching", a.animeWatching);
    f("moviesWatching", a.moviesWatching);
    f("tvPlanToWatch", a.tvPlanToWatch);
    f("animePlanToWatch", a.animePlanToWatch);
    f("moviesPlanToWatch", a.moviesPlanToWatch);
    f("tvDropped", a.tvDropped);
    f("animeDropped", a.animeDropped);
    f("moviesDropped", a.moviesDropped);
    f("tvCompleted", a.tvCompleted);
    f("animeCompleted", a.animeCompleted);
    f("moviesCompleted", a.moviesCompleted);
    f("tvHold", a.tvHold);
    f("animeHold", a.animeHold);
    f("playback", a.playback);
}

} // namespace

SimklActivities SimklActivities::fromApi(const JsonValue& documentValue) {
    SimklActivities a;
    const JsonObject document = documentValue.toObject();
    const std::optional<JsonObject> tv = section(document, "tv", "shows");
    const std::optional<JsonObject> anime = section(document, "anime", "anime_lists");
    const std::optional<JsonObject> movies = section(document, "movies", "movie");
    const std::optional<JsonObject> playback = section(document, "playback", "playbacks");
    a.tvWatching = stampOf(tv, "watching", true);
    a.animeWatching = stampOf(anime, "watching", true);
    a.moviesWatching = stampOf(movies, "watching", true);
    a.tvPlanToWatch = stampOf(tv, "plantowatch");
    a.animePlanToWatch = stampOf(anime, "plantowatch");
    a.moviesPlanToWatch = stampOf(movies, "plantowatch");
    a.tvDropped = stampOf(tv, "dropped");
    a.animeDropped = stampOf(anime, "dropped");
    a.moviesDropped = stampOf(movies, "dropped");
    a.tvCompleted = stampOf(tv, "completed");
    a.animeCompleted = stampOf(anime, "completed");
    a.moviesCompleted = stampOf(movies, "completed");
    a.tvHold = stampOf(tv, "hold");
    a.animeHold = stampOf(anime, "hold");
    if (playback) {
        a.playback = stampText(playback->value("all"));
        // The narrower stamps stand in only when all is absent, episodes before movies.
        if (!a.playback) a.playback = stampText(playback->value("episodes"));
        if (!a.playback) a.playback = stampText(playback->value("movies"));
    }
    a.raw = documentValue.isObject() ? documentValue.toJsonText() : std::string("{}");
    return a;
}

SimklActivities SimklActivities::fromJson(const JsonObject& o) {
    SimklActivities a;
    forEachStamp(a, [&o](const char* key, std::optional<QString>& v) { v = o.optString(key); });
    const JsonValue raw = o.value("raw");
    // A missing or null raw is accepted and becomes {}; any other kind but an object is refused,
    // since toJson writes the text back as it is.
    if (!raw.isMissingOrNull() && !raw.isObject()) json::throwTypeError("raw", "an object");
    a.raw = raw.isObject() ? raw.toJsonText() : std::string("{}");
    return a;
}

std::string SimklActivities::toJson() const {
    JsonWriter w;
    w.beginObject();
    forEachStamp(*this, [&w](const char* key, const std::optional<QString>& v) { w.field(key, v); });
    w.key("raw");
    // The text goes in unquoted, so it must be valid JSON; an empty one would leave the key
    // without a value, and {} stands in for it.
    w.raw(raw.empty() ? std::string_view("{}") : std::string_view(raw));
    w.endObject();
    return w.take();
}

// Without a previous record the answer is false, so a first run counts as changed. Two absent
// stamps are equal, while one that appears or disappears is a change. The comparisons below follow
// the same rule.
bool SimklActivities::watchingUnchanged(const std::optional<SimklActivities>& p) const {
    return p && tvWatching == p->tvWatching && animeWatching == p->animeWatching &&
           moviesWatching == p->moviesWatching;
}

bool SimklActivities::planToWatchUnchanged(const std::optional<SimklActivities>& p) const {
    return p && tvPlanToWatch == p->tvPlanToWatch && animePlanToWatch == p->animePlanToWatch &&
           moviesPlanToWatch == p->moviesPlanToWatch;
}

// Dropped, completed and hold are judged together, so one changed stamp among the eight marks them
// all as changed.
bool SimklActivities::statusBucketsUnchanged(const std::optional<SimklActivities>& p) const {
    return p && tvDropped == p->tvDropped && animeDropped == p->animeDropped &&
           moviesDropped == p->moviesDropped && tvCompleted == p->tvCompleted &&
           animeCompleted == p->animeCompleted && moviesCompleted == p->moviesCompleted &&
           tvHold == p->tvHold && animeHold == p->animeHold;
}

bool SimklActivities::playbackUnchanged(const std::optional<SimklActivities>& p) const {
    return p && playback == p->playback;
}

std::optional<QString> SimklActivities::dateFromStamp() const {
    QStringList stamps;
    forEachStamp(*this, [&stamps](const char*, const std::optional<QString>& v) {
        if (v && !v->isEmpty()) stamps << *v;
    });
    if (stamps.isEmpty()) return std::nullopt;
    // Text order is time order only while the stamps share one ISO 8601 form and time zone; the
    // playback stamp takes part too.
    std::sort(stamps.begin(), stamps.end());
    return stamps.last();
}

QList<SimklRecHit> SimklRecHit::listFromDetail(const JsonObject& detail) {
    QList<SimklRecHit> out;
    const std::optional<JsonArray> list = detail.optArray("users_recommendations");
    if (!list) return out;
    for (const JsonValue& v : *list) {
        if (!v.isObject()) continue;
        const JsonObject o = v.toObject();
        SimklRecHit hit;
        hit.title = trimmedText(o, "title").value_or(QString());
        hit.ids = simkl::idsFromJson(o.optObject("ids"));
        // A title alone is enough, and so is a SIMKL, TMDB or IMDb id alone; the ids must be read
        // before this test.
        if (hit.title.isEmpty() && !simkl::hasKeyId(hit.ids)) continue;
        hit.year = o.optInt("year");
        hit.type = trimmedText(o, "type");
        out.append(std::move(hit));
    }
    return out;
}

} // namespace zelv
