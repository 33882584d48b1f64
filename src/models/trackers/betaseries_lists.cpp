/*
 * Turns the show objects of BetaSeries' lists into hits and the hits into tracker status rows.
 * fromApiShow reads one object with a status chosen by the caller; statusFromApiFilter derives
 * such a status from a filter name. BetaseriesUserLists then joins its four lists into one run of
 * rows through toStatusEntry.
 */
#include "models/trackers/betaseries_lists.h"

#include "base/json.h"
#include "models/trackers/trakt_id_hit.h"

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> trimmed(const JsonObject& o, std::string_view key) {
    std::optional<QString> t = o.optString(key);
    if (t) *t = t->trimmed();
    return t;
}

// A null member counts as absent here, so b is also read when a is there but null.
JsonValue firstPresent(const JsonObject& o, std::string_view a, std::string_view b) {
    const JsonValue v = o.value(a);
    return v.isMissingOrNull() ? o.value(b) : v;
}

// A text date, or seconds since 1970 above 1,000,000,000; anything else none.
std::optional<DateTime> seenAt(const JsonValue& v) {
    if (v.isString()) return DateTime::parse(v.toString());
    // The bound keeps small numbers, such as counts, from being taken for times; 1500000000 passes
    // and is handed on as 1500000000000000 microseconds.
    if (v.isNumber() && v.toInt() > 1000000000)
        return DateTime::fromMicros(v.toInt() * 1000000, true).toLocal();
    return std::nullopt;
}

} // namespace

std::optional<BetaseriesShowHit> BetaseriesShowHit::fromApiShow(const JsonObject& show,
                                                                TrackerStatusKind status) {
    BetaseriesShowHit hit;
    hit.id = show.optInt("id").value_or(0);
    hit.title = trimmed(show, "title").value_or(QString());
    // An id below 1 counts as no id; such a show is still kept if it has a title.
    if (hit.id < 1 && hit.title.isEmpty()) return std::nullopt;
    const std::optional<JsonObject> images = show.optObject("images");
    hit.posterUrl = images ? trimmed(*images, "poster") : std::nullopt;
    if (!hit.posterUrl) hit.posterUrl = trimmed(show, "poster");
    hit.imdbId = trimmed(show, "imdb_id");
    hit.tvdbId = trackerIdInt(firstPresent(show, "thetvdb_id", "tvdb_id"));
    hit.tmdbId = trackerIdInt(show.value("tmdb_id"));
    const std::optional<JsonObject> user = show.optObject("user");
    if (user) {
        hit.watchedEpisodes = user->optInt("seen");
        if (!hit.watchedEpisodes) hit.watchedEpisodes = user->optInt("episodes");
    }
    hit.totalEpisodes = show.optInt("episodes");
    if (!hit.totalEpisodes && user) hit.totalEpisodes = user->optInt("total");
    // A total below 1 can't be divided by, so it gives no progress. With 3 seen of 12 the share is
    // 0.25; the clamp holds it at 1.0 when more are seen than the total.
    if (hit.watchedEpisodes && hit.totalEpisodes && *hit.totalEpisodes >= 1) {
        hit.progress = std::clamp(double(*hit.watchedEpisodes) / double(*hit.totalEpisodes), 0.0, 1.0);
    } else if (user && hit.totalEpisodes && *hit.totalEpisodes >= 1) {
        // Without a seen count the share comes from what is left: 4 remaining of 10 gives 0.6,
        // while watchedEpisodes stays none.
        if (const std::optional<int64_t> remaining = user->optInt("remaining"))
            hit.progress =
                std::clamp(double(*hit.totalEpisodes - *remaining) / double(*hit.totalEpisodes), 0.0, 1.0);
    }
    hit.year = trackerIdInt(firstPresent(show, "creation", "year"));
    JsonValue seen;
    if (user && !user->value("last").isMissingOrNull())
        seen = user->value("last");
    else if (user && !user->value("status").isMissingOrNull())
        seen = user->value("status");
    else
        seen = show.value("last_seen");
    hit.lastSeenAt = seenAt(seen);
    hit.status = status;
    return hit;
}

// Text that matches no case, the empty text included, counts as watching.
TrackerStatusKind BetaseriesShowHit::statusFromApiFilter(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"not_started") return TrackerStatusKind::planToWatch;
    if (t == u"stopped") return TrackerStatusKind::dropped;
    if (t == u"completed" || t == u"archived_and_completed") return TrackerStatusKind::completed;
    if (t == u"archived") return TrackerStatusKind::hold;
    return TrackerStatusKind::watching;
}

// The key carries a prefix, so id 42 gives "bs:42"; a show known by title alone gets no key.
TrackerStatusEntry BetaseriesShowHit::toStatusEntry() const {
    return TrackerStatusEntry(
        u"betaseries"_s, status, title,
        {.tmdbId = tmdbId,
         .imdbId = imdbId,
         .tvdbId = tvdbId,
         .year = year,
         .progress = progress,
         .watchedEpisodes = watchedEpisodes,
         .totalEpisodes = totalEpisodes,
         .updatedAt = lastSeenAt,
         .moviesOnly = false,
         .key = id >= 1 ? std::optional<QString>(u"bs:"_s + QString::number(id)) : std::nullopt});
}

QList<TrackerStatusEntry> BetaseriesUserLists::toStatusEntries() const {
    QList<TrackerStatusEntry> out;
    // Rows keep this list order, and a show found in two lists gives two rows.
    for (const QList<BetaseriesShowHit>* list : {&current, &notStarted, &stopped, &completed})
        for (const BetaseriesShowHit& h : *list)
            out.append(h.toStatusEntry());
    return out;
}

} // namespace zelv
