#pragma once

// Cooperative yields for work that must stay on the event loop: it gives the loop back at
// regular intervals so input, timers and frames are served between slices. Every yield goes
// through the FrameScheduler; pumpUi and yieldUiIfDue report to the stall watchdog.

#include "base/zelv_error.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/async/slice_watch.h"

#include <QByteArray>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

namespace zelv {

inline constexpr int64_t kSliceBudgetMs = 8;
inline constexpr std::chrono::milliseconds kChunkWait{1};
inline constexpr std::chrono::milliseconds kPumpWait{16};
inline constexpr int kDefaultSliceCheckMask = 63;
inline constexpr int64_t kCollectPumpBytes = 262144;
inline constexpr int64_t kCollectPumpMs = 32;
inline constexpr std::chrono::milliseconds kPersistLatest{64};

// A failed precondition of an operation (for instance a body over its size limit).
class StateError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// Gives the loop back briefly (at most 1 ms); not reported to the watchdog.
QCoro::Task<> yieldAfterIsolateChunk();
// Notes a yield (label "pumpUi" by default) and lets the loop serve a frame (at most 16 ms).
QCoro::Task<> pumpUi(std::optional<QString> label = std::nullopt);
// Yields only when the slice has run 8 ms or more; then restarts the watch.
QCoro::Task<> yieldUiIfDue(SliceWatch watch, std::optional<QString> label = std::nullopt);
// Tests the budget only where index & mask == mask (63, 127, … with the default mask).
QCoro::Task<> yieldUiSlice(SliceWatch watch, int64_t index, int checkMask = kDefaultSliceCheckMask,
                           std::optional<QString> label = std::nullopt);

inline bool isSliceCheckpoint(int64_t index, int mask) {
    return (index & mask) == mask;
}

// The transformed items, in input order, yielding between slices. The input is a value: no
// one can change it while the loop is given back.
template <typename T, typename F>
QCoro::Task<QList<std::invoke_result_t<F&, const T&>>>
mapYielding(QList<T> items, F transform, std::optional<QString> label = std::nullopt) {
    QList<std::invoke_result_t<F&, const T&>> out;
    if (items.isEmpty()) co_return out;
    out.reserve(items.size());
    SliceWatch watch;
    for (qsizetype i = 0; i < items.size(); ++i) {
        out.append(transform(items.at(i)));
        // Checked inline: a coroutine frame per item would cost more than the item.
        if (isSliceCheckpoint(i, kDefaultSliceCheckMask)) co_await yieldUiIfDue(watch, label);
    }
    co_return out;
}

template <typename T, typename F>
QCoro::Task<QList<T>> filterYielding(QList<T> items, F predicate,
                                     std::optional<QString> label = std::nullopt) {
    QList<T> out;
    if (items.isEmpty()) co_return out;
    // Room for all of them at once: growing a large list moves every item in one go.
    out.reserve(items.size());
    SliceWatch watch;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (predicate(items.at(i))) out.append(items.at(i));
        if (isSliceCheckpoint(i, kDefaultSliceCheckMask)) co_await yieldUiIfDue(watch, label);
    }
    co_return out;
}

// Gathers a body into one buffer of the exact size, pumping the loop at least every 256 KiB
// or 32 ms. Over the limit it fails with StateError(tooLargeMessage) after dropping the
// stream. One chunk is returned as it is.
QCoro::Task<QByteArray> collectBytesYielding(QCoro::AsyncGenerator<QByteArray> stream, int64_t limit,
                                             QString tooLargeMessage);

// Runs the task once, after the next drawn frame or after 64 ms, whichever comes first.
QCoro::Task<> persistAfterFrame(std::function<QCoro::Task<>()> task);

} // namespace zelv
