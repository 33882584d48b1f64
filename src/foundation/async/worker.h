#pragma once

// Worker threads and the queue between them and the loop. A worker job gets its input moved
// in and streams results back through a bounded Channel, whose items the loop awaits; a fast
// producer waits for the loop instead of piling up messages. Errors cross as exceptions;
// cancellation is the thread's stop token.

#include "foundation/async/loop_post.h"

#include <QCoro/QCoroTask>

#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>

namespace zelv {

class WorkerCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "worker cancelled"; }
};

// A queue of items in order, from producers on any thread to one consumer, either the loop
// (co_await next()) or a thread (receive()). A sender waits while the queue is full; with
// kUnbounded it never waits, which is what the loop's own sends need. After close() the
// consumer drains what is left, then sees the end, or the producer's error as an exception.
template <typename T> class Channel {
public:
    static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

    explicit Channel(size_t capacity = 4) : m_capacity(capacity ? capacity : 1) {}

    // Producer side. Blocks while full; false (and the item dropped) when the stop token
    // fired, the queue was closed or the consumer went away.
    bool send(T item, std::stop_token stop = {}) { return put(std::move(item), stop, true); }
    // The same without waiting for room: for items that hold nothing of their own (handles on
    // what the producer already built), which a bound would only make it wait for.
    bool sendPastBound(T item, std::stop_token stop = {}) { return put(std::move(item), stop, false); }
    // End of the stream, optionally with an error that the consumer receives as an exception.
    void close(std::exception_ptr error = nullptr) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return;
            m_closed = true;
            m_error = std::move(error);
            wakeConsumerLocked();
            m_notFull.notify_all();
        }
        m_notEmpty.notify_all();
    }
    // Consumer side gives up: producers stop blocking.
    void abandon() {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_waiter = nullptr;
        m_waiterContext.reset();
        m_notFull.notify_all();
    }

    // Consumer side on the loop: the next item, or nullopt at the end; rethrows the producer's error.
    struct NextAwaiter {
        Channel& ch;
        std::optional<T> result;
        bool await_ready() {
            std::lock_guard lock(ch.m_mutex);
            return ch.takeLocked(result);
        }
        bool await_suspend(std::coroutine_handle<> h) {
            std::lock_guard lock(ch.m_mutex);
            if (ch.takeLocked(result)) return false;
            ch.m_waiter = h;
            ch.m_waiterContext = std::make_shared<LoopContext>();
            return true;
        }
        std::optional<T> await_resume() {
            if (!result) {
                std::lock_guard lock(ch.m_mutex);
                ch.takeLocked(result);
                if (!result && ch.m_error) std::rethrow_exception(ch.m_error);
            }
            return std::move(result);
        }
    };
    NextAwaiter next() { return NextAwaiter{*this, std::nullopt}; }

    // Consumer side on a thread: waits for the next item; nullopt once the stop token fired or
    // the queue is closed and drained (rethrowing the producer's error then).
    std::optional<T> receive(std::stop_token stop = {}) {
        std::unique_lock lock(m_mutex);
        m_notEmpty.wait(lock, stop, [&] { return !m_items.empty() || m_closed; });
        if (stop.stop_requested()) return std::nullopt;
        std::optional<T> out;
        takeLocked(out);
        if (!out && m_error) std::rethrow_exception(m_error);
        return out;
    }

    // An item ready now, without waiting (for draining a slice or a batch at a time).
    std::optional<T> tryNext() {
        std::lock_guard lock(m_mutex);
        std::optional<T> out;
        takeLocked(out);
        return out;
    }
    bool isFinished() const {
        std::lock_guard lock(m_mutex);
        return m_closed && m_items.empty();
    }
    // The producer's error once it closed with one, before the items ahead of it are drained:
    // a failed job is noticed without handling results that no longer count.
    std::exception_ptr error() const {
        std::lock_guard lock(m_mutex);
        return m_closed ? m_error : nullptr;
    }

private:
    bool put(T&& item, const std::stop_token& stop, bool waitForRoom) {
        {
            std::unique_lock lock(m_mutex);
            if (waitForRoom)
                m_notFull.wait(lock, stop,
                               [&] { return m_items.size() < m_capacity || m_abandoned || m_closed; });
            if (stop.stop_requested() || m_abandoned || m_closed) return false;
            m_items.push_back(std::move(item));
            wakeConsumerLocked();
        }
        m_notEmpty.notify_one();
        return true;
    }
    bool takeLocked(std::optional<T>& out) {
        if (!m_items.empty()) {
            out.emplace(std::move(m_items.front()));
            m_items.pop_front();
            m_notFull.notify_one();
            return true;
        }
        return m_closed; // ready: the end (or the error) is there
    }
    void wakeConsumerLocked() {
        if (!m_waiter) return;
        auto h = m_waiter;
        auto ctx = std::move(m_waiterContext);
        m_waiter = nullptr;
        ctx->post([h, ctx] { h.resume(); });
    }

    mutable std::mutex m_mutex;
    std::condition_variable_any m_notFull;
    std::condition_variable_any m_notEmpty;
    std::deque<T> m_items;
    size_t m_capacity;
    bool m_closed = false;
    bool m_abandoned = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
    std::shared_ptr<LoopContext> m_waiterContext;
};

// A running worker job producing items of type T. Destroying it requests stop and waits for
// the thread, which stops at its next check of the token.
template <typename T> class Worker {
public:
    using Job = std::function<void(std::stop_token, Channel<T>&)>;

    static std::unique_ptr<Worker> start(Job job, size_t capacity = 4) {
        auto w = std::unique_ptr<Worker>(new Worker(capacity));
        auto channel = w->m_channel;
        w->m_thread = std::jthread([job = std::move(job), channel](std::stop_token stop) {
            try {
                job(stop, *channel);
                if (stop.stop_requested())
                    channel->close(std::make_exception_ptr(WorkerCancelled()));
                else
                    channel->close();
            } catch (...) {
                channel->close(std::current_exception());
            }
        });
        return w;
    }
    ~Worker() {
        cancel();
        if (m_thread.joinable()) m_thread.join();
    }

    Channel<T>& channel() { return *m_channel; }
    auto next() { return m_channel->next(); }
    void cancel() {
        m_thread.request_stop();
        m_channel->abandon();
    }
    // Cancels and lets the thread end on its own at its next check: the loop never waits for
    // a job that is busy computing a result nobody wants.
    void cancelWithoutWaiting() {
        cancel();
        if (m_thread.joinable()) m_thread.detach();
    }

private:
    explicit Worker(size_t capacity) : m_channel(std::make_shared<Channel<T>>(capacity)) {}
    std::shared_ptr<Channel<T>> m_channel;
    std::jthread m_thread;
};

namespace detail {
template <typename R> struct WorkerResult {
    std::optional<R> value;
    std::exception_ptr error;
};
template <> struct WorkerResult<void> {
    std::exception_ptr error;
};
} // namespace detail

// Runs fn on a thread of its own and resumes the caller on its own loop with the result (R may
// be void) or the error. fn is moved to that thread as it is and destroyed there, before the
// caller resumes.
template <typename R, typename F> QCoro::Task<R> runOnWorkerThread(F fn) {
    static_assert(std::is_void_v<R> || std::is_convertible_v<std::invoke_result_t<F&>, R>,
                  "the job's result must convert to R");
    auto state = std::make_shared<detail::WorkerResult<R>>();
    struct Awaiter {
        std::shared_ptr<detail::WorkerResult<R>> state;
        F fn;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            auto ctx = std::make_shared<LoopContext>();
            std::thread([state = state, fn = std::move(fn), ctx, h]() mutable {
                try {
                    F job = std::move(fn);
                    if constexpr (std::is_void_v<R>)
                        job();
                    else
                        state->value.emplace(job());
                } catch (...) {
                    state->error = std::current_exception();
                }
                ctx->post([h, ctx] { h.resume(); });
            }).detach();
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{state, std::move(fn)};
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (std::is_void_v<R>)
        co_return;
    else
        co_return std::move(*state->value);
}

} // namespace zelv
