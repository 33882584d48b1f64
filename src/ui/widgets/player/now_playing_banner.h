#pragma once

// What the now-playing banner of live playback shows for a programme at the playhead's
// wall-clock time: badge, title, times line, progress and description.

#include "base/date_time.h"

#include <QString>

namespace zelv {

class EpgProgram;

struct NowPlayingBannerView {
    // The programme's identity: its channel, "|", its start in UTC; a new one folds the banner.
    QString key;
    // "NOW" at the live edge, else "DVR".
    QString badge;
    QString title;
    // "20:00–21:00 · 12m left · Guide"; the minutes only while the programme has not ended.
    QString timesLine;
    double progress = 0;
    // Trimmed; empty when the programme has none.
    QString description;

    bool operator==(const NowPlayingBannerView&) const = default;
};

NowPlayingBannerView nowPlayingBannerView(const EpgProgram& program, const DateTime& wallClock, bool liveNow);

} // namespace zelv
