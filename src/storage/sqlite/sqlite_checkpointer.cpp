#include "storage/sqlite/sqlite_checkpointer.h"

#include "foundation/async/promise.h"
#include "storage/sqlite/sqlite_connection.h"

#include <QCoro/QCoroTask>

namespace zelv {

// Shared with the copies and an opening in flight, which may end after their owner closed.
struct SqliteCheckpointer::State {
    QString path;
    SqliteOpenOptions options;
    std::shared_ptr<SqliteConnection> conn;
    bool opening = false;
    uint64_t epoch = 0; // moves on close: an opening that ends afterwards is not kept
    // Completes with the last copy asked for (the copies run in order on the connection).
    Promise<> lastCopy;
};

namespace {

// The task runs on when dropped unfinished.
QCoro::Task<> copyThenComplete(std::shared_ptr<SqliteConnection> conn, Promise<> done) {
    try {
        co_await checkpointPassive(std::move(conn));
    } catch (...) {
        // A copy that cannot be made now is made by the next one.
    }
    done.complete();
}

} // namespace

SqliteCheckpointer::SqliteCheckpointer(QString path, SqliteOpenOptions options)
    : m_state(std::make_shared<State>()) {
    m_state->path = std::move(path);
    m_state->options = std::move(options);
    m_state->lastCopy.complete();
}

SqliteCheckpointer::~SqliteCheckpointer() {
    close();
}

void SqliteCheckpointer::checkpointLater() {
    if (m_state->conn) {
        Promise<> done;
        m_state->lastCopy = done;
        QCoro::Task<> detached = copyThenComplete(m_state->conn, done);
        return;
    }
    if (m_state->opening) return;
    m_state->opening = true;
    Promise<> done;
    m_state->lastCopy = done;
    QCoro::Task<> detached = [](std::shared_ptr<State> s, Promise<> copied) -> QCoro::Task<> {
        const uint64_t epoch = s->epoch;
        std::shared_ptr<SqliteConnection> conn;
        try {
            conn = co_await SqliteConnection::openPrivate(s->path, s->options);
        } catch (...) {
            // The next copy tries again; until then the log waits for it.
        }
        // Closed meanwhile: the connection goes here, and the copy with it.
        if (s->epoch == epoch) {
            s->opening = false;
            s->conn = conn;
        }
        if (conn && s->epoch == epoch) {
            co_await copyThenComplete(std::move(conn), copied);
            co_return;
        }
        copied.complete();
    }(m_state, done);
}

QCoro::Task<> SqliteCheckpointer::copied() {
    const Promise<> last = m_state->lastCopy;
    co_await last;
}

void SqliteCheckpointer::close() {
    ++m_state->epoch;
    m_state->opening = false;
    m_state->conn.reset(); // the connection closes on its thread after a copy still queued
}

} // namespace zelv
