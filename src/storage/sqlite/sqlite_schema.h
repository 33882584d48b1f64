#pragma once

// What the databases share above the connection: the numbered schema ladder that makes and
// upgrades a file, the key → text meta table, and a full-text index kept by triggers (with
// the plain-SQL fallback when SQLite has no FTS5). Run on the connection's thread.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelv {

class SqliteDb;

// One step of a ladder: one statement.
struct SqliteSchemaStep {
    // A file below this version runs the step once on its way up.
    int version = 0;
    std::string_view sql{};
    // "table.column" when the step adds that column: it runs only while the file lacks it.
    std::string_view addsColumn{};
    // Files of this version were written with and without what the step makes: every file
    // that was not new checks it at each opening (the SQL says IF NOT EXISTS or addsColumn).
    bool recheck = false;
};

struct SqliteSchemaLadder {
    // The user_version every file ends with.
    int version = 0;
    // A new file's whole schema at that version.
    std::span<const std::string_view> create{};
    // In order of version.
    std::span<const SqliteSchemaStep> steps{};
    // For a file that was not new, after the steps and in their transaction, with the version
    // the file had: work plain statements can't do (a full-text table made anew only where
    // this SQLite has FTS5).
    void (*upgrade)(SqliteDb& db, int64_t from) = nullptr;
};

// Creates a new file's schema or brings an older file up the ladder, in one transaction, and
// moves user_version forward. A file of a later version is used as it is: no step leads back.
// Returns the version the file had (0 for a new one). Throws SqliteError.
int64_t applySchemaLadder(SqliteDb& db, const SqliteSchemaLadder& ladder);

// A table "key TEXT PRIMARY KEY, value TEXT" of small named values.
class SqliteMetaTable {
public:
    explicit SqliteMetaTable(std::string_view table);
    // The CREATE TABLE of a new file.
    std::string_view createSql() const { return m_create; }
    std::optional<QString> get(SqliteDb& db, const QString& key) const;
    void set(SqliteDb& db, const QString& key, const QString& value) const;

private:
    std::string m_create;
    std::string m_select;
    std::string m_upsert;
};

// An external-content FTS5 index over a table, kept by insert, delete and update triggers.
struct SqliteFtsIndex {
    std::string_view table{};  // the index's name
    std::string_view create{}; // CREATE VIRTUAL TABLE … USING fts5(…)
    // Insert, delete and update triggers: names and CREATE TRIGGER IF NOT EXISTS statements.
    // The update trigger names its columns (UPDATE OF …); one that does not is replaced.
    std::array<std::string_view, 3> triggerNames{};
    std::array<std::string_view, 3> triggers{};
    // Stored as meta "fts_schema"; an index of another tag is dropped and rebuilt.
    QString schemaTag{};
};

// Installs the index when missing, repairs lost triggers (rebuilding the index from the rows
// then), or, without FTS5, drops the triggers so writes still work. Stores meta "fts5" ("1" or
// "0"). True when searches can use the index; failures only turn it off.
bool syncFtsIndex(SqliteDb& db, const SqliteFtsIndex& fts, const SqliteMetaTable& meta);

// Whether the file holds the schema object of that type ("table", "index", "trigger") and name.
bool hasSchemaObject(SqliteDb& db, const char* type, std::string_view name);

// Fills an external-content index `table` from its rows again, first letting its pending terms
// grow to 16 MiB before they are flushed: a whole catalogue then lands in a few segments instead
// of many small ones merged again and again, which halves the work of the rebuild. The setting
// is stored with the index and serves its later writes too.
void rebuildFtsIndex(SqliteDb& db, std::string_view table);

} // namespace zelv
