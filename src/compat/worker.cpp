/*
 * Adapts a void function to the value-returning form, dropping the result.
 */
#include "compat/worker.h"

namespace zelv {

QCoro::Task<> runOnWorkerThread(std::function<void()> fn) {
    co_await runOnWorkerThread<bool>([fn = std::move(fn)] {
        fn();
        return true;
    });
}

} // namespace zelv
