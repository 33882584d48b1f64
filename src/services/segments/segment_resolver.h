#pragma once

// The skip segments (intro, recap, credits, preview) of a film or an episode from the outside
// segment services (the program's resolver is in segment_services.h). The unavailable resolver
// knows the cache key of an item but answers every item with the empty bundle under "unknown",
// which the library never caches.

#include "models/media_item.h"
#include "models/media_segment_bundle.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelv {

// What one lookup gave: the bundle, and whether a service failed on the way (a network error,
// time-out or 5xx answer), so that the empty answer is not remembered.
struct SegmentResolution {
    MediaSegmentBundle bundle{};
    bool servicesFailed = false;
};

class SegmentResolver : public ServiceAvailability {
public:
    static inline const QString kUnknownKey = QStringLiteral("unknown");

    // "imdb:<id>:s<season>e<episode>" with an IMDb id, else "tmdb:<id>:s…e…", else "unknown";
    // an absent season or episode counts as 0.
    static QString cacheKey(std::optional<int64_t> episode, const std::optional<QString>& imdbId,
                            std::optional<int64_t> season, std::optional<int64_t> tmdbId);
    // The item's cache key; none for "unknown".
    static std::optional<QString> keyForItem(const MediaItem& item);

    // Both services, one segment per type (the higher confidence wins); the empty bundle under
    // "unknown" for an item without a key. The fetch time is the caller's to set.
    virtual QCoro::Task<SegmentResolution> resolve(MediaItem item) = 0;
};

class UnavailableSegmentResolver final : public SegmentResolver {
public:
    bool available() const override { return false; }
    QCoro::Task<SegmentResolution> resolve(MediaItem item) override;
};

} // namespace zelv
