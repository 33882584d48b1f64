#pragma once

// Shared between the source files of EpgProgramDb: its state block and the SQL helpers.

#include "base/text_arena.h"
#include "foundation/async/shared_task.h"
#include "storage/epg/epg_program_db.h"
#include "storage/sqlite/sqlite_connection.h"

#include <QHash>

#include <optional>
#include <vector>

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
    // The log's copy into the file queued by the last replacement, on its writer.
    std::optional<SharedTask<>> checkpoint;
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
    // The title id of each row of rows[from, from + count), into ids (count of them): the titles
    // not known yet are looked up and the new ones added, a few statements for them all. The ids
    // are those idOf would give (new titles in the order they come).
    void learn(SqliteDb& db, const QList<EpgProgramRow>& rows, qsizetype from, qsizetype count,
               std::vector<int64_t>& ids);
    // The transaction emptied epg_titles: learn has nothing there to look up.
    void tableEmptied() { m_tableEmpty = true; }
    bool isTableEmptied() const { return m_tableEmpty; }

private:
    // Each folded form's id sits in one slot, which every title folding to it names: a title is
    // hashed and folded once, and its rows take the id once the table has given it.
    std::optional<qsizetype> knownSlot(const QString& title) const;
    qsizetype newSlot(const QString& folded, int64_t id);
    // The ids of the folded forms pending (slots from firstNew on, in that order): found in the
    // table, or added to it.
    void giveIds(SqliteDb& db, const QList<QString>& pending, qsizetype firstNew);
    // A failed learn leaves no slot without its id behind.
    void forgetSlotsFrom(qsizetype first);
    QString folded(const QString& title);

    // A parse's rows share each title's text: found by its address, its text is not hashed
    // again for every row. The entry holds the text, so no other text takes that address.
    struct Shared {
        QString text;
        qsizetype slot = 0;
    };
    QHash<const QChar*, Shared> m_byText;
    QHash<QString, qsizetype> m_byTitle; // as written, when its address is not the one known
    QHash<QString, qsizetype> m_byFolded;
    std::vector<int64_t> m_slotIds;
    // The folded keys: a feed has tens of thousands, freed with the object a block at a time.
    TextArena m_folded;
    bool m_tableEmpty = false;
};

// Drops the titles no programme names any more (inside the transaction that removed them).
void dropUnusedTitles(SqliteDb& db);

// The eight programme columns in the order programFromRow reads them.
inline constexpr const char* kProgramColumns =
    "channel_id, start_ms, end_ms, title, description, image_url, catchup_id, has_archive";

// The index the title search joins through.
inline constexpr const char* kTitleIndex =
    "CREATE INDEX IF NOT EXISTS idx_epg_prog_title ON epg_programs(title_id, start_ms, end_ms)";

// A channel's window: the feeds are walked through the key (each the next one after the last),
// and each feed's rows of the channel are read through the key too, starting at the channel's
// first programme and stopping after ?3. The same programme from several feeds comes back once,
// as the row written last has it (the bare columns follow MAX(rowid)).
inline constexpr const char* kChannelWindow =
    "WITH RECURSIVE feeds(url) AS (SELECT (SELECT feed_url FROM epg_programs ORDER BY feed_url LIMIT 1) "
    "UNION ALL SELECT (SELECT feed_url FROM epg_programs WHERE feed_url > feeds.url ORDER BY feed_url "
    "LIMIT 1) FROM feeds WHERE feeds.url IS NOT NULL) "
    "SELECT p.channel_id, p.start_ms, p.end_ms, p.title, p.description, p.image_url, p.catchup_id, "
    "p.has_archive, MAX(p.rowid) FROM feeds CROSS JOIN epg_programs AS p ON p.feed_url = feeds.url "
    "WHERE p.channel_id = ?1 AND p.end_ms >= ?2 AND p.start_ms <= ?3 "
    "GROUP BY p.channel_id, p.start_ms, p.end_ms, p.title ORDER BY p.start_ms ASC LIMIT ?4";

// The programmes of the matching titles in the window: the titles of ids in (?1, ?2] whose
// folded form holds ?3, each joined to its programmes through the title index, those starting
// after ?4 left in the index.
inline constexpr const char* kTitleRangeHits =
    "SELECT p.start_ms, p.rowid FROM epg_titles AS t CROSS JOIN epg_programs AS p ON p.title_id = t.id "
    "WHERE t.id > ?1 AND t.id <= ?2 AND INSTR(t.folded, ?3) > 0 AND p.start_ms <= ?4 AND p.end_ms >= ?5";

// Inserts rows[from, from + count) many to a statement. head is "INSERT … INTO t (…) VALUES ";
// with a feed URL (into epg_programs) every row starts with it (bound once), then the eight
// programme columns, then the title's id from titles.
void insertProgramRows(SqliteDb& db, const char* head, const std::optional<QString>& feedUrl,
                       EpgTitleIds* titles, const QList<EpgProgramRow>& rows, qsizetype from,
                       qsizetype count);

} // namespace epg_sql

} // namespace zelv
