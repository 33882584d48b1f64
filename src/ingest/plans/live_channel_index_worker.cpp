#include "ingest/plans/live_channel_index_worker.h"

#include "base/slices.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <QElapsedTimer>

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

// Shared between `threads` when the list is large enough for each to have a slice.
int slicesFor(qsizetype n, int threads) {
    return int(std::clamp<qsizetype>(n / kRowsPerSlice, 1, threads));
}

LiveChannelIndex buildAndRelease(QList<LiveIndexRow>& rows, const LiveIndexGuideNames& names,
                                 const QString& fingerprint, int threads) {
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
            return buildAndRelease(rows, names, fingerprint, builderThreads());
        },
        QStringLiteral("live-index"));
}

QCoro::Task<LiveChannelIndexBuilt> buildLiveChannelIndexOfChannelsInIsolate(LiveIndexGuideNames guideNames,
                                                                            QString fingerprint,
                                                                            QList<MediaItem> channels) {
    UiStallWatchdog::PhaseScope phase(QStringLiteral("live-index"));
    co_return co_await zelvCompute(
        [names = std::move(guideNames), fingerprint = std::move(fingerprint),
         channels = std::move(channels)]() mutable {
            LiveChannelIndexBuilt out;
            QElapsedTimer watch;
            watch.start();
            const int threads = builderThreads();
            const qsizetype n = channels.size();
            // Sized first, so that the slices write rows in place; packing copies texts, it
            // makes none.
            QList<LiveIndexRow> rows(n);
            const int slices = slicesFor(n, threads);
            LiveIndexRow* row = rows.data();
            const MediaItem* item = channels.constData();
            runSlices(slices, [row, item, n, slices](std::ptrdiff_t k) {
                for (qsizetype i = n * k / slices, end = n * (k + 1) / slices; i < end; ++i)
                    row[i] = liveIndexRowOfItem(item[i]);
            });
            out.packMs = double(watch.nsecsElapsed()) / 1e6;
            watch.start();
            out.index = buildAndRelease(rows, names, fingerprint, threads);
            out.buildMs = double(watch.nsecsElapsed()) / 1e6;
            return out;
        },
        QStringLiteral("live-index"));
}

} // namespace zelv
