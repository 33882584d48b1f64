#pragma once

// One episode row of a TMDB season answer.

#include "base/date_time.h"
#include "models/calendar_date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct TmdbSeasonEpisode {
    int64_t episodeNumber = 0;
    int64_t seasonNumber = 0;
    std::optional<int64_t> id{};
    std::optional<QString> name{};
    std::optional<QString> overview{};
    std::optional<QString> stillUrl{};
    std::optional<Duration> runtime{};
    std::optional<CalendarDate> airDate{};
};

} // namespace zelv
