#pragma once

// A task that many callers may await ("a second caller gets the running future"). The work
// starts at construction; its result or error is kept for every later awaiter.

#include "foundation/async/promise.h"

namespace zelv {

template <typename T = void> class SharedTask {
public:
    SharedTask() = default;
    explicit SharedTask(QCoro::Task<T> task) : m_promise(std::make_shared<Promise<T>>()) {
        drive(std::move(task), m_promise);
    }

    bool isValid() const { return m_promise != nullptr; }
    bool isCompleted() const { return m_promise && m_promise->isCompleted(); }

    auto operator co_await() const { return m_promise->operator co_await(); }
    QCoro::Task<T> future() const { return m_promise->future(); }

private:
    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Promise<T>> promise) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                promise->complete();
            } else {
                promise->complete(co_await std::move(task));
            }
        } catch (...) {
            promise->fail(std::current_exception());
        }
    }

    std::shared_ptr<Promise<T>> m_promise;
};

} // namespace zelv
