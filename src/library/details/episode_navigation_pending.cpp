/*
 * Both adjacent-episode lookups finish at once with no item, so a caller sees no neighbour on
 * either side.
 */
#include "library/details/episode_navigation.h"

namespace zelv {

QCoro::Task<std::optional<MediaItem>> EpisodeNavigation::nextEpisodeItem(MediaItem episode) {
    Q_UNUSED(episode);
    co_return std::nullopt;
}

QCoro::Task<std::optional<MediaItem>> EpisodeNavigation::previousEpisodeItem(MediaItem episode) {
    Q_UNUSED(episode);
    co_return std::nullopt;
}

} // namespace zelv
