/*
 * Collects a source's rows under one stage number through jobs on the writer connection, then puts
 * them in place with one swap job. The chunk methods pass their job to stage(), which keeps the
 * newest task in m_staging and awaits the one it displaced. The map in m_channelRows is shared
 * with the jobs: channel staging, listing staging and the swap are each given it. finish() waits
 * for the last staging before it swaps, abort() drops the stage, and the destructor leaves the
 * stage number in the database state for a later connection() to clear. Once m_done or m_skipped
 * is set, further chunks are ignored.
 */
#include "storage/live/live_streaming_merge.h"

#include "base/text.h"
#include "foundation/async/ui_yield.h"
#include "storage/live/live_channel_db_p.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"

namespace zelv {

// The methods call shared_from_this(), so the object must be owned by a shared_ptr from the start.
// The constructor is private, which rules out make_shared.
std::shared_ptr<LiveStreamingMerge> LiveStreamingMerge::create(std::shared_ptr<LiveChannelDb::State> db,
                                                               QString sourceId,
                                                               LiveMergeProgress onProgress) {
    return std::shared_ptr<LiveStreamingMerge>(
        new LiveStreamingMerge(std::move(db), std::move(sourceId), std::move(onProgress)));
}

LiveStreamingMerge::LiveStreamingMerge(std::shared_ptr<LiveChannelDb::State> db, QString sourceId,
                                       LiveMergeProgress onProgress)
    : m_db(std::move(db)), m_sourceId(std::move(sourceId)), m_onProgress(std::move(onProgress)),
      m_stage(live_sql::newStage()), m_channelRows(std::make_shared<live_sql::StagedChannelRows>()) {}

LiveStreamingMerge::~LiveStreamingMerge() {
    // Dropped unfinished: the next write of the database removes what it staged.
    if (!m_done && m_writer) {
        // A destructor cannot wait for a job, so the stage number is only noted here.
        m_db->orphanStages.append(m_stage);
        // The writer frees the map of staged rows, not the loop. The task runs on when dropped
        // unfinished.
        QCoro::Task<> released = [](std::shared_ptr<SqliteConnection> conn,
                                    std::shared_ptr<live_sql::StagedChannelRows> at) -> QCoro::Task<> {
            // The connection and the map come in as parameters because the coroutine frame keeps
            // those; captures would die with the lambda object at the first suspension.
            try {
                co_await conn->exec([at = std::move(at)](SqliteDb&) {});
            } catch (...) {
                // A writer that takes no more jobs frees it where it drops the job.
            }
        }(m_writer, std::move(m_channelRows));
    }
}

QCoro::Task<std::shared_ptr<SqliteConnection>> LiveStreamingMerge::connection() {
    if (m_writer) {
        auto shared = m_writer; // QCoro moves from an lvalue given to co_return
        co_return shared;
    }
    auto conn = co_await live_sql::writer(m_db);
    // The list is emptied before the wait, so another merge does not drop the same stages and a
    // number added meanwhile stays for the next connection.
    const QList<int64_t> orphans = std::exchange(m_db->orphanStages, {});
    if (!orphans.isEmpty()) {
        co_await conn->exec([orphans](SqliteDb& db) { live_sql::dropOrphanStages(db, orphans); });
    }
    // Set after the cleanup: while it is null, abort() and the destructor take it that nothing was
    // staged.
    m_writer = conn;
    co_return conn;
}

QCoro::Task<> LiveStreamingMerge::stage(QCoro::Task<> job) {
    // The new job is stored before the wait, so it is not lost when the previous one throws here.
    // The first chunk finds nothing to wait for; the second waits for the first, and staged()
    // picks up the last.
    std::optional<QCoro::Task<>> previous = std::exchange(m_staging, std::move(job));
    if (previous) co_await std::move(*previous);
}

QCoro::Task<> LiveStreamingMerge::staged() {
    std::optional<QCoro::Task<>> last = std::exchange(m_staging, std::nullopt);
    if (last) co_await std::move(*last);
}

QCoro::Task<bool> LiveStreamingMerge::skipIfFingerprint(QString fingerprint) {
    if (ignoring() || fingerprint.isEmpty() || fingerprint == u"0") co_return false;
    // Holds the object in the coroutine frame, so it outlives the waits even if the caller lets go
    // of it.
    auto self = shared_from_this();
    auto conn = co_await connection();
    const QString key = LiveChannelDb::sourceFpMetaKey(m_sourceId);
    const std::optional<QString> stored = co_await conn->run<std::optional<QString>>(
        [key](SqliteDb& db) { return live_sql::kMeta.get(db, key); });
    // An absent stored value also compares unequal, so a source without a fingerprint is merged in
    // full.
    if (stored != fingerprint) co_return false;
    m_skipped = true;
    m_done = true;
    co_return true;
}

QCoro::Task<> LiveStreamingMerge::addChannelChunk(QList<LiveChannelRow> rows, int64_t expectedTotal) {
    if (ignoring() || rows.isEmpty()) co_return;
    auto self = shared_from_this();
    auto conn = co_await connection();
    const int64_t stageId = m_stage;
    // The rows are shared with the job, not moved, since the loop below reads them while the
    // writer works.
    auto queued = stage(conn->exec([rows, stageId, at = m_channelRows](SqliteDb& db) {
        // Only the writer's temporary tables are written: no lock on the file is taken.
        SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
        live_sql::stageChannels(db, stageId, rows, *at);
        tx.commit();
    }));
    for (const LiveChannelRow& r : rows) {
        // Rows without an id still count in m_committed, but finish() does not go by them.
        if (!r.id.isEmpty()) ++m_kept;
        // Trimmed before the lookup, so " News" and "News" give one group and one stamp in
        // finish().
        const QString group = r.groupName ? text::trim(*r.groupName) : QString();
        if (!group.isEmpty() && !m_groupSet.contains(group)) {
            m_groupSet.insert(group);
            m_groups.append(group);
        }
    }
    m_committed += rows.size();
    co_await std::move(queued);
    // The figure includes this chunk, although the wait above was for the chunk before it.
    if (m_onProgress) m_onProgress(m_committed, expectedTotal);
    co_await pumpUi(QStringLiteral("live-merge-channels"));
}

QCoro::Task<> LiveStreamingMerge::addListingChunk(QList<LiveListingRow> rows) {
    if (ignoring() || rows.isEmpty()) co_return;
    auto self = shared_from_this();
    auto conn = co_await connection();
    // Without a listing chunk this stays false, and finish() does not ask the swap to replace the
    // listings.
    m_listingsStarted = true;
    const int64_t stageId = m_stage;
    // Numbers are reserved before the job runs, so they continue across chunks: chunks of 500 and
    // 300 rows start at 0 and 500, and the next one at 800.
    const int64_t first = m_nextSeq;
    m_nextSeq += rows.size();
    co_await stage(conn->exec([rows = std::move(rows), stageId, first, at = m_channelRows](SqliteDb& db) {
        SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
        live_sql::stageListings(db, stageId, first, rows, std::nullopt, *at);
        tx.commit();
    }));
    co_await pumpUi(QStringLiteral("live-merge-listings"));
}

QCoro::Task<> LiveStreamingMerge::addVariantChunk(QList<LiveVariantRow> rows) {
    if (ignoring() || rows.isEmpty()) co_return;
    auto self = shared_from_this();
    auto conn = co_await connection();
    const int64_t stageId = m_stage;
    co_await stage(conn->exec([rows = std::move(rows), stageId](SqliteDb& db) {
        SqliteTransaction tx(db, SqliteTransaction::Mode::Deferred);
        live_sql::stageVariants(db, stageId, rows);
        tx.commit();
    }));
    co_await pumpUi(QStringLiteral("live-merge-variants"));
}

QCoro::Task<bool> LiveStreamingMerge::finish(QString contentFingerprint) {
    if (ignoring()) co_return false;
    auto self = shared_from_this();
    // Also true when rows came but none had an id.
    if (m_kept == 0) {
        // An empty or failed dump never wipes the source.
        co_await abort();
        co_return false;
    }
    auto conn = co_await connection();
    // A failure of the last chunk surfaces here, before the swap touches the stored catalogue.
    co_await staged();
    live_sql::Swap swap{.sourceId = m_sourceId, .replaceListings = m_listingsStarted, .pruneChannels = true};
    const QString now = live_sql::nowStamp(*m_db->clock);
    swap.meta.append({LiveChannelDb::sourceFpMetaKey(m_sourceId), contentFingerprint});
    if (!m_indexFingerprint.isEmpty()) swap.meta.append({QStringLiteral("fingerprint"), m_indexFingerprint});
    swap.meta.append({QStringLiteral("family_key_logic"), LiveChannelDb::kFamilyKeyLogic});
    swap.meta.append({LiveChannelDb::sourceLiveDumpAtMetaKey(m_sourceId), now});
    // The groups get the same stamp as the dump itself, and the swap receives both with the rest
    // of the meta entries.
    for (const QString& group : m_groups)
        swap.meta.append({LiveChannelDb::groupFilledMetaKey(m_sourceId, group), now});
    const int64_t stageId = m_stage;
    // The job takes the map of staged rows (one entry per channel): the writer frees it, not the
    // loop. A failed swap leaves an empty map, which only costs the swap lookups by id.
    co_await conn->exec(
        [stageId, swap, at = std::exchange(m_channelRows, std::make_shared<live_sql::StagedChannelRows>())](
            SqliteDb& db) { live_sql::swapIn(db, stageId, swap, *at); });
    live_sql::checkpointAfterWrite(*m_db, conn);
    // Set after the swap has succeeded: if it throws, the merge is still open and abort() can drop
    // the stage.
    m_done = true;
    m_writer.reset();
    co_await pumpUi(QStringLiteral("live-merge-finish"));
    co_return true;
}

QCoro::Task<> LiveStreamingMerge::abort() {
    if (m_done) co_return;
    // Set before the first wait, so chunks that come meanwhile are ignored and a second abort()
    // returns at once.
    m_done = true;
    if (!m_writer) co_return;
    auto self = shared_from_this();
    auto conn = std::move(m_writer);
    try {
        // The drop must come after the last staging, whose error no longer matters.
        co_await staged();
    } catch (...) {
        // Dropped with the rest of the stage below.
    }
    const int64_t stageId = m_stage;
    // The job does not use the map; it takes it so that the writer frees it.
    auto pending = conn->exec(
        [stageId, at = std::move(m_channelRows)](SqliteDb& db) { live_sql::dropStage(db, stageId); });
    try {
        co_await std::move(pending);
    } catch (...) {
        // The staged rows go with the writer connection at the latest.
    }
}

} // namespace zelv
