#pragma once

// Where a live playhead stands when live playback can be rewound, as the television info bar
// shows it: the label in the timeline and in the programme scrub modes, the delay text and the
// marker's place on its bar.

#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

// "-" and the delay from one whole second on, else the live label.
QString formatPlayheadDelay(std::chrono::milliseconds delay, const QString& liveLabel);
QString formatLiveDvrScrubLabel(const QString& clockLabel, std::chrono::milliseconds delay,
                                const QString& edgeHint, const QString& liveLabel,
                                const std::optional<QString>& programTitle);
QString formatLiveProgramScrubLabel(bool atLiveEdge, const QString& clockLabel, const QString& liveLabel,
                                    std::chrono::milliseconds delay, const QString& programTitle);

struct LivePlayheadInputs {
    bool atLiveEdge = true;
    bool canLiveDvr = false;
    std::optional<double> programElapsed{};
    std::optional<double> liveProgramProgress{};
    bool previewOnly = false;
    bool usesProgramScrubber = false;
    double liveDvrProgress = 1;
};
// 0..1 on the bar.
double livePlayheadProgress(const LivePlayheadInputs& in);

} // namespace zelv
