#pragma once

// Shared between the source files of VodCatalogDb: its state block, the column lists and the
// row reader.

#include "base/zelv_error.h"
#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"
#include "storage/sqlite/sqlite_checkpointer.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_schema.h"
#include "storage/sqlite/sqlite_statement.h"
#include "storage/sqlite/sqlite_value.h"
#include "storage/vod/vod_catalog_db.h"

#include <QHash>

namespace zelv {

class SqliteIndexRebuild;

struct VodCatalogDb::State {
    QString profileId;
    QString folder;
    QString path;
    std::shared_ptr<SqliteConnection> conn;
    std::optional<SharedTask<std::shared_ptr<SqliteConnection>>> opening;
    // A connection of its own that copies a swap's log into the file beside the readers, so
    // they need not wait for the copy on the shared connection; opened at the first swap.
    std::optional<SqliteCheckpointer> checkpointer;
    uint64_t epoch = 0; // moves on close: an opening that resolves afterwards is not kept
    bool ftsAvailable = false;
    // Search ranks with zelv_bm25 over the joined row sizes (same scores as bm25()).
    bool fastRank = false;
    bool disposed = false;
    // Source id → completion of the last replacement started for it.
    QHash<QString, std::shared_ptr<Promise<>>> replaceChain;
    // Source id → generation a running replacement stages.
    QHash<QString, int64_t> inFlight;
    // Source id → generation of the source's committed rows.
    QHash<QString, int64_t> committed;
};

namespace vod_sql {

// The columns of vod_items in table order (also the order of VodCatalogRow).
inline constexpr int kColumnCount = 26;
extern const char* const kColumns;     // "id, source_id, …"
extern const char* const kItemColumns; // "i.id, i.source_id, …"

QCoro::Task<std::shared_ptr<SqliteConnection>> database(std::shared_ptr<VodCatalogDb::State> state);

// Reads the 26 columns starting at `first`. Throws SqliteError for a value of the wrong type.
VodCatalogRow readRow(const SqliteStatement& st, int first = 0);
void bindRow(SqliteStatement& st, const VodCatalogRow& row);

// From this many rows a write counts as a bulk one: the indexes are dropped and built again
// once, and a delivery goes through the SQL writer.
inline constexpr int64_t kBulkRows = 2000;

// The table vod_meta.
extern const SqliteMetaTable& kMeta;

// How every connection opens the file: guarded; the reader's first opening also clears the
// staged rows no replacement owns (a writer's does not: it is about to stage its own).
SqliteOpenOptions openOptions(bool clearsStaging);

// "col IN (?, ?, …)" or "0" for an empty list; appends the values.
QString inList(const QString& column, const QStringList& ids, QList<SqliteValue>& values);

// The conditions shared by the reads (kind, group, source, adult, latest generation).
struct ItemFilter {
    std::optional<QStringList> allowedSourceIds{};
    bool excludeAdult = false;
    std::optional<bool> series{};
    std::optional<QString> groupName{};
    bool latestGenerationOnly = true;
    std::optional<QString> sourceId{};
};
void appendItemFilters(const ItemFilter& f, QStringList& conditions, QList<SqliteValue>& values);
void appendSourceFilter(const std::optional<QStringList>& allowed, const std::optional<QString>& sourceId,
                        const QString& column, QStringList& conditions, QList<SqliteValue>& values);
QString kindCondition(const std::optional<bool>& series, const QString& column = QStringLiteral("kind"));

// The generation swap, in one transaction: the source's committed rows become exactly its
// staged rows of the generation (unchanged rows are not rewritten), every row of the source
// carries the generation, the staged rows go, and the fingerprints (when given) are stored. Its
// commit leaves the log to checkpointAfterSwap.
void swapIn(SqliteDb& db, const QString& sourceId, int64_t generation,
            const std::optional<QString>& fingerprint, const std::optional<QString>& bodyFingerprint);
// Before a bulk load: the catalogue's indexes and full-text triggers, made again once at the end
// (rebuild.restore).
void dropVodIndexes(SqliteDb& db, SqliteIndexRebuild& rebuild);
// Whether vod_items holds no row: a first load may then go straight into it.
bool catalogueIsEmpty(SqliteDb& db);
// The end of a first load that went straight in, inside its transaction: the indexes built, the
// rows an earlier replacement of the source staged and never swapped in removed, and the
// fingerprints (when usable) stored.
void endStraightLoad(SqliteDb& db, SqliteIndexRebuild& rebuild, const QString& sourceId, int64_t generation,
                     const QString& fingerprint, const std::optional<QString>& bodyFingerprint);
// Inside the write transaction of a replacement over committed rows, at its first batch: whether
// it changes most of the table (as the swap judges a bulk change, with the batch's share of new
// and changed rows standing for the whole delivery's, of `expected` rows when above 0), so that
// its rows may go straight over the committed ones. Never when the staging table already holds
// rows of the generation.
bool replacesInBulk(SqliteDb& db, const QString& sourceId, int64_t generation,
                    const QList<VodCatalogRow>& firstBatch, int64_t expected);
// A batch of a straight replacement (indexes dropped): a row whose id is committed is written
// over it, keeping its rowid (a row of another source is taken over); a new row is staged for
// endStraightReplace. A later row of an id wins, as in the staged path.
void writeStraightOver(SqliteDb& db, const QList<VodCatalogRow>& rows, int64_t generation);
// The end of a straight replacement, inside its transaction: the source's rows the delivery did
// not carry go, then the new rows come in, in delivery order, as the swap orders them; then as
// endStraightLoad.
void endStraightReplace(SqliteDb& db, SqliteIndexRebuild& rebuild, const QString& sourceId,
                        int64_t generation, const QString& fingerprint,
                        const std::optional<QString>& bodyFingerprint);
// The failure of a replacement whose rows are not all there: only a complete set is committed.
ZelvError incompleteRows(int64_t written, int64_t expected);
// Copies the log of a swap just committed into the file, on the checkpointer, not awaited.
void checkpointAfterSwap(std::shared_ptr<VodCatalogDb::State> state);
// Stages one batch of rows (their generation set) in one transaction whose commit leaves the
// log's checkpoint to the swap: the staged rows are dropped there.
void stageBatch(SqliteDb& db, const QList<VodCatalogRow>& rows,
                std::optional<int64_t> generation = std::nullopt);
// Drops the staged rows of one generation.
void dropStaged(SqliteDb& db, int64_t generation);
// Removes every row of the source (committed and staged) and marks both fingerprints "0".
void emptySource(SqliteDb& db, const QString& sourceId);
// A usable fingerprint: not empty and not "0".
inline bool isFingerprint(const QString& fp) {
    return !fp.isEmpty() && fp != u"0";
}

// Takes the source's place in the replace chain: waits for the earlier replacement (its
// failure ignored) and returns the completion that the caller must complete when done.
QCoro::Task<std::shared_ptr<Promise<>>> enterReplaceChain(std::shared_ptr<VodCatalogDb::State> state,
                                                          QString sourceId);
void leaveReplaceChain(VodCatalogDb::State& state, const QString& sourceId,
                       const std::shared_ptr<Promise<>>& mine);

// Runs a SELECT of the 26 columns and reads every row.
QList<VodCatalogRow> selectRows(SqliteDb& db, const QString& sql, const QList<SqliteValue>& values);

} // namespace vod_sql

} // namespace zelv
