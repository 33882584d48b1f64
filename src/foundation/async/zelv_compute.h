#pragma once

// Runs one self-contained computation on a thread of its own and resumes the caller on the
// loop with the result. The computation gets its captures copied in and shares nothing
// mutable with the loop; the whole call is a named watchdog phase ("compute" by default).

#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

namespace zelv {

// Work without a result on a thread of its own. (The void form of runOnWorkerThread passes a
// temporary into a co_await, which g++ 12 destroys twice; this one names it.)
QCoro::Task<> runJobOnWorkerThread(std::function<void()> job);

template <typename F>
QCoro::Task<std::invoke_result_t<F>> zelvCompute(F computation,
                                                 std::optional<QString> debugLabel = std::nullopt) {
    using R = std::invoke_result_t<F>;
    UiStallWatchdog::PhaseScope phase(debugLabel.value_or(QStringLiteral("compute")));
    // A failure passes straight on; only a success gives the loop a breath before resuming.
    // Arguments of an awaited call are named first: g++ 12 destroys a temporary argument
    // of a co_await expression twice.
    if constexpr (std::is_void_v<R>) {
        std::function<void()> fn(std::move(computation));
        co_await runJobOnWorkerThread(std::move(fn));
        co_await yieldAfterIsolateChunk();
    } else {
        std::function<R()> fn(std::move(computation));
        R result = co_await runOnWorkerThread<R>(std::move(fn));
        co_await yieldAfterIsolateChunk();
        co_return result;
    }
}

} // namespace zelv
