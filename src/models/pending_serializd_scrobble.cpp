/*
 * Turns queued scrobbles into JSON and back, one at a time or as a whole array. Reading a single
 * object lets a format error out to the caller, while reading the array catches it per element, so
 * one damaged entry does not cost the rest of the queue. Writing an array passes one writer
 * through all its elements.
 */
#include "models/pending_serializd_scrobble.h"

#include "base/json.h"
#include "base/log_hook.h"

namespace zelv {

void PendingSerializdScrobble::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("showId", m_f.showId);
    w.field("seasonNumber", m_f.seasonNumber);
    w.field("episodeNumber", m_f.episodeNumber);
    w.field("title", m_f.title);
    w.field("seasonId", m_f.seasonId);
    // A key must be followed by exactly one value, so the absent time is written as null instead
    // of being left out.
    w.key("queuedAt");
    if (m_f.queuedAt)
        w.value(m_f.queuedAt->toIsoString());
    else
        w.null();
    w.endObject();
}

std::string PendingSerializdScrobble::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

PendingSerializdScrobble PendingSerializdScrobble::fromJson(const JsonObject& o) {
    // An empty object is accepted: it gives show, season and episode 0 and an empty title.
    return PendingSerializdScrobble({
        .showId = o.intOr("showId", 0),
        .seasonNumber = o.intOr("seasonNumber", 0),
        .episodeNumber = o.intOr("episodeNumber", 0),
        .title = o.stringOr("title", QString()),
        .seasonId = o.optInt("seasonId"),
        .queuedAt = o.optDateTime("queuedAt"),
    });
}

QList<PendingSerializdScrobble> PendingSerializdScrobble::listFromJson(const JsonArray& a) {
    QList<PendingSerializdScrobble> out;
    out.reserve(a.size());
    // Counts skipped elements too, so the log names the position in the stored array. For an
    // object, a number and an object, it reports 1 and two scrobbles are returned.
    qsizetype index = 0;
    for (const JsonValue& v : a) {
        if (!v.isObject()) {
            logW(u"serializd", QStringLiteral("pending scrobble %1 skipped: not an object").arg(index));
        } else {
            try {
                out.append(fromJson(v.toObject()));
            } catch (const JsonFormatError& e) {
                // Only format errors are absorbed here; any other exception ends the whole read.
                logW(u"serializd",
                     QStringLiteral("pending scrobble %1 skipped: %2").arg(index).arg(e.message()));
            }
        }
        ++index;
    }
    return out;
}

std::string PendingSerializdScrobble::listToJson(const QList<PendingSerializdScrobble>& queue) {
    JsonWriter w;
    w.beginArray();
    for (const auto& s : queue)
        s.writeJson(w);
    w.endArray();
    return w.take();
}

} // namespace zelv
