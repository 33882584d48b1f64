#pragma once

// Shared between the source files of EpgProgramDb: its state block and the SQL helpers.

#include "foundation/async/shared_task.h"
#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_connection.h"

#include <QHash>

#include <optional>

namespace zelv {

struct EpgProgramDb::State {
    QString profileId;
    QString folder;
    QString path;
    const Clock* clock = nullptr;
    std::shared_ptr<SqliteConnection> conn;
    std::optional<SharedTask<std::shared_ptr<SqliteConnection>>> opening;
    uint64_t epoch = 0; // moves on close: an opening that resolves afterwards is not kept
    bool disposed = false;
    QStringList keptAside; // copies of a damaged file made when it opened
};

namespace epg_sql {

// The connection, opening it (and preparing the file) on first use; concurrent first uses
// share one opening, and a failed opening is forgotten so the next call tries again.
QCoro::Task<std::shared_ptr<SqliteConnection>> database(std::shared_ptr<EpgProgramDb::State> state);
// How every connection opens the file: guarded (the staging tables are temporary, so they go
// with the connection that made them).
SqliteOpenOptions openOptions();

// Every programme names its title's folded form by the id of its row in epg_titles, so the title
// search scans each distinct title once. Ids are looked up (and new titles added) inside one
// write transaction: an object serves one transaction only, since another writer may drop titles
// no programme uses any more between two of them.
class EpgTitleIds {
public:
    int64_t idOf(SqliteDb& db, const QString& title);

private:
    QHash<QString, int64_t> m_byTitle; // as written
    QHash<QString, int64_t> m_byFolded;
};

// Drops the titles no programme names any more (inside the transaction that removed them).
void dropUnusedTitles(SqliteDb& db);

// The eight programme columns in the order programFromRow reads them.
inline constexpr const char* kProgramColumns =
    "channel_id, start_ms, end_ms, title, description, image_url, catchup_id, has_archive";

// Inserts rows[from, from + count) many to a statement. head is "INSERT … INTO t (…) VALUES ";
// with a feed URL (into epg_programs) every row starts with it (bound once), then the eight
// programme columns, then the title's id from titles.
void insertProgramRows(SqliteDb& db, const char* head, const std::optional<QString>& feedUrl,
                       EpgTitleIds* titles, const QList<EpgProgramRow>& rows, qsizetype from,
                       qsizetype count);

} // namespace epg_sql

} // namespace zelv
