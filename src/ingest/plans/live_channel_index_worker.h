#pragma once

// The live channel index built off the loop, on a worker (watchdog phase "live-index"): a large
// list is shared between a few threads there, and the loop only waits for the finished index.

#include "models/iptv/live_channel_index_builder.h"

#include <QCoro/QCoroTask>

namespace zelv {

QCoro::Task<LiveChannelIndex> buildLiveChannelIndexInIsolate(LiveIndexGuideNames guideNames,
                                                             QString fingerprint, QList<LiveIndexRow> rows);

// An index built from the channels themselves, and where the worker's time went (ms).
struct LiveChannelIndexBuilt {
    LiveChannelIndex index;
    double packMs = 0;  // the rows packed from the channels
    double buildMs = 0; // the index built from them and the rows let go
};

// The same from the channels: their rows are packed on the worker too, in slices side by side.
// A channel's data is immutable and shared, so reading it there touches nothing of the loop's.
QCoro::Task<LiveChannelIndexBuilt> buildLiveChannelIndexOfChannelsInIsolate(LiveIndexGuideNames guideNames,
                                                                            QString fingerprint,
                                                                            QList<MediaItem> channels);

} // namespace zelv
