#pragma once

// Which episodes of a series a bulk download takes.

#include "models/series_episode.h"
#include "models/series_info.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace zelv {

// The first season numbered so, from the episode numbered fromEpisodeNum (inclusive) to its end;
// the whole season when fromEpisodeNum is absent or not found; none when the season is missing.
QList<SeriesEpisode> remainingInSeason(std::optional<int64_t> fromEpisodeNum, const SeriesInfo& info,
                                       int64_t season);

} // namespace zelv
