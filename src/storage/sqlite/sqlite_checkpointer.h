#pragma once

// A connection of its own that copies a file's write-ahead log into the file beside the
// connections that write and read it: the copy of a large commit (most of a second for a whole
// catalogue) then queues behind neither the writer's next job nor the readers' queries. A
// PASSIVE copy takes no lock that the writer or a reader waits for, and waits for none itself.
// The connection opens at the first copy and stays open until close().

#include "storage/sqlite/sqlite_db.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelv {

class SqliteConnection;

class SqliteCheckpointer {
public:
    SqliteCheckpointer(QString path, SqliteOpenOptions options);
    // Closes.
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // Copies what the log holds now into the file, not awaited. Never fails: a copy that cannot
    // be made now (the connection did not open, a reader still reads the pages) is made by the
    // next one. A call while the connection opens is taken along by the copy made once it is open.
    void checkpointLater();
    // Ends once the copies asked for so far have ended (made or not).
    QCoro::Task<> copied();
    // Lets go of the connection: a copy already running ends on its thread before the file
    // closes there (SqliteConnection::waitForClosedFiles waits for that); an opening still
    // running lets go of its connection as it ends. A later copy opens a new one.
    void close();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zelv
