#include "ingest/plans/live_channel_index_worker.h"

#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace zelv {

namespace {

// The builder shares a large list between this many threads at most: past four, the threads
// mostly wait for one another in the heap.
constexpr int kMaxThreads = 4;

int builderThreads() {
    return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads);
}

} // namespace

QCoro::Task<LiveChannelIndex> buildLiveChannelIndexInIsolate(LiveIndexGuideNames guideNames,
                                                             QString fingerprint, QList<LiveIndexRow> rows) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("live-index"));
    if (rows.isEmpty()) {
        LiveChannelIndex::Data empty;
        empty.fingerprint = fingerprint;
        co_return LiveChannelIndex(std::move(empty));
    }
    // The rows are the job's own: built, keyed and freed on the worker, the loop only waits.
    co_return co_await zelvCompute(
        [names = std::move(guideNames), fingerprint = std::move(fingerprint),
         rows = std::move(rows)]() mutable {
            LiveChannelIndex index = buildLiveChannelIndex(rows, names, fingerprint, builderThreads());
            rows = {};
            return index;
        },
        QStringLiteral("live-index"));
}

} // namespace zelv
