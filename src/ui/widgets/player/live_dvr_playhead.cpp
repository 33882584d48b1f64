/*
 * Builds the delay and scrub texts of the live player and works out where its playhead sits from 0
 * to 1. The three label functions share one threshold: a delay under a second counts as live.
 */
#include "ui/widgets/player/live_dvr_playhead.h"

#include "ui/widgets/player/player_labels.h"

#include <algorithm>

namespace zelv {

namespace {

// Whole seconds, truncated; a negative delay is none.
bool atLeastASecond(std::chrono::milliseconds d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count() >= 1;
}

} // namespace

QString formatPlayheadDelay(std::chrono::milliseconds delay, const QString& liveLabel) {
    if (!atLeastASecond(delay)) return liveLabel;
    return u'-' + formatPlayheadDuration(delay);
}

QString formatLiveDvrScrubLabel(const QString& clockLabel, std::chrono::milliseconds delay,
                                const QString& edgeHint, const QString& liveLabel,
                                const std::optional<QString>& programTitle) {
    // With 999 ms of delay the clock label is left out: the text is the title after "DVR", or the
    // edge hint when there is no title.
    if (!atLeastASecond(delay)) return programTitle ? u"DVR · " + *programTitle : edgeHint;
    const QString d = formatPlayheadDelay(delay, liveLabel);
    if (!programTitle) return d + u" (" + clockLabel + u')';
    return d + u" · " + *programTitle + u" (" + clockLabel + u')';
}

QString formatLiveProgramScrubLabel(bool atLiveEdge, const QString& clockLabel, const QString& liveLabel,
                                    std::chrono::milliseconds delay, const QString& programTitle) {
    const QString lead =
        !atLiveEdge && atLeastASecond(delay) ? formatPlayheadDelay(delay, liveLabel) : liveLabel;
    return lead + u" · " + programTitle + u" · " + clockLabel;
}

double livePlayheadProgress(const LivePlayheadInputs& in) {
    if (in.previewOnly) return 1;
    // The live program progress wins over the elapsed share. With neither known the bar starts at
    // 0, while the branch below, without DVR, falls back to 1.
    if (in.usesProgramScrubber)
        return std::clamp(in.liveProgramProgress.value_or(in.programElapsed.value_or(0)), 0.0, 1.0);
    if (!in.canLiveDvr) return in.programElapsed ? std::clamp(*in.programElapsed, 0.0, 1.0) : 1.0;
    if (in.atLiveEdge) return 1;
    return std::clamp(in.liveDvrProgress, 0.0, 1.0);
}

} // namespace zelv
