#pragma once

// An external id set as tracking services name a title.

#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

struct SimklIds {
    std::optional<QString> simkl{};
    std::optional<int64_t> tmdb{};
    std::optional<QString> imdb{};
    std::optional<int64_t> tvdb{};
    std::optional<int64_t> anilist{};
    std::optional<QString> slug{};
};

} // namespace zelv
