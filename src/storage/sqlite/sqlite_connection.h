#pragma once

// A database connection on a thread of its own. The event loop awaits each piece of work as a
// task: the function runs on the connection's thread with the SqliteDb, so neither a long query
// nor the 30 s busy wait blocks the loop. Work runs in the order submitted, and one function
// holds the connection for its whole run (a transaction inside it is never interleaved).
//
// Objects of one process that open the same file share one connection by reference: each
// holder keeps a shared_ptr and releases only its own; the connection closes (on its thread)
// when the last holder lets go, without the holder waiting for it.

#include "foundation/async/worker_thread.h"
#include "storage/sqlite/sqlite_db.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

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
    // Blocks until every connection let go of so far has closed its file (at most a minute):
    // before files are removed. Never on the loop.
    static void waitForClosedFiles();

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
    // What the thread holds: the database, or the error that kept it from opening.
    struct Handle {
        std::unique_ptr<SqliteDb> db;
        std::exception_ptr openError;
    };
    SqliteConnection(QString path, SqliteOpenOptions options);
    // Whether the open file was unlinked or renamed since it was opened.
    QCoro::Task<bool> fileMoved();
    static QCoro::Task<std::shared_ptr<SqliteConnection>> finishOpen(std::shared_ptr<SqliteConnection> conn,
                                                                     bool shared);

    QString m_path;
    QString m_file; // the file as the registry names it; empty in memory
    std::shared_ptr<Handle> m_handle;
    WorkerThread m_thread;
};

// Lets go of the connection's cached pages, then copies the write-ahead log into the file
// without waiting for readers (what one still reads is left to the next copy); queued behind
// the connection's earlier work. Fails with the database's error.
QCoro::Task<> checkpointPassive(std::shared_ptr<SqliteConnection> conn);
// The same, not awaited, so a large commit is readable before its pages are copied. Never
// fails: a copy that cannot be made now is made by the next one.
void checkpointLater(std::shared_ptr<SqliteConnection> conn);
// Lets go of the connection's cached pages, not awaited (queued behind its earlier work): after a
// large write whose log another connection copies (SqliteCheckpointer).
void releaseCacheLater(std::shared_ptr<SqliteConnection> conn);

template <typename R, typename F> QCoro::Task<R> SqliteConnection::run(F callable) {
    std::function<R(SqliteDb&)> fn(std::move(callable));
    co_return co_await m_thread.run<R>([handle = m_handle, fn = std::move(fn)]() -> R {
        if (handle->openError) std::rethrow_exception(handle->openError);
        return fn(*handle->db);
    });
}

template <typename F> QCoro::Task<> SqliteConnection::exec(F fn) {
    co_await run<bool>([fn = std::move(fn)](SqliteDb& db) mutable {
        fn(db);
        return true;
    });
}

} // namespace zelv
