#pragma once

// One SQLite connection, used by one thread. Every connection runs with write-ahead logging,
// a 30 s busy timeout, synchronous=NORMAL, foreign keys and recursive triggers (so REPLACE
// fires delete triggers and full-text indexes keep no stale tokens). Prepared statements are
// cached by their SQL text. SQL texts are constants; values are always bound.

#include "storage/sqlite/sqlite_statement.h"

#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace zelv {

// A file of record (the catalogue, channel and guide databases). Every connection to it holds
// a shared lock on "<file>.lock"; the first one, with no other user in any process, checks the
// file before anything writes to it: a file that is not a database, is cut short or has
// damaged pages is copied aside (with its -wal and -shm) as "<file>.damaged-<time>", reported,
// and replaced by a new empty database. That first connection also empties the staging tables,
// whose rows then belong to no running replacement.
struct SqliteFileGuard {
    QString label{}; // names the file in the damage report ("on-demand catalogue")
    std::vector<std::string> stagingTables{};
};

// Damage found and kept aside when the file opened.
struct SqliteDamage {
    QString reason{};
    QString copiedTo{};
};

struct SqliteOpenOptions {
    bool readOnly = false;
    int busyTimeoutMs = 30000;
    // Cached prepared statements kept at most (least recently used go first).
    int statementCacheSize = 64;
    // Page cache in KiB (allocated as used) and memory-mapped reads: a 50 MB catalogue is
    // otherwise re-read page by page through pread.
    int cacheSizeKiB = 32768;
    int64_t mmapSizeBytes = 256ll * 1024 * 1024;
    std::optional<SqliteFileGuard> guard{};
};

class SqliteDb {
public:
    // Opens (creating when missing, unless read-only) and applies the connection settings.
    // ":memory:" opens a private in-memory database. A new file is created 0600 (its -wal and
    // -shm take its mode), and an existing one is made private. Throws SqliteError.
    static std::unique_ptr<SqliteDb> open(const QString& path, const SqliteOpenOptions& options = {});
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // A cached statement; a second use of the same SQL while the first is still held gets a
    // fresh one.
    SqliteStatement prepare(std::string_view sql);
    // A statement that is finalized when its handle dies (for SQL built per call).
    SqliteStatement prepareUncached(std::string_view sql);
    // Runs one or more statements without parameters.
    void exec(std::string_view sql);
    // Runs one statement with values bound to its parameters; returns the rows changed.
    int64_t run(std::string_view sql, const QList<SqliteValue>& values = {});
    // The first column of the first row, or NULL.
    SqliteValue queryValue(std::string_view sql, const QList<SqliteValue>& values = {});

    // Rows that one multi-row INSERT of columns parameters a row (after fixedParameters others)
    // may carry: at most `most`, within the connection's limit of bound parameters, at least 1.
    int64_t rowsPerInsert(int columns, int64_t most, int fixedParameters = 0) const;

    int64_t changes() const;
    int64_t lastInsertRowid() const;
    bool inTransaction() const;

    // Whether this SQLite build has FTS5 (probed once on this connection).
    bool supportsFts5();

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }
    // What the guard found and kept aside at this opening.
    const std::optional<SqliteDamage>& damage() const { return m_damage; }
    // Drops every cached statement that nobody holds (after schema changes, before close).
    void clearStatementCache();

private:
    SqliteDb(sqlite3* db, QString path, const SqliteOpenOptions& options);
    SqliteStatement prepareRaw(std::string_view sql, bool persistent,
                               std::shared_ptr<detail::SqliteStmtHandle>* out);

    sqlite3* m_db = nullptr;
    QString m_path;
    SqliteOpenOptions m_options;
    std::optional<SqliteDamage> m_damage;
    int m_lockFd = -1; // the guard's shared lock, released after the database closes
    std::optional<bool> m_fts5;
    struct CacheEntry {
        std::shared_ptr<detail::SqliteStmtHandle> handle;
        std::list<std::string>::iterator lru;
    };
    std::unordered_map<std::string, CacheEntry> m_cache;
    std::list<std::string> m_lru; // most recent first
};

} // namespace zelv
