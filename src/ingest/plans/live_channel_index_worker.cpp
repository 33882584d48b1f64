#include "ingest/plans/live_channel_index_worker.h"

#include "base/slices.h"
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
// Below this many rows a thread costs more than it saves.
constexpr qsizetype kRowsPerSlice = 8192;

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
            const int threads = builderThreads();
            LiveChannelIndex index = buildLiveChannelIndex(rows, names, fingerprint, threads);
            // The rows share their texts with the channels: letting go of them frees nothing but
            // counts a reference down per text, which slices do side by side (a list shared with
            // the caller only drops its own reference).
            const qsizetype n = rows.size();
            if (rows.isDetached() && n >= kRowsPerSlice * 2) {
                LiveIndexRow* row = rows.data();
                runSlices(threads, [row, n, threads](std::ptrdiff_t k) {
                    for (qsizetype i = n * k / threads, end = n * (k + 1) / threads; i < end; ++i)
                        row[i] = LiveIndexRow();
                });
            }
            rows = {};
            return index;
        },
        QStringLiteral("live-index"));
}

} // namespace zelv
