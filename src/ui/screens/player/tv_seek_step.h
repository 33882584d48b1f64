#pragma once

// The accelerating seek of the remote-control player: presses less than 400 ms apart grow the
// step; a pause starts again at 10 s.

#include <cstdint>
#include <optional>

namespace zelv {

struct TvSeekStepOptions {
    int maxStep = 60;
    // Double each press of a burst; else add 10 s.
    bool doubleEachBurst = false;
};

// Times are monotonic milliseconds.
int nextTvSeekStepSeconds(int previousStep, std::optional<int64_t> previousPressMs, int64_t nowMs,
                          TvSeekStepOptions options = {});

} // namespace zelv
