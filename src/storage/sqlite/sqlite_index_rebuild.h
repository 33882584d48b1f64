#pragma once

// Secondary indexes of a table (and the triggers that keep a full-text index) dropped for a bulk
// change and built again afterwards, in the same transaction: readers keep their snapshot, a
// failure rolls it all back. An entry written row by row lands at a random place in most
// indexes; building an index from the sorted rows costs about half as much per row, so this
// pays once most of the table's entries change.

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <string_view>

namespace zelv {

class SqliteDb;

class SqliteIndexRebuild {
public:
    // Drops the indexes of `table` whose definition passes `wanted` (every one without it);
    // the indexes of constraints (primary keys, UNIQUE) stay.
    void dropIndexes(SqliteDb& db, std::string_view table,
                     const std::function<bool(const QString& sql)>& wanted = {});
    // Drops those of `triggers` on `table` that exist, when the full-text index `ftsTable`
    // exists; restore() then fills the index from its content table.
    void dropFullTextTriggers(SqliteDb& db, std::string_view table, std::string_view ftsTable,
                              std::initializer_list<std::string_view> triggers);
    // Builds the dropped indexes again, puts back the triggers and rebuilds the full-text index.
    void restore(SqliteDb& db);
    // The dropped indexes and the full-text indexes to refill whose name passes `later`, taken
    // out of this rebuild into one of their own, to be restored (built) after this one. The
    // triggers stay with this rebuild.
    SqliteIndexRebuild takeIndexes(const std::function<bool(const QString& name)>& later);
    // The names of the indexes this rebuild would build, then of the full-text indexes it
    // would refill.
    QStringList indexNames() const;

private:
    struct Index {
        QString name;
        QString sql;
    };
    QList<Index> m_indexes;
    QStringList m_triggers;
    QStringList m_ftsTables;
};

} // namespace zelv
