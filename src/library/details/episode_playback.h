#pragma once

// Episode items, their play variants, their playback resolution and prefetch.

#include "models/episode_play_variant.h"
#include "models/media_item.h"
#include "models/series_episode.h"
#include "models/series_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <cstdint>
#include <optional>

namespace zelv {

class LibraryProvider;
struct LibraryContext;

class EpisodePlayback final : public QObject {
    Q_OBJECT

public:
    EpisodePlayback(LibraryContext& ctx, LibraryProvider& lib);

    // The playable item of the episode on the series' source; none when it can't be built.
    // Without a variant the preferred one is taken.
    std::optional<MediaItem>
    episodeMediaItem(const SeriesEpisode& episode, const MediaItem& series,
                     const std::optional<EpisodePlayVariant>& variant = std::nullopt) const;
    // Remembers and saves the choice, then notifies; a failing save reaches the caller.
    QCoro::Task<> setPreferredEpisodeVariant(SeriesEpisode episode, MediaItem series,
                                             EpisodePlayVariant variant);
    // The variants of an episode item that is playing or in the history.
    QList<EpisodePlayVariant> playVariantsForEpisodeItem(const MediaItem& item) const;
    // The richest copy known: resolved for playback, else from the series' cached details.
    SeriesEpisode resolvedEpisodeFor(const SeriesEpisode& episode, const MediaItem& series) const;
    // The series with season n loaded (custom catalogues fetch it when not cached).
    QCoro::Task<std::optional<SeriesInfo>> ensureSeasonEpisodes(int64_t season, MediaItem series);
    // A playable item, trying the family's other editions when this one can't play the episode
    // (not when a variant is given).
    QCoro::Task<std::optional<MediaItem>>
    ensureEpisodePlayable(SeriesEpisode episode, MediaItem series,
                          std::optional<EpisodePlayVariant> variant = {});

private:
    LibraryContext& m_ctx;
    LibraryProvider& m_lib;
};

} // namespace zelv
