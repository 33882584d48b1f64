#pragma once

// The limit of a database write: the same rows loaded plainly into a copy of the store's own
// fresh file (the same schema, indexes and full-text index, the same connection settings), in
// one transaction whose commit leaves the copy of the log into the file for later, as the
// store's large writes do (or makes it, for a write whose caller waits for it). Two plain ways
// are timed, and the faster is the limit: every row inserted with the indexes in place, and
// every row inserted with the secondary indexes and full-text triggers dropped first and built
// again at the end.

#include "bench_figures.h"

#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_index_rebuild.h"
#include "storage/sqlite/sqlite_transaction.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace zelv::bench {

// A table the load writes, with its full-text index and the triggers that keep it (if any).
struct LoadedTable {
    std::string_view table;
    std::string_view fts = {};
    std::vector<std::string_view> triggers = {};
};

// What a load does after its commit: nothing (the copy of the log into the file is left for
// later), or that copy, for a write whose caller waits for it.
enum class AfterCommit { LeaveTheLog, Checkpoint };

// ms of one load: insert(db) in one transaction on a fresh copy of pristine at path (which
// keeps the loaded copy until the next load there); with rebuild, the tables' secondary
// indexes and full-text triggers are dropped first and built again inside the same transaction.
template <typename Insert>
double plainLoadMs(const QString& pristine, const QString& path, const std::vector<LoadedTable>& tables,
                   bool rebuild, Insert insert, AfterCommit after = AfterCommit::LeaveTheLog) {
    // A store let go of closes its file on its own thread: the copy waits for that close.
    SqliteConnection::waitForClosedFiles();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    // The store may have left its schema in the write-ahead log: that comes along.
    if (!QFile::copy(pristine, path)) throw std::runtime_error("cannot copy the fresh database");
    if (QFile::exists(pristine + QStringLiteral("-wal")))
        QFile::copy(pristine + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
    auto db = SqliteDb::open(path);
    QElapsedTimer t;
    t.start();
    SqliteTransaction tx(*db);
    SqliteIndexRebuild rebuilt;
    if (rebuild) {
        for (const LoadedTable& table : tables) {
            rebuilt.dropIndexes(*db, table.table);
            for (std::string_view trigger : table.triggers)
                rebuilt.dropFullTextTriggers(*db, table.table, table.fts, {trigger});
        }
    }
    insert(*db);
    if (rebuild) rebuilt.restore(*db);
    // The store's own large writes leave the copy of the log into the file for later; so
    // does the limit.
    tx.commitDeferringCheckpoint();
    if (after == AfterCommit::Checkpoint) db->queryValue("PRAGMA wal_checkpoint(PASSIVE)");
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return ms;
}

// Both plain loads, runs times each (the one with the indexes in place only once when that run
// took more than twice as long as the other, which spares minutes at 400,000 rows); prints them
// and answers the faster one's runs.
template <typename Insert>
Runs plainLoadLimit(const QString& pristine, const QString& path, const std::vector<LoadedTable>& tables,
                    int runs, Insert insert, AfterCommit after = AfterCommit::LeaveTheLog) {
    Runs indexed, rebuilt;
    for (int i = 0; i < runs; ++i) {
        rebuilt.values.push_back(plainLoadMs(pristine, path, tables, true, insert, after));
        if (i == 0 || indexed.values.front() <= 2 * rebuilt.values.front())
            indexed.values.push_back(plainLoadMs(pristine, path, tables, false, insert, after));
    }
    printRuns("plain load, indexes in place", indexed);
    printRuns("plain load, indexes built after", rebuilt);
    return indexed.median() <= rebuilt.median() ? indexed : rebuilt;
}

} // namespace zelv::bench
