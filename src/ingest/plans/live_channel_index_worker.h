#pragma once

// The live channel index built off the loop, on a worker (watchdog phase "live-index"): a large
// list is shared between a few threads there, and the loop only waits for the finished index.

#include "models/iptv/live_channel_index_builder.h"

#include <QCoro/QCoroTask>

namespace zelv {

QCoro::Task<LiveChannelIndex> buildLiveChannelIndexInIsolate(LiveIndexGuideNames guideNames,
                                                             QString fingerprint, QList<LiveIndexRow> rows);

} // namespace zelv
