/*
 * Formats the badge and the channel number without state; a negative delay counts as zero, and
 * index 0 is shown as 1.
 */
#include "ui/screens/tv/tv_live_info_text.h"

#include "ui/widgets/player/player_labels.h"

#include <algorithm>

namespace zelv {

QString tvLiveBadgeText(bool atLiveEdge, bool playing, std::chrono::milliseconds delay) {
    if (atLiveEdge) return playing ? QStringLiteral("LIVE") : QStringLiteral("PAUSED");
    return u"−" + formatPlayheadDuration(std::max(delay, std::chrono::milliseconds(0)));
}

QString tvLiveChannelNumberText(int index) {
    return index < 0 ? QStringLiteral("—") : QString::number(index + 1);
}

} // namespace zelv
