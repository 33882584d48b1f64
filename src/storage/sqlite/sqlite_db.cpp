#include "storage/sqlite/sqlite_db.h"

#include "base/text.h"
#include "storage/sqlite/sqlite_error.h"

#include <sqlite3.h>

namespace zelv {

namespace {

[[noreturn]] void throwFor(sqlite3* db, int rc, const QString& context) {
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(db ? sqlite3_extended_errcode(db) : rc, msg + u" [" + context + u"]");
}

// zelv_fold(text): the search folding, for the substring fallback on non-ASCII text.
void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* p = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString folded = text::foldForSearch(QStringView(p, bytes / 2));
    sqlite3_result_text16(ctx, folded.utf16(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

} // namespace

std::unique_ptr<SqliteDb> SqliteDb::open(const QString& path, const SqliteOpenOptions& options) {
    sqlite3* db = nullptr;
    const int flags =
        (options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) |
        SQLITE_OPEN_NOMUTEX;
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        if (db) sqlite3_close_v2(db);
        throw SqliteError(code, msg + u" [open " + path + u"]");
    }
    sqlite3_extended_result_codes(db, 1);
    std::unique_ptr<SqliteDb> out(new SqliteDb(db, path, options));
    sqlite3_create_function_v2(db, "zelv_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, foldFunction, nullptr, nullptr, nullptr);
    // Each setting answers with a row; a failure here fails the opening.
    out->queryValue("PRAGMA busy_timeout = " + std::to_string(options.busyTimeoutMs));
    if (!options.readOnly) out->queryValue("PRAGMA journal_mode=WAL");
    out->queryValue("PRAGMA synchronous=NORMAL");
    out->queryValue("PRAGMA foreign_keys=ON");
    out->queryValue("PRAGMA recursive_triggers=ON");
    out->exec("PRAGMA cache_size = -" + std::to_string(options.cacheSizeKiB));
    out->queryValue("PRAGMA mmap_size = " + std::to_string(options.mmapSizeBytes));
    out->exec("PRAGMA temp_store = MEMORY");
    return out;
}

SqliteDb::SqliteDb(sqlite3* db, QString path, const SqliteOpenOptions& options)
    : m_db(db), m_path(std::move(path)), m_options(options) {}

SqliteDb::~SqliteDb() {
    m_cache.clear();
    m_lru.clear();
    // v2 defers the close until statements still held elsewhere are finalized.
    if (m_db) sqlite3_close_v2(m_db);
}

SqliteStatement SqliteDb::prepareRaw(std::string_view sql, bool persistent,
                                     std::shared_ptr<detail::SqliteStmtHandle>* out) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    if (rc != SQLITE_OK) throwFor(m_db, rc, QString::fromUtf8(sql.data(), qsizetype(sql.size())));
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
    while (int(m_cache.size()) > m_options.statementCacheSize && !m_lru.empty()) {
        // The least recently used goes; a holder keeps its statement alive until it lets go.
        m_cache.erase(m_lru.back());
        m_lru.pop_back();
    }
    return stmt;
}

SqliteStatement SqliteDb::prepareUncached(std::string_view sql) {
    return prepareRaw(sql, false, nullptr);
}

void SqliteDb::exec(std::string_view sql) {
    const std::string text(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &err);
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
    if (!st.step()) return SqliteValue();
    SqliteValue v = st.columnValue(0);
    st.run();
    return v;
}

int64_t SqliteDb::changes() const {
    return sqlite3_changes64(m_db);
}
int64_t SqliteDb::lastInsertRowid() const {
    return sqlite3_last_insert_rowid(m_db);
}
bool SqliteDb::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteDb::supportsFts5() {
    if (m_fts5) return *m_fts5;
    try {
        exec("CREATE VIRTUAL TABLE temp._zelv_fts5_probe USING fts5(x)");
        exec("DROP TABLE temp._zelv_fts5_probe");
        m_fts5 = true;
    } catch (const SqliteError&) {
        m_fts5 = false;
    }
    return *m_fts5;
}

void SqliteDb::clearStatementCache() {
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
