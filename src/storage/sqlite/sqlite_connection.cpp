#include "storage/sqlite/sqlite_connection.h"

#include <QFileInfo>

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
    // Work already submitted still runs; the database closes on its own thread after it.
    m_thread.post([handle = std::move(m_handle)]() mutable { handle.reset(); });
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
    std::shared_ptr<SqliteConnection> conn;
    {
        std::lock_guard lock(g_registryMutex);
        auto& map = registry();
        const QString key = registryKey(path);
        auto it = map.find(key);
        if (it != map.end()) conn = it->second.lock();
        if (!conn) {
            conn = std::shared_ptr<SqliteConnection>(new SqliteConnection(path, options));
            map[key] = conn;
        }
    }
    co_return co_await finishOpen(std::move(conn), true);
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

} // namespace zelv
