#include "foundation/async/worker.h"

namespace zelv {

QCoro::Task<> runOnWorkerThread(std::function<void()> fn) {
    // Named first: g++ 12 destroys a temporary argument inside a co_await expression twice.
    std::function<bool()> job = [fn = std::move(fn)] {
        fn();
        return true;
    };
    co_await runOnWorkerThread<bool>(std::move(job));
}

} // namespace zelv
