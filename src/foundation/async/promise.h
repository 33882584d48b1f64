/*
 * Coroutines wait by parking their handles in a shared state; the first complete() or fail()
 * stores the outcome there and resumes them inline, in the order they arrived, before it returns.
 * Copies of a Promise share that state, so one copy can be awaited while another is completed. An
 * awaiter that comes later finds the state done and reads the outcome without suspending.
 */
#pragma once

// One-shot completion on the event loop: many coroutines may await it; the value (or the
// error) is kept. Not thread-safe: complete and await on the loop thread.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zelv {

namespace detail {
// Stands in for the value of a void promise, so that an engaged optional marks completion for
// every T.
struct Unit {};
template <typename T> using StoredT = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <typename T> struct PromiseState {
    std::optional<StoredT<T>> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool done() const { return value.has_value() || error != nullptr; }
    void resumeAll() {
        // The loop walks a local list, so nothing a resumed coroutine does to this state can
        // disturb it.
        auto w = std::move(waiters);
        waiters.clear();
        for (auto h : w)
            h.resume();
    }
};
} // namespace detail

template <typename T = void> class Promise {
public:
    using State = detail::PromiseState<T>;

    Promise() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->done(); }

    template <typename U = T>
        requires(!std::is_void_v<U>)
    bool complete(U value) {
        if (m_state->done()) return false;
        m_state->value.emplace(std::move(value));
        // A resumed waiter may destroy this Promise; the local reference keeps the state alive
        // until resumeAll() returns.
        auto keep = m_state;
        keep->resumeAll();
        return true;
    }
    template <typename U = T>
        requires std::is_void_v<U>
    bool complete() {
        if (m_state->done()) return false;
        m_state->value.emplace();
        auto keep = m_state;
        keep->resumeAll();
        return true;
    }
    bool fail(std::exception_ptr e) {
        if (m_state->done()) return false;
        m_state->error = std::move(e);
        auto keep = m_state;
        keep->resumeAll();
        return true;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const {
            if (state->error) std::rethrow_exception(state->error);
            // Each awaiter receives its own copy, because others may still read the stored value.
            if constexpr (!std::is_void_v<T>) return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // A task that completes with the promise.
    QCoro::Task<T> future() const {
        // QCoro tasks start at once, so m_state is copied into the awaiter before the first
        // suspension and the task may outlive this Promise.
        if constexpr (std::is_void_v<T>) {
            co_await Awaiter{m_state};
        } else {
            co_return co_await Awaiter{m_state};
        }
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace zelv
