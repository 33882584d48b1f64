#pragma once

// The live channel index built off the loop: a one-shot worker run for a few rows, the job
// exchange for 400 rows and more (watchdog phase "live-index"). The exchange's worker sends the
// index as lists; the loop only gathers them, and their maps are keyed on a worker again.

#include "models/iptv/live_channel_index_builder.h"

#include <QCoro/QCoroTask>

namespace zelv {

QCoro::Task<LiveChannelIndex> buildLiveChannelIndexInIsolate(LiveIndexGuideNames guideNames,
                                                             QString fingerprint, QList<LiveIndexRow> rows);

} // namespace zelv
