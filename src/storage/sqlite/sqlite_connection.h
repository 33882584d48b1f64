#pragma once

// A database connection on a thread of its own. The event loop awaits each piece of work as a
// task: the function runs on the connection's thread with the SqliteDb, so neither a long query
// nor the 30 s busy wait blocks the loop. Work runs in the order submitted, and one function
// holds the connection for its whole run (a transaction inside it is never interleaved).
//
// Objects of one process that open the same file share one connection by reference: each
// holder keeps a shared_ptr and releases only its own; the connection closes (on its thread)
// when the last holder lets go.

#include "foundation/async/loop_post.h"
#include "foundation/async/worker_mailbox.h"
#include "storage/sqlite/sqlite_db.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace zelv {

class SqliteConnection {
public:
    // The process's connection to the file, opened on first use; fails with the opening's error.
    static QCoro::Task<std::shared_ptr<SqliteConnection>> openShared(QString path,
                                                                     SqliteOpenOptions options = {});
    // A connection of its own (not shared), e.g. for a writer that must not queue behind readers.
    static QCoro::Task<std::shared_ptr<SqliteConnection>> openPrivate(QString path,
                                                                      SqliteOpenOptions options = {});
    // Whether this process holds an open connection to the file.
    static bool isOpenInProcess(const QString& path);

    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    const QString& path() const { return m_path; }

    // Runs fn(db) on the connection's thread; resumes the caller on its own loop with the
    // result or the exception.
    template <typename R, typename F> QCoro::Task<R> run(F fn);
    // The same for work without a result.
    template <typename F> QCoro::Task<> exec(F fn);

private:
    using Job = std::function<void(SqliteDb*, std::exception_ptr)>;
    SqliteConnection(QString path, SqliteOpenOptions options);
    static QCoro::Task<std::shared_ptr<SqliteConnection>> finishOpen(std::shared_ptr<SqliteConnection> conn,
                                                                     bool shared);
    void submit(Job job);

    QString m_path;
    std::shared_ptr<Mailbox<Job>> m_jobs;
    std::thread m_thread;
};

namespace detail {
template <typename R> struct SqliteRunState {
    std::optional<R> value;
    std::exception_ptr error;
};
} // namespace detail

template <typename R, typename F> QCoro::Task<R> SqliteConnection::run(F callable) {
    std::function<R(SqliteDb&)> fn(std::move(callable));
    auto state = std::make_shared<detail::SqliteRunState<R>>();
    struct Awaiter {
        SqliteConnection* conn;
        std::shared_ptr<detail::SqliteRunState<R>> state;
        std::function<R(SqliteDb&)> fn;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            auto ctx = std::make_shared<LoopContext>();
            conn->submit([state = state, fn = std::move(fn), ctx, h](SqliteDb* db,
                                                                     std::exception_ptr openError) mutable {
                try {
                    if (openError) std::rethrow_exception(openError);
                    state->value.emplace(fn(*db));
                } catch (...) {
                    state->error = std::current_exception();
                }
                fn = nullptr; // captures are released here, on the connection's thread
                ctx->post([h, ctx] { h.resume(); });
            });
        }
        void await_resume() const {}
    };
    co_await Awaiter{this, state, std::move(fn)};
    if (state->error) std::rethrow_exception(state->error);
    co_return std::move(*state->value);
}

template <typename F> QCoro::Task<> SqliteConnection::exec(F fn) {
    co_await run<bool>([fn = std::move(fn)](SqliteDb& db) mutable {
        fn(db);
        return true;
    });
}

} // namespace zelv
