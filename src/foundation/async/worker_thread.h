#pragma once

// A long-lived thread that runs jobs one at a time, in the order they were posted from any
// thread: the home of work that must stay on one thread for its whole life (a database
// connection, a writer with its transactions). Posting never waits. stop() refuses new jobs but
// runs those already queued, so nothing submitted is lost; destruction stops and waits for that.
// A job that throws is logged and the next one runs.

#include "foundation/async/loop_post.h"
#include "foundation/async/worker.h"
#include "foundation/async/worker_mailbox.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace zelv {

// The thread no longer takes jobs.
class WorkerThreadStopped : public std::exception {
public:
    const char* what() const noexcept override { return "worker thread stopped"; }
};

class WorkerThread {
public:
    using Job = std::function<void()>;

    // Starts the thread; name labels the log line of a job that throws.
    explicit WorkerThread(QString name = QStringLiteral("worker"));
    // stop() and join(); from a job of its own, the thread is left to end by itself.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues the job; false once stopped (the job is then destroyed here, never run).
    bool post(Job job);
    // Runs fn on the thread and resumes the caller on its own loop with fn's result (R may be
    // void) or its exception; fn is destroyed on the thread before the caller resumes. Fails
    // with WorkerThreadStopped when the thread takes no more jobs.
    template <typename R, typename F> QCoro::Task<R> run(F fn);

    // Takes no more jobs; those queued still run, then the thread ends.
    void stop();
    // stop(), then waits until the queued jobs have run and the thread has ended.
    void join();
    // stop(), and the thread ends by itself once its queue has run: the caller never waits
    // for a job that is stuck.
    void detach();
    bool isCurrentThread() const { return std::this_thread::get_id() == m_id; }

private:
    std::shared_ptr<Mailbox<Job>> m_jobs;
    std::thread m_thread;
    std::thread::id m_id;
};

template <typename R, typename F> QCoro::Task<R> WorkerThread::run(F fn) {
    static_assert(std::is_void_v<R> || std::is_convertible_v<std::invoke_result_t<F&>, R>,
                  "the job's result must convert to R");
    auto state = std::make_shared<detail::WorkerResult<R>>();
    struct Awaiter {
        WorkerThread* thread;
        std::shared_ptr<detail::WorkerResult<R>> state;
        F fn;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> h) {
            auto ctx = std::make_shared<LoopContext>();
            auto job = [state = state, fn = std::make_shared<F>(std::move(fn)), ctx, h]() mutable {
                try {
                    if constexpr (std::is_void_v<R>)
                        (*fn)();
                    else
                        state->value.emplace((*fn)());
                } catch (...) {
                    state->error = std::current_exception();
                }
                fn.reset(); // the captures are released here, on the worker thread
                // The context moves to the loop with the resumption and ends there: kept here,
                // it could end on this thread after the loop's last pass, its object then
                // deleted by nobody.
                const LoopContext* loop = ctx.get();
                loop->post([h, ctx = std::move(ctx)] { h.resume(); });
            };
            if (thread->post(std::move(job))) return true;
            state->error = std::make_exception_ptr(WorkerThreadStopped());
            return false;
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{this, state, std::move(fn)};
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (std::is_void_v<R>)
        co_return;
    else
        co_return std::move(*state->value);
}

} // namespace zelv
