/*
 * Runs a void job as one returning true, awaits its completion and discards the result.
 */
#include "foundation/async/zelv_compute.h"

namespace zelv {

QCoro::Task<> runJobOnWorkerThread(std::function<void()> job) {
    std::function<bool()> withResult = [job = std::move(job)] {
        job();
        return true;
    };
    co_await runOnWorkerThread<bool>(std::move(withResult));
}

} // namespace zelv
