/*
 * Stores scrobble events as JSON, reads them back and builds the history payload for one.
 * PendingSimklScrobble wraps an event with its media id and queueing time, and its queue functions
 * carry a whole list of them to and from one text. The stored form and the payload are separate:
 * fromJson reads what toJson writes, not what toHistoryPayload makes.
 */
#include "models/trackers/simkl_scrobble.h"

#include "base/json.h"
#include "base/zelv_error.h"

namespace zelv {

using namespace Qt::StringLiterals;

// Writes into the caller's writer, so the event can stand alone or be nested after a key, as
// PendingSimklScrobble::toJson does.
void SimklScrobbleEvent::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("title", title);
    w.field("progress", progress);
    w.field("status", toName(status));
    w.field("year", year);
    w.field("simklId", simklId);
    w.field("tmdbId", tmdbId);
    w.field("imdbId", imdbId);
    w.field("tvdbId", tvdbId);
    w.field("seasonNumber", seasonNumber);
    w.field("episodeNumber", episodeNumber);
    w.field("isShow", isShow);
    w.endObject();
}

std::string SimklScrobbleEvent::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

SimklScrobbleEvent SimklScrobbleEvent::fromJson(const JsonObject& o) {
    SimklScrobbleEvent e;
    // A missing or unknown status name falls back to watching instead of failing the read.
    e.status = simklWatchStatusFromName(o.optString("status").value_or(QString()))
                   .value_or(SimklWatchStatus::watching);
    e.title = o.optString("title").value_or(QString());
    e.progress = o.optDouble("progress").value_or(0.0);
    e.year = o.optInt("year");
    e.tmdbId = o.optInt("tmdbId");
    e.tvdbId = o.optInt("tvdbId");
    e.seasonNumber = o.optInt("seasonNumber");
    e.episodeNumber = o.optInt("episodeNumber");
    e.simklId = o.optString("simklId");
    e.imdbId = o.optString("imdbId");
    e.isShow = o.optBool("isShow").value_or(false);
    return e;
}

std::string SimklScrobbleEvent::toHistoryPayload() const {
    // The ids are gathered in their own writer because the ids key is left out when none is
    // usable, which is known only at the end.
    JsonWriter ids;
    ids.beginObject();
    bool anyId = false;
    if (simklId && !simklId->trimmed().isEmpty()) {
        const QString t = simklId->trimmed();
        bool numeric = false;
        // The id "1234" is sent as the number 1234. Text that isn't a whole number, or doesn't fit
        // 64 bits, is sent as text.
        const qlonglong n = t.toLongLong(&numeric);
        if (numeric)
            ids.field("simkl", int64_t(n));
        else
            ids.field("simkl", t);
        anyId = true;
    }
    if (tmdbId && *tmdbId > 0) {
        ids.field("tmdb", *tmdbId);
        anyId = true;
    }
    if (imdbId && !imdbId->trimmed().isEmpty()) {
        ids.field("imdb", imdbId->trimmed());
        anyId = true;
    }
    if (tvdbId && *tvdbId > 0) {
        ids.field("tvdb", *tvdbId);
        anyId = true;
    }
    ids.endObject();

    JsonWriter w;
    w.beginObject();
    w.key(isShow ? "shows" : "movies");
    w.beginArray();
    w.beginObject();
    if (anyId) {
        w.key("ids");
        w.raw(ids.text());
    }
    w.field("title", title);
    if (year) w.field("year", *year);
    if (!isShow) {
        w.field("status", toName(status));
    } else {
        // A finished episode doesn't finish its show, so the show goes out as watching with the
        // episode listed below it. Completed with season 2, episode 5 gives a seasons entry 2
        // holding episode 5; without a season of at least 1, episode 5 stands right under the
        // show. Any other status sends no episode.
        w.field("status", "watching");
        if (status == SimklWatchStatus::completed && episodeNumber && *episodeNumber >= 1) {
            // This writes at the writer's current place, so it must be called inside an open
            // object.
            const auto episodes = [&] {
                w.key("episodes");
                w.beginArray();
                w.beginObject();
                w.field("number", *episodeNumber);
                w.endObject();
                w.endArray();
            };
            if (seasonNumber && *seasonNumber >= 1) {
                w.key("seasons");
                w.beginArray();
                w.beginObject();
                w.field("number", *seasonNumber);
                episodes();
                w.endObject();
                w.endArray();
            } else {
                episodes();
            }
        }
    }
    w.endObject();
    w.endArray();
    w.endObject();
    return w.take();
}

std::string PendingSimklScrobble::toJson() const {
    JsonWriter w;
    w.beginObject();
    w.field("mediaId", mediaId);
    w.key("event");
    event.writeJson(w);
    w.field("queuedAt", queuedAt.toLocal().toIsoString());
    w.endObject();
    return w.take();
}

PendingSimklScrobble PendingSimklScrobble::fromJson(const JsonObject& o, DateTime now) {
    PendingSimklScrobble p;
    p.mediaId = o.optString("mediaId").value_or(QString());
    p.event = SimklScrobbleEvent::fromJson(o.optObject("event").value_or(JsonObject()));
    // When no time can be read, the caller's now takes its place.
    p.queuedAt = DateTime::parse(o.optString("queuedAt")).value_or(now);
    return p;
}

QList<PendingSimklScrobble> PendingSimklScrobble::queueFromJson(const std::string& text, DateTime now) {
    QList<PendingSimklScrobble> out;
    const std::optional<JsonDocument> doc = JsonDocument::tryParse(text);
    if (!doc || !doc->root().isArray()) return out;
    try {
        for (const JsonValue& v : doc->root().toArray()) {
            // One entry of another kind empties the whole result, including entries already read;
            // a JsonFormatError does the same below.
            if (!v.isObject()) return {};
            out.append(fromJson(v.toObject(), now));
        }
    } catch (const JsonFormatError&) {
        return {};
    }
    return out;
}

std::string PendingSimklScrobble::queueToJson(const QList<PendingSimklScrobble>& queue) {
    // An empty queue gives an empty text, not [].
    if (queue.isEmpty()) return {};
    std::string out = "[";
    for (const PendingSimklScrobble& p : queue) {
        // More than the opening bracket means an entry is already there, so a comma is due.
        if (out.size() > 1) out += ',';
        out += p.toJson();
    }
    return out + "]";
}

} // namespace zelv
