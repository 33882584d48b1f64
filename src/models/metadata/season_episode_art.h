#pragma once

// One episode's art and facts from a metadata provider, in the form every provider maps its
// season answers to; the episode art overlay merges it into a series by episode number.

#include "base/date_time.h"
#include "models/calendar_date.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct SeasonEpisodeArt {
    int64_t episodeNumber = 0;
    int64_t seasonNumber = 0;
    std::optional<QString> title{};
    std::optional<QString> plot{};
    std::optional<QString> stillUrl{};
    std::optional<Duration> runtime{};
    std::optional<CalendarDate> airDate{};
};

} // namespace zelv
