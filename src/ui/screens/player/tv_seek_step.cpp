/*
 * Grows the step of a burst from the previous one and keeps it within the base and the maximum.
 */
#include "ui/screens/player/tv_seek_step.h"

#include <algorithm>

namespace zelv {

int nextTvSeekStepSeconds(int previousStep, std::optional<int64_t> previousPressMs, int64_t nowMs,
                          TvSeekStepOptions options) {
    constexpr int kBase = 10;
    constexpr int64_t kBurstMs = 400;
    if (!previousPressMs || nowMs - *previousPressMs >= kBurstMs) return kBase;
    const int next = options.doubleEachBurst ? previousStep * 2 : previousStep + kBase;
    // Doubling with a maximum of 60 gives 20, 40, then 60.
    return std::clamp(next, kBase, std::max(kBase, options.maxStep));
}

} // namespace zelv
