#pragma once

// Runs one self-contained computation on a thread of its own and resumes the caller on the
// loop with the result. The computation gets its captures moved in and shares nothing
// mutable with the loop; the whole call is a named watchdog phase ("compute" by default).

#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <QString>

#include <optional>
#include <type_traits>

namespace zelv {

template <typename F>
QCoro::Task<std::invoke_result_t<F&>> zelvCompute(F computation,
                                                  std::optional<QString> label = std::nullopt) {
    using R = std::invoke_result_t<F&>;
    UiStallWatchdog::PhaseScope phase(label.value_or(QStringLiteral("compute")));
    // A failure passes straight on; only a success gives the loop a breath before resuming.
    if constexpr (std::is_void_v<R>) {
        co_await runOnWorkerThread<void>(std::move(computation));
        co_await yieldAfterIsolateChunk();
    } else {
        R result = co_await runOnWorkerThread<R>(std::move(computation));
        co_await yieldAfterIsolateChunk();
        co_return result;
    }
}

} // namespace zelv
