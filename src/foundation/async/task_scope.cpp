/*
 * Wraps each started task in a coroutine that counts it as running and passes its exception to
 * onError, or drops the exception when there is no handler.
 */
#include "foundation/async/task_scope.h"

namespace zelv {

namespace {
// The counter is shared, so a task can finish and decrement it after its scope is destroyed.
QCoro::Task<> guard(QCoro::Task<> task, std::shared_ptr<int> running,
                    std::function<void(std::exception_ptr)> onError) {
    ++*running;
    try {
        co_await std::move(task);
    } catch (...) {
        if (onError) onError(std::current_exception());
    }
    --*running;
}
} // namespace

void TaskScope::start(QCoro::Task<> task, std::function<void(std::exception_ptr)> onError) {
    if (isDisposed()) return;
    guard(std::move(task), m_running, std::move(onError));
}

} // namespace zelv
