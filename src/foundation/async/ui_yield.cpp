/*
 * Long work on the loop pauses here by sending a request with a kind, a label and a longest wait
 * to the current FrameScheduler and suspending until it resumes. The byte collector builds on
 * these yields, pausing by elapsed time and by bytes received. persistAfterFrame() uses the
 * scheduler's callbacks instead, letting a frame and a timer race to release one promise.
 */
#include "foundation/async/ui_yield.h"

#include "foundation/async/promise.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <cstring>
#include <vector>

namespace zelv {

QCoro::Task<> yieldAfterIsolateChunk() {
    YieldRequest request{.kind = YieldKind::ChunkWait, .label = std::nullopt, .maxWait = kChunkWait};
    co_await FrameScheduler::current().yieldLoop(std::move(request));
}

QCoro::Task<> pumpUi(std::optional<QString> label) {
    const std::optional<QString> name = label.value_or(QStringLiteral("pumpUi"));
    UiStallWatchdog::noteYield(name);
    YieldRequest request{.kind = YieldKind::Pump, .label = name, .maxWait = kPumpWait};
    co_await FrameScheduler::current().yieldLoop(std::move(request));
}

QCoro::Task<> yieldUiIfDue(SliceWatch watch, std::optional<QString> label) {
    const int64_t elapsed = watch.elapsedMs();
    // At 7 ms the caller goes on without suspending and its watch keeps counting; at 8 ms it
    // yields.
    if (elapsed < kSliceBudgetMs) co_return;
    UiStallWatchdog::noteYield(label, elapsed);
    YieldRequest request{.kind = YieldKind::Slice, .label = label, .maxWait = kChunkWait};
    co_await FrameScheduler::current().yieldLoop(std::move(request));
    // Restarted after the wait, so time spent on other work in the loop does not count against the
    // next slice.
    watch.reset();
}

QCoro::Task<> yieldUiSlice(SliceWatch watch, int64_t index, int checkMask, std::optional<QString> label) {
    if (!isSliceCheckpoint(index, checkMask)) co_return;
    co_await yieldUiIfDue(std::move(watch), std::move(label));
}

QCoro::Task<QByteArray> collectBytesYielding(QCoro::AsyncGenerator<QByteArray> stream, int64_t limit,
                                             QString tooLargeMessage) {
    const std::optional<QString> label = QStringLiteral("download");
    const std::optional<QString> noLabel;
    SliceWatch sliceWatch;
    SliceWatch pumpWatch;
    std::vector<QByteArray> chunks;
    int64_t total = 0;
    int64_t totalAtPump = 0;

    std::exception_ptr failure;
    try {
        auto beginOp = stream.begin();
        auto it = co_await beginOp;
        while (it != stream.end()) {
            QByteArray chunk = *it;
            total += chunk.size();
            // Checked before the chunk is stored: a body of exactly limit bytes passes, and the
            // chunk that exceeds it is never kept.
            if (total > limit) throw StateError(tooLargeMessage);
            const bool empty = chunk.isEmpty();
            chunks.push_back(std::move(chunk));
            co_await yieldUiIfDue(sliceWatch, label);
            // Chunks of 64 KiB pump on every fourth one (4 × 65536 = 262144) unless 32 ms pass
            // sooner. An empty chunk adds no bytes, so it pumps at once.
            if (total - totalAtPump >= kCollectPumpBytes || pumpWatch.elapsedMs() >= kCollectPumpMs ||
                empty) {
                pumpWatch.reset();
                co_await pumpUi(label);
                totalAtPump = total;
            }
            auto nextOp = ++it;
            co_await nextOp;
        }
    } catch (...) {
        // Held until the try block has ended, so the iterator is gone before the stream it reads
        // from is destroyed.
        failure = std::current_exception();
    }
    if (failure) {
        // Cancel the stream before the caller hears of the failure.
        { auto dropped = std::move(stream); }
        std::rethrow_exception(failure);
    }

    if (chunks.empty()) co_return QByteArray();
    if (chunks.size() == 1) co_return chunks.front();
    // Left uninitialized because the copies below fill it exactly: total is the sum of the chunk
    // sizes.
    QByteArray out(qsizetype(total), Qt::Uninitialized);
    char* dst = out.data();
    for (size_t i = 0; i < chunks.size(); ++i) {
        const QByteArray& part = chunks[i];
        if (!part.isEmpty()) std::memcpy(dst, part.constData(), size_t(part.size()));
        dst += part.size();
        const int64_t index = int64_t(i);
        // With mask 7 the time budget is tested after chunks 7, 15, 23 and so on.
        co_await yieldUiSlice(sliceWatch, index, 7, noLabel);
    }
    co_return out;
}

QCoro::Task<> persistAfterFrame(std::function<QCoro::Task<>()> task) {
    // Both triggers hold copies that share this promise's state, so the slower one can still fire
    // harmlessly after this coroutine has finished.
    Promise<> due;
    auto trigger = [due]() mutable { due.complete(); }; // the second trigger does nothing
    FrameScheduler& scheduler = FrameScheduler::current();
    scheduler.callAfterNextFrame(trigger);
    scheduler.callAfter(kPersistLatest, trigger);
    co_await due.future();
    // Run here, not started apart: the caller's await owns the task and hears of its error.
    co_await task();
}

} // namespace zelv
