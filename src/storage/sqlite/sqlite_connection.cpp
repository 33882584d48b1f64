#include "storage/sqlite/sqlite_connection.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace zelv {

namespace {

std::mutex g_registryMutex;
std::unordered_map<QString, std::weak_ptr<SqliteConnection>>& registry() {
    static std::unordered_map<QString, std::weak_ptr<SqliteConnection>> map;
    return map;
}

QString registryKey(const QString& path) {
    // The folder's canonical form: the file itself may not exist yet on the first opening.
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

// Connections let go of whose files are still closing on their own threads, by file.
class ClosingFiles {
public:
    void begin(const QString& file) {
        std::lock_guard lock(m_mutex);
        ++m_files[file];
        if (!m_waitAtExit) {
            m_waitAtExit = true;
            // The process does not end in the middle of a close.
            std::atexit([] { closingFiles().waitFor({}, std::chrono::minutes(1)); });
        }
    }
    void end(const QString& file) {
        std::lock_guard lock(m_mutex);
        auto it = m_files.find(file);
        if (it != m_files.end() && --it->second == 0) m_files.erase(it);
        m_idle.notify_all();
    }
    // Until no close of the file (of any file when empty) is pending, or `most` has passed.
    void waitFor(const QString& file, std::chrono::milliseconds most) {
        std::unique_lock lock(m_mutex);
        m_idle.wait_for(lock, most,
                        [&] { return file.isEmpty() ? m_files.empty() : !m_files.contains(file); });
    }
    static ClosingFiles& closingFiles() {
        static ClosingFiles* files = new ClosingFiles; // used at exit: never destroyed
        return *files;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::unordered_map<QString, int> m_files;
    bool m_waitAtExit = false;
};

} // namespace

SqliteConnection::SqliteConnection(QString path, SqliteOpenOptions options)
    : m_path(std::move(path)), m_handle(std::make_shared<Handle>()),
      m_thread(QStringLiteral("sqlite ") + QFileInfo(m_path).fileName()) {
    if (m_path != u":memory:") m_file = registryKey(m_path);
    m_thread.post([handle = m_handle, path = m_path, file = m_file, options] {
        try {
            // A connection to the file that is still closing would count as another user of
            // it; it is gone first (on this thread, not the caller's).
            if (!file.isEmpty()) ClosingFiles::closingFiles().waitFor(file, std::chrono::minutes(1));
            handle->db = SqliteDb::open(path, options);
        } catch (...) {
            handle->openError = std::current_exception();
        }
    });
}

SqliteConnection::~SqliteConnection() {
    // Work already submitted still runs; the database closes on its own thread after it. The
    // last connection to a file copies its log into it as it closes, which can take tens of
    // milliseconds: whoever lets go (often the loop) does not wait for that.
    struct Closing {
        std::shared_ptr<Handle> handle;
        QString file;
        ~Closing() {
            handle.reset();
            ClosingFiles::closingFiles().end(file);
        }
    };
    ClosingFiles::closingFiles().begin(m_file);
    auto closing = std::make_shared<Closing>();
    closing->handle = std::move(m_handle);
    closing->file = m_file;
    // A job that is never run is dropped here, and the file closes here.
    m_thread.post([closing = std::move(closing)]() mutable { closing.reset(); });
    m_thread.detach();
}

void SqliteConnection::waitForClosedFiles() {
    ClosingFiles::closingFiles().waitFor({}, std::chrono::minutes(1));
}

QCoro::Task<std::shared_ptr<SqliteConnection>>
SqliteConnection::finishOpen(std::shared_ptr<SqliteConnection> conn, bool shared) {
    try {
        co_await conn->exec([](SqliteDb&) {});
    } catch (...) {
        if (shared) {
            std::lock_guard lock(g_registryMutex);
            auto& map = registry();
            auto it = map.find(registryKey(conn->path()));
            if (it != map.end() && it->second.lock() == conn) map.erase(it);
        }
        throw;
    }
    co_return conn;
}

QCoro::Task<std::shared_ptr<SqliteConnection>> SqliteConnection::openShared(QString path,
                                                                            SqliteOpenOptions options) {
    const QString key = registryKey(path);
    std::shared_ptr<SqliteConnection> conn;
    {
        std::lock_guard lock(g_registryMutex);
        auto it = registry().find(key);
        if (it != registry().end()) conn = it->second.lock();
    }
    // A holder that outlives its owner (work still finishing after a profile's folder was
    // wiped) keeps the old file open: a new opening must not be handed that file.
    if (conn && co_await conn->fileMoved()) {
        std::lock_guard lock(g_registryMutex);
        auto it = registry().find(key);
        if (it != registry().end() && it->second.lock() == conn) registry().erase(it);
        conn.reset();
    }
    {
        std::lock_guard lock(g_registryMutex);
        auto& map = registry();
        auto it = map.find(key);
        if (it != map.end()) conn = it->second.lock();
        if (!conn) {
            conn = std::shared_ptr<SqliteConnection>(new SqliteConnection(path, options));
            map[key] = conn;
        }
    }
    co_return co_await finishOpen(std::move(conn), true);
}

QCoro::Task<bool> SqliteConnection::fileMoved() {
    return m_thread.run<bool>([handle = m_handle]() -> bool {
        if (handle->openError || !handle->db) return false;
        int moved = 0;
        if (sqlite3_file_control(handle->db->handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
            return false;
        return moved != 0;
    });
}

QCoro::Task<std::shared_ptr<SqliteConnection>> SqliteConnection::openPrivate(QString path,
                                                                             SqliteOpenOptions options) {
    auto conn = std::shared_ptr<SqliteConnection>(new SqliteConnection(std::move(path), options));
    co_return co_await finishOpen(std::move(conn), false);
}

bool SqliteConnection::isOpenInProcess(const QString& path) {
    std::lock_guard lock(g_registryMutex);
    auto& map = registry();
    auto it = map.find(registryKey(path));
    return it != map.end() && !it->second.expired();
}

QCoro::Task<> checkpointPassive(std::shared_ptr<SqliteConnection> conn) {
    co_await conn->exec([](SqliteDb& db) {
        // The committed pages leave the cache first: a next writer fills its own meanwhile.
        db.exec("PRAGMA shrink_memory");
        db.queryValue("PRAGMA wal_checkpoint(PASSIVE)");
    });
}

void checkpointLater(std::shared_ptr<SqliteConnection> conn) {
    // The task runs on when dropped unfinished.
    QCoro::Task<> detached = [](std::shared_ptr<SqliteConnection> c) -> QCoro::Task<> {
        try {
            co_await checkpointPassive(std::move(c));
        } catch (...) {
        }
    }(std::move(conn));
}

void releaseCacheLater(std::shared_ptr<SqliteConnection> conn) {
    // The task runs on when dropped unfinished.
    QCoro::Task<> detached = [](std::shared_ptr<SqliteConnection> c) -> QCoro::Task<> {
        try {
            co_await c->exec([](SqliteDb& db) { db.exec("PRAGMA shrink_memory"); });
        } catch (...) {
            // The pages go with the connection at the latest.
        }
    }(std::move(conn));
}

} // namespace zelv
