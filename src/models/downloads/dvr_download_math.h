#pragma once

// The window of a recording cut from a channel's catch-up archive.

#include "base/date_time.h"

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

} // namespace zelv
