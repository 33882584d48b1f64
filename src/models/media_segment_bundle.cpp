/*
 * Groups the segments of one key, picks the one that applies at a position, and converts single
 * bundles and the whole cache to and from JSON. Writing nests: the cache writer calls each
 * bundle's writer, which calls each segment's. Reading mirrors this with two levels of tolerance:
 * a segment that cannot be read is skipped, but a bundle that cannot be read ends the cache read
 * with an exception.
 */
#include "models/media_segment_bundle.h"

#include "base/log_hook.h"

namespace zelv {

MediaSegmentBundle::MediaSegmentBundle(QString key, std::optional<DateTime> fetchedAt,
                                       QList<MediaSegment> segments)
    : m_key(std::move(key)), m_segments(std::move(segments)), m_fetchedAt(fetchedAt) {}

std::optional<MediaSegment> MediaSegmentBundle::activeAt(Duration position) const {
    // Type outranks list order, hence one pass over the list per type. With credits listed first
    // and an intro overlapping it at the position, the intro is returned.
    for (auto type : {MediaSegmentType::intro, MediaSegmentType::recap, MediaSegmentType::credits,
                      MediaSegmentType::preview}) {
        for (const MediaSegment& s : m_segments)
            if (s.type() == type && s.contains(position)) return s;
    }
    return std::nullopt;
}

void MediaSegmentBundle::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("key", m_key);
    w.key("segments").beginArray();
    for (const MediaSegment& s : m_segments)
        s.writeJson(w);
    w.endArray();
    w.key("fetchedAt");
    if (m_fetchedAt)
        w.value(m_fetchedAt->toIsoString());
    else
        w.null();
    w.endObject();
}

std::string MediaSegmentBundle::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

MediaSegmentBundle MediaSegmentBundle::fromJson(const JsonObject& obj) {
    // Read first because the log line below names it, and moved only in the return statement,
    // after its last use. A missing key throws from here, outside the try block, so the caller
    // gets the exception.
    QString key = obj.requireString("key");
    QList<MediaSegment> segments;
    if (auto arr = obj.optArray("segments")) {
        segments.reserve(arr->size());
        for (const JsonValue& v : *arr) {
            // Elements that are not objects are passed over without a log line.
            if (!v.isObject()) continue;
            // One unreadable segment is dropped; the others still load.
            try {
                segments.append(MediaSegment::fromJson(v.toObject()));
            } catch (const JsonFormatError& e) {
                logW(u"segments", QStringLiteral("skipped segment of %1: %2").arg(key, e.message()));
            }
        }
    }
    const std::optional<DateTime> fetchedAt = obj.optDateTime("fetchedAt");
    return MediaSegmentBundle(std::move(key), fetchedAt, std::move(segments));
}

void writeMediaSegmentCache(JsonWriter& w, const MediaSegmentCache& cache) {
    w.beginObject();
    // QMap iterates in ascending key order, so the order in which entries were inserted does not
    // affect the output.
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        w.key(it.key().toStdString());
        it.value().writeJson(w);
    }
    w.endObject();
}

std::string mediaSegmentCacheToJson(const MediaSegmentCache& cache) {
    JsonWriter w;
    writeMediaSegmentCache(w, cache);
    return w.take();
}

MediaSegmentCache mediaSegmentCacheFromJson(const JsonObject& obj) {
    MediaSegmentCache cache;
    for (const auto& member : obj.members()) {
        if (!member.value.isObject())
            throw JsonFormatError(QStringLiteral("Segment cache entry is not an object"));
        // The map key is the member's name; the bundle reads its own key from its body. Inserting
        // under an existing key replaces the value, so the last of several equal names wins.
        cache.insert(QString::fromUtf8(member.key.data(), qsizetype(member.key.size())),
                     MediaSegmentBundle::fromJson(member.value.toObject()));
    }
    return cache;
}

} // namespace zelv
