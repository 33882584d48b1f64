#pragma once

// Waits for tasks that already run side by side (tasks start at once, up to their first
// suspension). Every task is awaited even when an earlier one failed, so none is left behind;
// then the first failure, in the given order, is rethrown.

#include <QCoro/QCoroTask>

#include <exception>
#include <vector>

namespace zelv {

inline QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks) {
    std::exception_ptr first;
    for (QCoro::Task<>& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

} // namespace zelv
