#pragma once

// Changing live channels by stepping through the zap list and by typing a channel number.

#include "models/media_item.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zelv {

// The index `step` places from `current` in a list of `count`, wrapping at both ends. With no
// current channel (negative) a forward step counts from before the first channel (+1 lands
// on the first) and a backward one from the first (-1 lands on the last). When `skip` answers
// true for a candidate the walk steps on by the same step; none when every candidate is
// skipped, the count is not positive or the step is 0.
std::optional<int64_t> liveZapRelativeIndexSkipping(int64_t current, int64_t step, int64_t count,
                                                    const std::function<bool(int64_t)>& skip = {});

// The first channel whose channel number (its channel id as the listing shows it, "007"
// counting as 7) is the typed number; else the channel at that 1-based position; none for
// numbers below 1, an empty list or a position past its end. Stream ids are never matched:
// they collide across sources and with positions.
std::optional<MediaItem> resolveLiveZapNumber(const QList<MediaItem>& zapList, int64_t number);

} // namespace zelv
