#pragma once

// One self-contained computation on a thread of its own, as a named watchdog phase, resuming
// the caller on its loop with the result. The callable crosses as it is: converting a
// temporary closure to std::function inside a co_await makes g++ 12 destroy it twice.

#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"

#include <QString>

#include <functional>
#include <type_traits>

namespace zelv {

template <typename F> QCoro::Task<std::invoke_result_t<F&>> computeOnWorker(F computation, QString label) {
    using R = std::invoke_result_t<F&>;
    UiStallWatchdog::PhaseScope phase(label);
    if constexpr (std::is_void_v<R>) {
        std::function<bool()> fn = [c = std::move(computation)]() mutable {
            c();
            return true;
        };
        co_await runOnWorkerThread<bool>(std::move(fn));
        co_await yieldAfterIsolateChunk();
    } else {
        std::function<R()> fn = std::move(computation);
        R result = co_await runOnWorkerThread<R>(std::move(fn));
        co_await yieldAfterIsolateChunk();
        co_return result;
    }
}

} // namespace zelv
