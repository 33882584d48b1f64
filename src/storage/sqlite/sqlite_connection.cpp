#include "storage/sqlite/sqlite_connection.h"

#include <QFileInfo>

#include <unordered_map>

namespace zelv {

struct SqliteConnection::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(SqliteDb*, std::exception_ptr)>> jobs;
    bool stopping = false;
};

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
    : m_path(std::move(path)), m_shared(std::make_shared<Shared>()) {
    m_thread = std::thread([shared = m_shared, path = m_path, options] {
        std::unique_ptr<SqliteDb> db;
        std::exception_ptr openError;
        try {
            db = SqliteDb::open(path, options);
        } catch (...) {
            openError = std::current_exception();
        }
        for (;;) {
            std::function<void(SqliteDb*, std::exception_ptr)> job;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
                // Work already submitted still runs before the connection closes.
                if (shared->jobs.empty()) break;
                job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
            }
            job(db.get(), openError);
        }
        db.reset();
    });
}

SqliteConnection::~SqliteConnection() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // released by its own work
    else if (m_thread.joinable())
        m_thread.join();
}

void SqliteConnection::submit(std::function<void(SqliteDb*, std::exception_ptr)> job) {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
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
