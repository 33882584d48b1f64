/*
 * Turns an item's ids and numbers into the text key for its segments, and supplies the resolver
 * that answers without asking a service.
 */
#include "services/segments/segment_resolver.h"

namespace zelv {

QString SegmentResolver::cacheKey(std::optional<int64_t> episode, const std::optional<QString>& imdbId,
                                  std::optional<int64_t> season, std::optional<int64_t> tmdbId) {
    const QString tail =
        u":s" + QString::number(season.value_or(0)) + u'e' + QString::number(episode.value_or(0));
    // An empty IMDb id counts as absent: with TMDB id 603 and no season or episode the key becomes
    // "tmdb:603:s0e0".
    if (imdbId && !imdbId->isEmpty()) return u"imdb:" + *imdbId + tail;
    if (tmdbId) return u"tmdb:" + QString::number(*tmdbId) + tail;
    return kUnknownKey;
}

std::optional<QString> SegmentResolver::keyForItem(const MediaItem& item) {
    const QString key = cacheKey(item.episodeNumber(), item.imdbId(), item.seasonNumber(), item.tmdbId());
    if (key == kUnknownKey) return std::nullopt;
    return key;
}

QCoro::Task<SegmentResolution> UnavailableSegmentResolver::resolve(MediaItem) {
    co_return SegmentResolution{.bundle = MediaSegmentBundle(kUnknownKey, std::nullopt)};
}

} // namespace zelv
