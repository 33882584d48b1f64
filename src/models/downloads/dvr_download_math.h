#pragma once

// The window of a recording cut from a channel's catch-up archive, and the length and end that
// the recording dialog suggests.

#include "base/date_time.h"

#include <optional>

namespace zelv {

struct DvrDownloadWindow {
    DateTime start{};
    Duration duration{};
    // A rule below changed the window asked for.
    bool clamped = false;
};

// The programme padded on both sides, then held to what the archive has: the start between now
// minus the archive depth and now; the length at least a minute, no further than now (when at
// least a second is there), at most four hours.
DvrDownloadWindow computeDvrDownloadWindow(Duration archiveDepth, const DateTime& now, Duration padAfter,
                                           Duration padBefore, Duration duration, const DateTime& start);

// The dialog's lengths: held to 30..240 minutes, then the nearest of 30, 60, 90, 120, 180 and
// 240 (the longer one at equal distance).
int snapCatchupRecordDurationMin(int minutes);

struct CatchupRecordEnd {
    int lengthMinutes = 60;
    DateTime end{};
};

// The dialog's first suggestion: the snapped length (60 minutes when none is given) ending at
// the initial start plus that length, or now; the end on a five-minute mark of local time, late
// enough for the whole length after the archive's earliest start, never after now. It starts the
// recording at the end minus the length.
CatchupRecordEnd suggestCatchupRecordEndWindow(const DateTime& earliestStart,
                                               std::optional<int> initialLengthMinutes,
                                               std::optional<DateTime> initialStart, const DateTime& now);

} // namespace zelv
