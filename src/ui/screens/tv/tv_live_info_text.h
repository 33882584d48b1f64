#pragma once

// The texts of the television live info bar that follow fixed rules: the live badge and the
// channel's number in the zap list.

#include <QString>

#include <chrono>

namespace zelv {

// At the live edge "LIVE" or "PAUSED" (fixed texts); behind it a minus sign and the delay
// (0:05, 12:40, 1:02:05).
QString tvLiveBadgeText(bool atLiveEdge, bool playing, std::chrono::milliseconds delay);
// The 1-based position, "—" for a channel not in the list.
QString tvLiveChannelNumberText(int index);

} // namespace zelv
