// Until the episode playback lands: items from the episode's own fields, nothing resolved.

#include "library/details/episode_playback.h"

namespace zelv {

std::optional<MediaItem>
EpisodePlayback::episodeMediaItem(const SeriesEpisode& episode, const MediaItem& series,
                                  const std::optional<EpisodePlayVariant>& variant) const {
    return MediaItem({.id = episode.id(),
                      .title = episode.title(),
                      .playUrl = variant ? variant->playUrl() : episode.playUrl().value_or(QString()),
                      .kind = MediaKind::vod,
                      .origin = series.origin(),
                      .sourceId = series.sourceId(),
                      .seasonNumber = episode.seasonNumber(),
                      .episodeNumber = episode.episodeNumber(),
                      .seriesId = series.streamId().value_or(series.id())});
}

QCoro::Task<> EpisodePlayback::setPreferredEpisodeVariant(SeriesEpisode, MediaItem, EpisodePlayVariant) {
    co_return;
}

QList<EpisodePlayVariant> EpisodePlayback::playVariantsForEpisodeItem(const MediaItem&) const {
    return {};
}

SeriesEpisode EpisodePlayback::resolvedEpisodeFor(const SeriesEpisode& episode, const MediaItem&) const {
    return episode;
}

QCoro::Task<std::optional<SeriesInfo>> EpisodePlayback::ensureSeasonEpisodes(int64_t, MediaItem) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<MediaItem>>
EpisodePlayback::ensureEpisodePlayable(SeriesEpisode episode, MediaItem series,
                                       std::optional<EpisodePlayVariant> variant) {
    co_return episodeMediaItem(episode, series, variant);
}

} // namespace zelv
