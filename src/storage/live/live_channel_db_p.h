#pragma once

// Shared between the source files of LiveChannelDb and LiveStreamingMerge: the state block,
// the column lists, the row reader and the staged listing writes.

#include "foundation/async/promise.h"
#include "foundation/async/shared_task.h"
#include "storage/live/live_channel_db.h"
#include "storage/sqlite/sqlite_checkpointer.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_index_rebuild.h"
#include "storage/sqlite/sqlite_schema.h"
#include "storage/sqlite/sqlite_statement.h"
#include "storage/sqlite/sqlite_value.h"

#include <QHash>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zelv {

struct LivePhraseCounts;

struct LiveChannelDb::State {
    QString profileId;
    QString folder;
    QString path;
    const Clock* clock = nullptr;
    std::shared_ptr<SqliteConnection> conn;
    // The opening in flight or finished; a failed one stays until close().
    std::optional<SharedTask<std::shared_ptr<SqliteConnection>>> opening;
    std::shared_ptr<SqliteConnection> writer;
    std::optional<SharedTask<std::shared_ptr<SqliteConnection>>> writerOpening;
    // Copies a write's log into the file beside the writer, so that the writer's next job does
    // not queue behind the copy; opened at the first write.
    std::optional<SqliteCheckpointer> checkpointer;
    uint64_t epoch = 0; // moves on close: an opening that resolves afterwards is not kept
    bool fts = false;
    bool fastRank = false; // the reading connection has zelv_bm25 and the size table
    bool disposed = false;
    // The reading connection's counts of the phrases searched (on its thread only).
    std::shared_ptr<LivePhraseCounts> phraseCounts;
    // Stages of writes dropped unfinished: the next write removes their staged rows.
    QList<int64_t> orphanStages;
    // Completes once the last first write's search indexes are built on the writer (at once
    // when it built them with its rows, or failed): a search that finds them missing waits.
    std::optional<Promise<>> searchIndexing;
};

namespace live_sql {

// The reading connection, opened (and the file prepared) on first use.
QCoro::Task<std::shared_ptr<SqliteConnection>> database(std::shared_ptr<LiveChannelDb::State> state);
// The writer connection (after the file is prepared), with the staging tables.
QCoro::Task<std::shared_ptr<SqliteConnection>> writer(std::shared_ptr<LiveChannelDb::State> state);

// After a write committed on `writer` without its checkpoint: the writer lets go of the write's
// cached pages and the checkpointer copies its log into the file, neither awaited.
void checkpointAfterWrite(LiveChannelDb::State& state, std::shared_ptr<SqliteConnection> writer);

// The fifteen columns of live_channels in the order of LiveChannelRow. Always selected by
// name: an upgraded file has its later columns at the end.
extern const char* const kChannelColumns;
extern const char* const kChannelColumnsC; // the same with "c."

LiveChannelRow readChannelRow(const SqliteStatement& st, int first = 0);
// A column as text (a number in SqliteValue::textForm's form): empty, or none, for NULL.
QString textOf(const SqliteStatement& st, int column);
std::optional<QString> optTextOf(const SqliteStatement& st, int column);
QList<LiveChannelRow> selectChannelRows(SqliteDb& db, const QString& sql, const QList<SqliteValue>& values);

// The table live_meta.
extern const SqliteMetaTable& kMeta;
// The current time in UTC as stored in the freshness stamps.
QString nowStamp(const Clock& clock);

// ---- Staged listing writes ----
int64_t newStage();
// Removes the staged rows that writes dropped unfinished left behind.
void dropOrphanStages(SqliteDb& db, const QList<int64_t>& stages);
// Where a stage keeps the last staged row of each channel id, so that the swap reads a
// listing's copies of its channel's ids from that row (the stage is in memory, and a listing's
// channel mostly lies near the previous one's) instead of looking its id up among the stored
// channels. Rows are found by a hash of the id; the swap checks the row holds the id, and a
// listing without such a row looks its channel up as before. Used by one writer job at a time.
class StagedChannelRows {
public:
    // Notes the next staged channel (the stage numbers its rows from 1 in staged order).
    void add(const QString& id);
    // After a batch: the stage's last row, where the rows noted must end.
    void checkLastRow(int64_t lastRow);
    // The last row staged for a channel of this id, or of one of the same hash.
    std::optional<int64_t> rowOf(const QString& id) const;
    void noteListingsStaged() { m_listingsStaged = true; }
    // False once a channel was staged after a listing (that listing's row may not be its
    // channel's last) or the stage numbered its rows otherwise.
    bool listingRowsHold() const { return m_listingRowsHold; }

private:
    QHash<size_t, int64_t> m_rows;
    int64_t m_next = 1;
    bool m_listingsStaged = false;
    bool m_listingRowsHold = true;
};

// Channel rows; the swap upserts them (a later row of an id wins) and keeps their ids.
void stageChannels(SqliteDb& db, int64_t stage, const QList<LiveChannelRow>& rows, StagedChannelRows& at);
// Listings in order from firstSeq; a listing without a group gets groupFill when given.
void stageListings(SqliteDb& db, int64_t stage, int64_t firstSeq, const QList<LiveListingRow>& rows,
                   const std::optional<QString>& groupFill, StagedChannelRows& at);
void stageVariants(SqliteDb& db, int64_t stage, const QList<LiveVariantRow>& rows);
void dropStage(SqliteDb& db, int64_t stage);

// Listing positions only order the listings. A scope's listings follow every listing outside
// it (base and up) in staged order, numbered kPositionStride apart when nothing constrains
// them, so that a listing added later between two others usually finds a free position and a
// re-sync moves only what changed.
inline constexpr int64_t kPositionStride = 16;
struct ListingPlacement {
    bool strided = false; // every listing at base + kPositionStride * (seq - firstSeq)
    // Otherwise the positions of the staged listings that were not stored, by seq.
    std::vector<std::pair<int64_t, int64_t>> fresh{};
    // (seq, new position) of stored listings that have to move.
    std::vector<std::pair<int64_t, int64_t>> moved{};
};
// stored: (seq, stored position) of the staged listings that are stored already, by seq;
// the staged seqs run from firstSeq to lastSeq. Stored listings keep their positions as far
// as the order allows (the most of them that can).
ListingPlacement placeListings(const QList<std::pair<int64_t, int64_t>>& stored, int64_t firstSeq,
                               int64_t lastSeq, int64_t base);

struct Swap {
    QString sourceId{};
    std::optional<QString> group{}; // only this group (IFNULL(group_name, '') = group) of the source
    bool replaceListings = true;    // the staged listings and variants replace the scope's
    bool pruneChannels = false;     // channels of the scope that were not staged go
    QList<std::pair<QString, QString>> meta{}; // stored with the swap
};
// One transaction: the staged channels are upserted, the scope's listings and variants become
// the staged ones (numbered after every listing outside the scope), the scope's channels that
// were not staged go with their variants, the meta values are stored and the stage is dropped.
void swapIn(SqliteDb& db, int64_t stage, const Swap& swap, const StagedChannelRows& at);

// When the swap's scope holds no channel and no listing yet, or is a whole source whose plan is
// large enough for a bulk load and holds at least as many channels as the rest of the file,
// writes the plan's rows straight into the tables in one transaction (each row once, as the swap
// would have stored them: a source's stored rows go first, their channels' rowids and listings'
// positions kept as the swap keeps them) and returns true; otherwise writes nothing and returns
// false. A bulk write commits with the
// indexes a first page reads; the full-text index that the searches read is left to fill in
// `forSearch` (for buildSearchIndexes), the other indexes in `later` (for buildLaterIndexes),
// each set named in the meta table until it is built.
bool writeIntoEmptyScope(SqliteDb& db, const LiveIngestPlan& plan, const Swap& swap, bool writeChannels,
                         SqliteIndexRebuild& later, SqliteIndexRebuild& forSearch);
// Each builds its set in a transaction of its own, unless another connection built it first.
// Until the search set is built a search waits (searchIndexesPending); until the later one is,
// pages and searches read the same, some only slower.
void buildSearchIndexes(SqliteDb& db, SqliteIndexRebuild& forSearch);
void buildLaterIndexes(SqliteDb& db, SqliteIndexRebuild& later);
// The file names a search index that a first write listed its rows without (read in the
// caller's snapshot).
bool searchIndexesPending(SqliteDb& db);
// In the caller's transaction: builds the search indexes named, from this program's schema.
// Every other write that changes channels does so first, so that nothing touches a full-text
// index that is still to be filled.
void finishSearchIndexes(SqliteDb& db);
// Builds the indexes that a write named and did not build (the program ended first).
void buildMissedIndexes(SqliteDb& db, std::span<const std::string_view> schema);
// The statements that make a new file (its tables, indexes and triggers).
std::span<const std::string_view> fileSchema();
// Ends once the search indexes that a first write left are built: awaits this object's writer
// building them, else builds them on `conn` (after any other writer that builds them).
QCoro::Task<> searchIndexesBuilt(std::shared_ptr<LiveChannelDb::State> state,
                                 std::shared_ptr<SqliteConnection> conn);

// Writes a plan's channels, then its listings and variants through one swap. Yields between
// slices.
QCoro::Task<> writePlan(std::shared_ptr<LiveChannelDb::State> state, LiveIngestPlan plan, Swap swap,
                        bool writeChannels);

// "col = ?" for a source id, else "col IN (…)" over the allowed ids, else "0".
void appendSourceFilter(const QStringList& allowed, QList<SqliteValue>& values, const QString& column,
                        const std::optional<QString>& sourceId, QStringList& conditions);

} // namespace live_sql

} // namespace zelv
