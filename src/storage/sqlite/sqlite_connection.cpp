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

// Connections let go of whose files are still closing on their own threads.
class ClosingFiles {
public:
    void begin() {
        std::lock_guard lock(m_mutex);
        ++m_count;
        if (!m_waitAtExit) {
            m_waitAtExit = true;
            // The process does not end in the middle of a close.
            std::atexit([] { closingFiles().waitForAll(std::chrono::minutes(1)); });
        }
    }
    void end() {
        std::lock_guard lock(m_mutex);
        if (--m_count == 0) m_idle.notify_all();
    }
    void waitForAll(std::chrono::milliseconds most) {
        std::unique_lock lock(m_mutex);
        m_idle.wait_for(lock, most, [this] { return m_count == 0; });
    }
    static ClosingFiles& closingFiles() {
        static ClosingFiles* files = new ClosingFiles; // used at exit: never destroyed
        return *files;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_count = 0;
    bool m_waitAtExit = false;
};

} // namespace

SqliteConnection::SqliteConnection(QString path, SqliteOpenOptions options)
    : m_path(std::move(path)), m_handle(std::make_shared<Handle>()),
      m_thread(QStringLiteral("sqlite ") + QFileInfo(m_path).fileName()) {
    m_thread.post([handle = m_handle, path = m_path, options] {
        try {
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
        ~Closing() {
            handle.reset();
            ClosingFiles::closingFiles().end();
        }
    };
    ClosingFiles::closingFiles().begin();
    auto closing = std::make_shared<Closing>();
    closing->handle = std::move(m_handle);
    // A job that is never run is dropped here, and the file closes here.
    m_thread.post([closing = std::move(closing)]() mutable { closing.reset(); });
    m_thread.detach();
}

void SqliteConnection::waitForClosedFiles() {
    ClosingFiles::closingFiles().waitForAll(std::chrono::minutes(1));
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

} // namespace zelv
