/*
 * Brings a database file to its current schema, and keeps small settings and a full-text index
 * beside the tables. applySchemaLadder() does its work in one transaction and lets errors through,
 * while syncFtsIndex() catches most SQLite errors, since searches can do without the index. Two
 * meta keys link one opening to the next: "fts_schema" tells which definition the index was built
 * from, "fts5" whether it can be used. The meta table must therefore exist before syncFtsIndex()
 * runs.
 */
#include "storage/sqlite/sqlite_schema.h"

#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_transaction.h"

namespace zelv {

namespace {

QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

bool hasColumn(SqliteDb& db, std::string_view tableDotColumn) {
    const size_t dot = tableDotColumn.find('.');
    auto st = db.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ? LIMIT 1");
    st.bind(1, latin1(tableDotColumn.substr(0, dot))).bind(2, latin1(tableDotColumn.substr(dot + 1)));
    return st.step();
}

// Each drop has its own try, so one failure does not keep the other triggers in place.
void dropTriggers(SqliteDb& db, const SqliteFtsIndex& fts) {
    for (std::string_view name : fts.triggerNames) {
        try {
            db.exec("DROP TRIGGER IF EXISTS " + std::string(name));
        } catch (const SqliteError&) {
        }
    }
}

// Triggers go first: they belong to the content table, and left behind they would fail its writes
// once the index is gone.
void dropIndex(SqliteDb& db, const SqliteFtsIndex& fts) {
    dropTriggers(db, fts);
    try {
        db.exec("DROP TABLE IF EXISTS " + std::string(fts.table));
    } catch (const SqliteError&) {
    }
}

// Creates the index and its triggers when missing; the result tells whether it is usable.
bool installIndex(SqliteDb& db, const SqliteFtsIndex& fts, const SqliteMetaTable& meta, bool rebuild) {
    const bool existed = hasSchemaObject(db, "table", fts.table);
    if (!existed) {
        try {
            db.exec(fts.create);
        } catch (const SqliteError&) {
            // A trigger left from an earlier index would write to a table that does not exist.
            dropTriggers(db, fts);
            return false;
        }
    }
    try {
        // Must be found out before the triggers are created below, which would hide the gap.
        bool missingTrigger = false;
        for (std::string_view name : fts.triggerNames)
            missingTrigger = missingTrigger || !hasSchemaObject(db, "trigger", name);
        // An update trigger of every column rewrites the index for changes it does not hold.
        const QString update =
            db.queryValue("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?",
                          {latin1(fts.triggerNames[2])})
                .text();
        // The CREATE TRIGGER IF NOT EXISTS below would otherwise keep the old one. It does not
        // count as missing, so replacing it alone causes no rebuild.
        if (!update.isEmpty() && !update.contains(QStringLiteral("UPDATE OF")))
            db.exec("DROP TRIGGER IF EXISTS " + std::string(fts.triggerNames[2]));
        for (std::string_view trigger : fts.triggers)
            db.exec(trigger);
        // A new index is filled from the rows; one that lost a trigger may hold stale tokens.
        if ((rebuild && !existed) || (existed && missingTrigger)) rebuildFtsIndex(db, fts.table);
    } catch (const SqliteError&) {
        if (!existed) dropIndex(db, fts);
        return existed;
    }
    try {
        // Written only after the index is complete. If this fails, a differing tag makes the next
        // sync build the index again.
        meta.set(db, QStringLiteral("fts_schema"), fts.schemaTag);
    } catch (const SqliteError&) {
    }
    return true;
}

} // namespace

bool hasSchemaObject(SqliteDb& db, const char* type, std::string_view name) {
    return !db.queryValue("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ? LIMIT 1",
                          {QString::fromLatin1(type), latin1(name)})
                .isNull();
}

void rebuildFtsIndex(SqliteDb& db, std::string_view table) {
    constexpr int64_t kPendingTermBytes = 16 << 20;
    const std::string name(table);
    // FTS5 takes commands as inserts into a column named like the table. The size, 16 << 20 =
    // 16777216 bytes, must be set before the rebuild that profits from it.
    db.exec("INSERT INTO " + name + "(" + name + ", rank) VALUES('hashsize', " +
            std::to_string(kPendingTermBytes) + ")");
    db.exec("INSERT INTO " + name + "(" + name + ") VALUES('rebuild')");
}

int64_t applySchemaLadder(SqliteDb& db, const SqliteSchemaLadder& ladder) {
    SqliteTransaction tx(db);
    const int64_t from = db.queryValue("PRAGMA user_version").toInt();
    if (from == 0) {
        for (std::string_view sql : ladder.create)
            db.exec(sql);
    }
    for (const SqliteSchemaStep& step : ladder.steps) {
        // With from = 3, a step of version 4 is due and one of version 3 is not, unless it has
        // recheck, which makes it due for any file.
        const bool due = step.recheck || (from != 0 && from < step.version);
        if (!due || (!step.addsColumn.empty() && hasColumn(db, step.addsColumn))) continue;
        db.exec(step.sql);
    }
    if (ladder.upgrade && from != 0 && from < ladder.version) ladder.upgrade(db, from);
    // user_version is part of the transaction, so the new number lands together with the schema or
    // not at all.
    if (from < ladder.version) db.exec("PRAGMA user_version = " + std::to_string(ladder.version));
    tx.commit();
    return from;
}

// A table name can't be bound as a parameter, so it is spliced in unquoted and must be a plain
// identifier.
SqliteMetaTable::SqliteMetaTable(std::string_view table)
    : m_create("CREATE TABLE " + std::string(table) +
               " (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"),
      m_select("SELECT value FROM " + std::string(table) + " WHERE key = ? LIMIT 1"),
      m_upsert("INSERT OR REPLACE INTO " + std::string(table) + "(key, value) VALUES (?, ?)") {}

// An absent key gives nullopt, which differs from a stored empty text.
std::optional<QString> SqliteMetaTable::get(SqliteDb& db, const QString& key) const {
    auto st = db.prepare(m_select);
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    return st.columnValue(0).textForm();
}

void SqliteMetaTable::set(SqliteDb& db, const QString& key, const QString& value) const {
    auto st = db.prepare(m_upsert);
    st.bind(1, key).bind(2, value);
    st.run();
}

bool syncFtsIndex(SqliteDb& db, const SqliteFtsIndex& fts, const SqliteMetaTable& meta) {
    // A flag that can't be written does not change the result of the sync.
    auto writeFlag = [&](bool on) {
        try {
            meta.set(db, QStringLiteral("fts5"), on ? QStringLiteral("1") : QStringLiteral("0"));
        } catch (const SqliteError&) {
        }
    };
    if (!db.supportsFts5()) {
        // The triggers would fail every write to the content table when the FTS5 module is absent.
        dropTriggers(db, fts);
        writeFlag(false);
        return false;
    }
    try {
        // A missing tag differs from any schemaTag too. After the drop, the table test below fails
        // and the index is built from scratch.
        if (hasSchemaObject(db, "table", fts.table) &&
            meta.get(db, QStringLiteral("fts_schema")) != fts.schemaTag)
            dropIndex(db, fts);
    } catch (const SqliteError&) {
    }
    if (hasSchemaObject(db, "table", fts.table)) {
        installIndex(db, fts, meta, false);
        writeFlag(true);
        return true;
    }
    const bool ok = installIndex(db, fts, meta, true);
    writeFlag(ok);
    return ok;
}

} // namespace zelv
