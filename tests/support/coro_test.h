#pragma once

// Runs a coroutine to completion on a nested event loop; its error is rethrown here.
// (QCoro::waitFor never returns when the awaited task throws.)

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace zelv::test {

namespace detail {
struct Unit {};
template <typename T> using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<Stored<T>>* out, std::exception_ptr* error,
                    QEventLoop* loop, bool* done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->emplace();
        } else {
            out->emplace(co_await std::move(task));
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

template <typename T> T runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<detail::Stored<T>> out;
    std::exception_ptr error;
    bool done = false;
    detail::drive<T>(std::move(task), &out, &error, &loop, &done);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*out);
}

} // namespace zelv::test
