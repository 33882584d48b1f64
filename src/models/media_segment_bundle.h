#pragma once

#include "base/date_time.h"
#include "base/json.h"
#include "models/media_segment.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <string>

namespace zelv {

// The segments of one item under a segment cache key, with the time they were fetched.
class MediaSegmentBundle {
public:
    MediaSegmentBundle() = default;
    MediaSegmentBundle(QString key, std::optional<DateTime> fetchedAt, QList<MediaSegment> segments = {});

    const QString& key() const { return m_key; }
    const QList<MediaSegment>& segments() const { return m_segments; }
    const std::optional<DateTime>& fetchedAt() const { return m_fetchedAt; }

    // The segment the player is in: intro before recap before credits before preview, then
    // list order within a type.
    std::optional<MediaSegment> activeAt(Duration position) const;

    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Throws JsonFormatError on a missing key, a wrong type, or a segment that fails.
    static MediaSegmentBundle fromJson(const JsonObject& obj);

private:
    QString m_key;
    QList<MediaSegment> m_segments;
    std::optional<DateTime> m_fetchedAt;
};

// The segment cache: cache key → bundle. Keys in use: "catalog:" + item id, and the keys of
// the segment resolver.
using MediaSegmentCache = QMap<QString, MediaSegmentBundle>;

// The stored cache document: one object whose members are the bundles under their keys.
void writeMediaSegmentCache(JsonWriter& w, const MediaSegmentCache& cache);
std::string mediaSegmentCacheToJson(const MediaSegmentCache& cache);
// Throws JsonFormatError when any member fails; the caller then drops the whole cache.
MediaSegmentCache mediaSegmentCacheFromJson(const JsonObject& obj);

} // namespace zelv
