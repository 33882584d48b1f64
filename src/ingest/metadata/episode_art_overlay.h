#pragma once

// Fills the gaps of a series' episodes (no still or the series art repeated, a title that only
// repeats the number, no plot, no duration, no air date) from a provider's per-episode art,
// season by season, never overwriting what the source gave well.

#include "models/media_item.h"
#include "models/metadata/season_episode_art.h"
#include "models/metadata/tmdb_season_episode.h"
#include "models/series_info.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class EpisodeArtOverlay {
public:
    EpisodeArtOverlay() = delete;

    // The info with that season's gaps filled; none when no episode changed (the caller keeps
    // the info it has, untouched seasons are shared).
    static std::optional<SeriesInfo> mergeSeason(const SeriesInfo& info, int64_t season,
                                                 const QList<SeasonEpisodeArt>& arts,
                                                 const MediaItem& series);
    // No image of its own: none, blank, or the series' art again (also by file name).
    static bool needsStill(const SeriesEpisode& episode, const SeriesInfo& info, const MediaItem& series);
    // "Episode 04", "ep.4", "épisode 4" for episode 4; not "Episode 5", "E04" or "Pilot".
    static bool isGenericEpisodeTitle(const QString& title, int64_t episodeNumber);
    static bool episodeNeedsArt(const SeriesEpisode& episode, const SeriesInfo& info,
                                const MediaItem& series);
    // The image's file name in lower case, or none.
    static std::optional<QString> artFingerprint(const QString& url);
};

class TmdbEpisodeStills {
public:
    TmdbEpisodeStills() = delete;

    // Each row as art, merged as EpisodeArtOverlay::mergeSeason.
    static std::optional<SeriesInfo> mergeSeason(const SeriesInfo& info, int64_t season,
                                                 const QList<TmdbSeasonEpisode>& rows,
                                                 const MediaItem& series);
};

} // namespace zelv
