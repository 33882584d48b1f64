/*
 * Opens and configures a SQLite connection, then runs SQL on it through a cache of prepared
 * statements. For a guarded file, opening first takes a lock beside it, and a sole user checks the
 * file and sets a damaged one aside before SQLite opens it for use. The settings follow, then the
 * clearing of staging tables, and last the lock passes to the finished object, which holds it
 * until its database handle has been closed. Later calls go through the cache or straight to
 * SQLite, and their failures are thrown as SqliteError with the SQL text as context.
 */
#include "storage/sqlite/sqlite_db.h"

#include "base/log_hook.h"
#include "base/text.h"
#include "foundation/files/damaged_copy.h"
#include "foundation/files/private_files.h"
#include "storage/sqlite/sqlite_error.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelv {

namespace {

// With a connection, the message and extended code are those of its latest failed call, so this
// must run before another call on it replaces them. Without one, the text comes from rc alone.
[[noreturn]] void throwFor(sqlite3* db, int rc, const QString& context) {
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(db ? sqlite3_extended_errcode(db) : rc, msg + u" [" + context + u"]");
}

// zelv_fold(text): the search folding, for the substring fallback on non-ASCII text.
void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // NULL stays NULL, as with SQLite's own text functions, so a missing text does not turn into
    // an empty one.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is asked for before its size: the first call may convert the value to UTF-16, and
    // the size must be that of the converted form. The size is in bytes, so 6 bytes make a view of
    // 3 code units.
    const auto* p = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString folded = text::foldForSearch(QStringView(p, bytes / 2));
    // SQLite takes its own copy here, because the folded string dies when this function returns.
    sqlite3_result_text16(ctx, folded.utf16(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

// A name with the file: prefix is a URI rather than a plain path, so no lock file, damage check or
// change of mode is derived from it.
bool isFilePath(const QString& path) {
    return !path.isEmpty() && path != u":memory:" && !path.startsWith(u"file:");
}

// A new database file is private before SQLite writes to it; SQLite gives its -wal and -shm
// the file's mode. Files made before are made private too.
void makeDatabaseFilesPrivate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call succeed just for a file that did not exist, so the mode is right from
    // its first moment. An existing file fails here and goes on to the loop below.
    const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString file = path + QLatin1StringView(suffix);
        if (QFileInfo(file).isFile()) makeFilePrivate(file);
    }
}

// The first byte is the most significant: 0x10 0x00 gives 16 * 256 + 0 = 4096. At most four bytes
// fit the result.
uint32_t bigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Why the file can't be used as a database, or nothing (also when it can't be read at all:
// the opening then fails with SQLite's own error). Reads only; writes nothing.
std::optional<QString> damageOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(100);
    file.close();
    if (head.isEmpty()) return QStringLiteral("the file is empty");
    if (head.size() < 100) return QStringLiteral("the file is cut short");
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    // Sixteen bytes are compared, the fifteen characters and the terminating zero, which is part
    // of the file header.
    if (std::memcmp(h, "SQLite format 3", 16) != 0) return QStringLiteral("not a database");
    uint32_t pageSize = bigEndian(h + 16, 2);
    // The field has two bytes and cannot hold 65536, so the format stores 1 for it.
    if (pageSize == 1) pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999
    // is not.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("not a database");
    // The page count is valid when written with the change counter it matches.
    const uint32_t pages = bigEndian(h + 28, 4);
    // The product is taken in 64 bits: 2,000,000 pages of 4096 bytes are 8,192,000,000, more than
    // 32 bits hold. A file longer than its page count is accepted.
    if (bigEndian(h + 92, 4) == bigEndian(h + 24, 4) && int64_t(pages) * pageSize > info.size())
        return QStringLiteral("the file is cut short");

    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    if (sqlite3_open_v2(utf8.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        if (db) sqlite3_close_v2(db);
        return std::nullopt;
    }
    // Closing must not checkpoint the log into a file that may be damaged.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, 30000);
    std::optional<QString> reason;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        // One step is enough: a sound database answers with the single row "ok", and otherwise the
        // first row already names a problem.
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const QString first = text ? QString::fromUtf8(text) : QString();
            if (first != u"ok") reason = QStringLiteral("damaged pages: ") + first;
        }
    }
    // The low byte is the primary result code, so extended codes are matched too. Just the two
    // codes that speak of the content count as damage. A busy file or a read error gives no
    // reason, since the caller removes the file when it gets one.
    if (!reason && (rc & 0xFF) != SQLITE_OK && (rc & 0xFF) != SQLITE_ROW && (rc & 0xFF) != SQLITE_DONE) {
        const int primary = sqlite3_errcode(db) & 0xFF;
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
            reason = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return reason;
}

// With no other user of the file: a damaged file is copied aside with its companions, then
// removed so that a new one starts. Never removed without its copy.
std::optional<SqliteDamage> keepDamagedDatabase(const QString& path, const QString& label) {
    const std::optional<QString> reason = damageOf(path);
    if (!reason) return std::nullopt;
    const QString copy = copyDamagedFile(path, Clock::system().nowUtc(), {u"-wal", u"-shm"});
    if (copy.isEmpty())
        throw SqliteError(SQLITE_CORRUPT, QStringLiteral("The damaged ") + label + QStringLiteral(" ") +
                                              path + QStringLiteral(" could not be copied aside (") +
                                              *reason + u')');
    // A companion left behind would lie beside the new database under the name SQLite looks for,
    // so a failed removal stops the opening.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString file = path + QLatin1StringView(suffix);
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw SqliteError(SQLITE_CANTOPEN,
                              QStringLiteral("The damaged ") + label + QStringLiteral(" ") + file +
                                  QStringLiteral(" could not be replaced; it is kept as ") + copy);
    }
    reportDamage(label + QStringLiteral(" ") + path, copy, *reason);
    return SqliteDamage{*reason, copy};
}

// The guard's lock file descriptor; closed when dropped unless released.
struct LockFd {
    int fd = -1;
    ~LockFd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

} // namespace

// The order matters: the damage check comes before the private file is created, or a new file of
// zero bytes would be reported as empty.
std::unique_ptr<SqliteDb> SqliteDb::open(const QString& path, const SqliteOpenOptions& options) {
    LockFd lock;
    bool soleUser = false;
    std::optional<SqliteDamage> damage;
    if (options.guard && !options.readOnly && isFilePath(path)) {
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        lock.fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock.fd < 0)
            throw SqliteError(SQLITE_CANTOPEN, QStringLiteral("Cannot open the lock file ") + path +
                                                   QStringLiteral(".lock: ") +
                                                   QString::fromLocal8Bit(std::strerror(errno)));
        // Guarded connections keep a shared lock while open, so an exclusive one is granted just
        // when there is no other. The shared request below blocks until the first user has gone
        // back to a shared lock.
        soleUser = ::flock(lock.fd, LOCK_EX | LOCK_NB) == 0;
        // Another user is checking the file or has it open: wait for its check to end.
        if (!soleUser) ::flock(lock.fd, LOCK_SH);
        if (soleUser) damage = keepDamagedDatabase(path, options.guard->label);
    }
    if (!options.readOnly && isFilePath(path)) makeDatabaseFilesPrivate(path);

    sqlite3* db = nullptr;
    const int flags =
        (options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) |
        SQLITE_OPEN_NOMUTEX;
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        // SQLite may hand out a handle even when opening fails. Its message and code are read
        // first, then it is closed.
        if (db) sqlite3_close_v2(db);
        throw SqliteError(code, msg + u" [open " + path + u"]");
    }
    sqlite3_extended_result_codes(db, 1);
    // From here the object owns the handle, so a setting that throws below also closes the
    // connection.
    std::unique_ptr<SqliteDb> out(new SqliteDb(db, path, options));
    sqlite3_create_function_v2(db, "zelv_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, foldFunction, nullptr, nullptr, nullptr);
    // Each setting answers with a row; a failure here fails the opening.
    out->queryValue("PRAGMA busy_timeout = " + std::to_string(options.busyTimeoutMs));
    // Switching the mode writes to the file, so a read-only connection leaves the mode as it finds
    // it.
    if (!options.readOnly) out->queryValue("PRAGMA journal_mode=WAL");
    out->queryValue("PRAGMA synchronous=NORMAL");
    out->queryValue("PRAGMA foreign_keys=ON");
    out->queryValue("PRAGMA recursive_triggers=ON");
    // A negative size is in KiB, a positive one would count pages: -32768 allows 32 MiB whatever
    // the page size.
    out->exec("PRAGMA cache_size = -" + std::to_string(options.cacheSizeKiB));
    out->queryValue("PRAGMA mmap_size = " + std::to_string(options.mmapSizeBytes));
    out->exec("PRAGMA temp_store = MEMORY");
    if (soleUser) {
        // No replacement runs anywhere while no other connection exists: staged rows are orphans.
        for (const std::string& table : options.guard->stagingTables) {
            // A table that is missing, as in a new database, is skipped. One that cannot be
            // cleared is logged, and the opening goes on.
            try {
                if (out->queryValue("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                    {QString::fromStdString(table)})
                        .isNull())
                    continue;
                out->exec("DELETE FROM " + table);
            } catch (const SqliteError& e) {
                logW(u"storage", QStringLiteral("Could not clear ") + QString::fromStdString(table) +
                                     QStringLiteral(" in ") + path + QStringLiteral(": ") + e.message());
            }
        }
        ::flock(lock.fd, LOCK_SH); // others may open now
    }
    out->m_damage = std::move(damage);
    out->m_lockFd = lock.release();
    return out;
}

SqliteDb::SqliteDb(sqlite3* db, QString path, const SqliteOpenOptions& options)
    : m_db(db), m_path(std::move(path)), m_options(options) {}

SqliteDb::~SqliteDb() {
    // Cached statements go before the connection they belong to.
    m_cache.clear();
    m_lru.clear();
    // v2 defers the close until statements still held elsewhere are finalized.
    if (m_db) sqlite3_close_v2(m_db);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

SqliteStatement SqliteDb::prepareRaw(std::string_view sql, bool persistent,
                                     std::shared_ptr<detail::SqliteStmtHandle>* out) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    if (rc != SQLITE_OK) throwFor(m_db, rc, QString::fromUtf8(sql.data(), qsizetype(sql.size())));
    // SQLite reports success without a statement for text that holds nothing but blanks or
    // comments.
    if (!stmt) throw SqliteError(SQLITE_MISUSE, QStringLiteral("empty statement"));
    auto handle = std::make_shared<detail::SqliteStmtHandle>();
    handle->stmt = stmt;
    handle->inUse = true;
    if (out) *out = handle;
    return SqliteStatement(std::move(handle), m_db);
}

SqliteStatement SqliteDb::prepare(std::string_view sql) {
    const std::string key(sql);
    auto it = m_cache.find(key);
    if (it != m_cache.end()) {
        // Splicing moves the list node without invalidating iterators, so the one kept in the
        // cache entry stays right. The use counts even when the cached statement is busy and a
        // fresh one is returned.
        m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
        if (!it->second.handle->inUse) {
            it->second.handle->inUse = true;
            return SqliteStatement(it->second.handle, m_db);
        }
        return prepareUncached(sql); // nested use of the same SQL
    }
    std::shared_ptr<detail::SqliteStmtHandle> handle;
    SqliteStatement stmt = prepareRaw(sql, true, &handle);
    m_lru.push_front(key);
    m_cache.emplace(key, CacheEntry{handle, m_lru.begin()});
    // With a limit of 64, the 65th distinct text makes the size 65 and one entry goes. New entries
    // enter at the front and the back is dropped, so the new one stays unless the limit is below
    // 1.
    while (int(m_cache.size()) > m_options.statementCacheSize && !m_lru.empty()) {
        // The least recently used goes; a holder keeps its statement alive until it lets go.
        m_cache.erase(m_lru.back());
        // The map entry is erased first, because its key is read from this node.
        m_lru.pop_back();
    }
    return stmt;
}

SqliteStatement SqliteDb::prepareUncached(std::string_view sql) {
    return prepareRaw(sql, false, nullptr);
}

void SqliteDb::exec(std::string_view sql) {
    // The copy supplies the terminating zero that sqlite3_exec needs and a string_view does not
    // promise.
    const std::string text(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &err);
    // Execution stops at the first failing statement. Those before it keep their effect unless a
    // surrounding transaction is rolled back.
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(m_db), msg + u" [" + QString::fromStdString(text) + u"]");
    }
}

int64_t SqliteDb::run(std::string_view sql, const QList<SqliteValue>& values) {
    SqliteStatement st = prepare(sql);
    st.bindAll(values);
    st.run();
    return changes();
}

SqliteValue SqliteDb::queryValue(std::string_view sql, const QList<SqliteValue>& values) {
    SqliteStatement st = prepare(sql);
    st.bindAll(values);
    // No row and a NULL in the first column look the same to the caller.
    if (!st.step()) return SqliteValue();
    SqliteValue v = st.columnValue(0);
    st.run();
    return v;
}

int64_t SqliteDb::rowsPerInsert(int columns, int64_t most, int fixedParameters) const {
    const int64_t limit = sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // With a limit of 32766, 5 columns and 2 fixed parameters, (32766 - 2) / 5 gives 6552 rows, or
    // 1000 when most is 1000. Zero columns count as one to avoid dividing by zero.
    return std::max<int64_t>(1, std::min<int64_t>(most, (limit - fixedParameters) / std::max(1, columns)));
}

int64_t SqliteDb::changes() const {
    // Counts the latest completed INSERT, UPDATE or DELETE, without rows changed by its triggers.
    // Other statements leave the number as it was.
    return sqlite3_changes64(m_db);
}
int64_t SqliteDb::lastInsertRowid() const {
    return sqlite3_last_insert_rowid(m_db);
}
bool SqliteDb::inTransaction() const {
    // SQLite turns autocommit off from BEGIN until the transaction commits or rolls back.
    return sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteDb::supportsFts5() {
    if (m_fts5) return *m_fts5;
    try {
        // The probe table lives in the temp schema, so the database file is not touched. An error
        // in either statement is remembered as "no" for the life of the connection.
        exec("CREATE VIRTUAL TABLE temp._zelv_fts5_probe USING fts5(x)");
        exec("DROP TABLE temp._zelv_fts5_probe");
        m_fts5 = true;
    } catch (const SqliteError&) {
        m_fts5 = false;
    }
    return *m_fts5;
}

void SqliteDb::clearStatementCache() {
    // Walks the list and erases from map and list together, so both keep the same keys. Statements
    // in use stay cached.
    for (auto it = m_lru.begin(); it != m_lru.end();) {
        auto c = m_cache.find(*it);
        if (c != m_cache.end() && !c->second.handle->inUse) {
            m_cache.erase(c);
            it = m_lru.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace zelv
