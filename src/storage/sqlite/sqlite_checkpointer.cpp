#include "storage/sqlite/sqlite_checkpointer.h"

#include "storage/sqlite/sqlite_connection.h"

#include <QCoro/QCoroTask>

namespace zelv {

// Shared with an opening in flight, which may end after its owner closed.
struct SqliteCheckpointer::State {
    QString path;
    SqliteOpenOptions options;
    std::shared_ptr<SqliteConnection> conn;
    bool opening = false;
    uint64_t epoch = 0; // moves on close: an opening that ends afterwards is not kept
};

SqliteCheckpointer::SqliteCheckpointer(QString path, SqliteOpenOptions options)
    : m_state(std::make_shared<State>()) {
    m_state->path = std::move(path);
    m_state->options = std::move(options);
}

SqliteCheckpointer::~SqliteCheckpointer() {
    close();
}

void SqliteCheckpointer::checkpointLater() {
    if (m_state->conn) {
        zelv::checkpointLater(m_state->conn);
        return;
    }
    if (m_state->opening) return;
    m_state->opening = true;
    // The task runs on when dropped unfinished.
    QCoro::Task<> detached = [](std::shared_ptr<State> s) -> QCoro::Task<> {
        const uint64_t epoch = s->epoch;
        std::shared_ptr<SqliteConnection> conn;
        try {
            conn = co_await SqliteConnection::openPrivate(s->path, s->options);
        } catch (...) {
            // The next copy tries again; until then the log waits for it.
        }
        if (s->epoch != epoch) co_return; // closed meanwhile: the connection goes here
        s->opening = false;
        if (!conn) co_return;
        s->conn = conn;
        zelv::checkpointLater(std::move(conn));
    }(m_state);
}

void SqliteCheckpointer::close() {
    ++m_state->epoch;
    m_state->opening = false;
    m_state->conn.reset(); // the connection closes on its thread after a copy still queued
}

} // namespace zelv
