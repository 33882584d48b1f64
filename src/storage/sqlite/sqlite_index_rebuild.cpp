/*
 * Takes indexes and full-text triggers out of the schema and later replays the CREATE statements
 * that sqlite_master held for them. The drop calls fill the object's lists, which restore() works
 * through and empties, so the object must outlive the bulk change. takeIndexes() can move part of
 * that work to a second object, which needs its own restore().
 */
#include "storage/sqlite/sqlite_index_rebuild.h"

#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_schema.h"
#include "storage/sqlite/sqlite_statement.h"

#include <utility>

namespace zelv {

namespace {

// Automatic indexes of PRIMARY KEY and UNIQUE have NULL sql, so they are never listed. The rows
// are read to the end before a caller drops anything.
QList<std::pair<QString, QString>> schemaOf(SqliteDb& db, const char* type, std::string_view table) {
    QList<std::pair<QString, QString>> found;
    auto st =
        db.prepare("SELECT name, sql FROM sqlite_master WHERE type = ? AND tbl_name = ? AND sql IS NOT NULL");
    st.bind(1, QString::fromLatin1(type)).bind(2, QString::fromUtf8(table.data(), qsizetype(table.size())));
    while (st.step())
        found.append({st.columnText(0), st.columnText(1)});
    return found;
}

// Doubles inner quotes, so a"b becomes "a""b" and stays one identifier.
std::string quoted(QString name) {
    name.replace(u'"', QStringLiteral("\"\""));
    return QString(u'"' + name + u'"').toStdString();
}

} // namespace

void SqliteIndexRebuild::dropIndexes(SqliteDb& db, std::string_view table,
                                     const std::function<bool(const QString&)>& wanted) {
    for (const auto& [name, sql] : schemaOf(db, "index", table))
        if (!wanted || wanted(sql)) {
            // Dropped before it is noted: if this throws, restore() won't try to create an index
            // that still exists.
            db.exec("DROP INDEX " + quoted(name));
            m_indexes.append({name, sql});
        }
}

void SqliteIndexRebuild::dropFullTextTriggers(SqliteDb& db, std::string_view table, std::string_view ftsTable,
                                              std::initializer_list<std::string_view> triggers) {
    const QString fts = QString::fromUtf8(ftsTable.data(), qsizetype(ftsTable.size()));
    if (db.queryValue("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {fts}).isNull())
        return;
    bool dropped = false;
    for (const auto& [name, sql] : schemaOf(db, "trigger", table)) {
        bool ours = false;
        for (std::string_view t : triggers)
            ours = ours || name == QString::fromUtf8(t.data(), qsizetype(t.size()));
        if (!ours) continue;
        db.exec("DROP TRIGGER " + quoted(name));
        m_triggers.append(sql);
        dropped = true;
    }
    // Noted once even if several calls drop triggers for it, as one rebuild covers them all.
    if (dropped && !m_ftsTables.contains(fts)) m_ftsTables.append(fts);
}

void SqliteIndexRebuild::restore(SqliteDb& db) {
    for (const Index& index : std::as_const(m_indexes))
        db.exec(index.sql.toStdString());
    for (const QString& sql : std::as_const(m_triggers))
        db.exec(sql.toStdString());
    // The names are quoted here because rebuildFtsIndex() puts them into its SQL as given.
    for (const QString& fts : std::as_const(m_ftsTables))
        rebuildFtsIndex(db, quoted(fts));
    // Reached only when every statement succeeded; a second restore() then does nothing.
    m_indexes.clear();
    m_triggers.clear();
    m_ftsTables.clear();
}

SqliteIndexRebuild SqliteIndexRebuild::takeIndexes(const std::function<bool(const QString&)>& later) {
    SqliteIndexRebuild taken;
    // takeAt(i) moves the next entry into place i, so i advances only past entries that stay.
    for (qsizetype i = 0; i < m_indexes.size();) {
        if (later(m_indexes.at(i).name))
            taken.m_indexes.append(m_indexes.takeAt(i));
        else
            ++i;
    }
    for (qsizetype i = 0; i < m_ftsTables.size();) {
        if (later(m_ftsTables.at(i)))
            taken.m_ftsTables.append(m_ftsTables.takeAt(i));
        else
            ++i;
    }
    return taken;
}

QStringList SqliteIndexRebuild::indexNames() const {
    QStringList names;
    for (const Index& index : m_indexes)
        names.append(index.name);
    names.append(m_ftsTables);
    return names;
}

} // namespace zelv
