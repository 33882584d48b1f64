#pragma once

// When the remote-control player shows the up-next card: an episode with a known next one, not
// dismissed, in its credits or in its last 25 seconds.

#include <chrono>

namespace zelv {

struct TvVodUpNextFacts {
    bool dismissed = false;
    bool isEpisode = false;
    bool hasNextEpisode = false;
    bool inCredits = false;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
};

bool tvVodShouldShowUpNext(const TvVodUpNextFacts& facts);

} // namespace zelv
