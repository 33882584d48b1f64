// Until the episode playback lands: no episode has been resolved for playback.

#include "library/details/episode_playback.h"

namespace zelv {

std::optional<SeriesEpisode> EpisodePlayback::resolvedEpisodeCached(const QString& episodeId) const {
    Q_UNUSED(episodeId);
    return std::nullopt;
}

std::optional<SeriesEpisode> EpisodePlayback::customCatalogEpisodeCached(const QString& key) const {
    Q_UNUSED(key);
    return std::nullopt;
}

} // namespace zelv
