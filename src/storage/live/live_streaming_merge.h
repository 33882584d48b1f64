#pragma once

// Writes one source's complete live catalogue while it is still arriving in chunks (the sync
// worker's Xtream live job). Channel, listing and variant rows are staged as they come in
// temporary tables of the database's writer connection (no lock on the file is held while the
// catalogue streams in); finish() upserts the channels, swaps the listings and variants in and
// removes the source's channels that did not come again, with the fingerprints and freshness
// stamps, in one transaction. Until then readers see the source as it was, never an empty or
// half-written list; a merge that received no channel, failed or was aborted changes nothing
// and stores no fingerprint, so the next load writes again.
//
// Calling order: skipIfFingerprint (optional), channel chunks, listing chunks, variant chunks,
// then finish or abort. Calls are awaited one after another. Loop only.
//
// A chunk is staged while the caller prepares the next one: a chunk call returns once the
// chunk before it is staged, so a staging failure (the writer's temporary tables only) reaches
// the caller at the next chunk or at finish, which then calls abort as for any failure.

#include "storage/live/live_channel_db.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

namespace live_sql {
class StagedChannelRows;
}

class LiveStreamingMerge : public std::enable_shared_from_this<LiveStreamingMerge> {
public:
    static std::shared_ptr<LiveStreamingMerge> create(std::shared_ptr<LiveChannelDb::State> db,
                                                      QString sourceId, LiveMergeProgress onProgress);
    ~LiveStreamingMerge();
    LiveStreamingMerge(const LiveStreamingMerge&) = delete;
    LiveStreamingMerge& operator=(const LiveStreamingMerge&) = delete;

    const QString& sourceId() const { return m_sourceId; }
    int64_t committed() const { return m_committed; }
    bool isDone() const { return m_done; }
    bool isSkipped() const { return m_skipped; }

    // True (and the merge is done) when the source's stored content has this fingerprint;
    // "0" and the empty text never match.
    QCoro::Task<bool> skipIfFingerprint(QString fingerprint);
    QCoro::Task<> addChannelChunk(QList<LiveChannelRow> rows, int64_t expectedTotal);
    QCoro::Task<> addListingChunk(QList<LiveListingRow> rows);
    QCoro::Task<> addVariantChunk(QList<LiveVariantRow> rows);
    // Stored under "fingerprint" by finish when not empty.
    void setIndexFingerprint(QString fingerprint) { m_indexFingerprint = std::move(fingerprint); }
    // True when committed; false when skipped, aborted, already done or no channel came.
    QCoro::Task<bool> finish(QString contentFingerprint);
    // Ends the merge; what was staged is dropped, nothing is written.
    QCoro::Task<> abort();

private:
    LiveStreamingMerge(std::shared_ptr<LiveChannelDb::State> db, QString sourceId,
                       LiveMergeProgress onProgress);
    QCoro::Task<std::shared_ptr<SqliteConnection>> connection();
    // Queues the staging of a chunk, then waits for the one queued before it.
    QCoro::Task<> stage(QCoro::Task<> job);
    // Waits for the last queued staging.
    QCoro::Task<> staged();
    bool ignoring() const { return m_done || m_skipped; }

    std::shared_ptr<LiveChannelDb::State> m_db;
    QString m_sourceId;
    LiveMergeProgress m_onProgress;
    std::shared_ptr<SqliteConnection> m_writer;
    std::optional<QCoro::Task<>> m_staging; // the last chunk queued on the writer
    int64_t m_stage = 0;
    // Written by the staging jobs on the writer, one at a time.
    std::shared_ptr<live_sql::StagedChannelRows> m_channelRows;
    int64_t m_kept = 0;   // rows with an id: only they protect a channel
    QStringList m_groups; // trimmed, first-seen order
    QSet<QString> m_groupSet;
    int64_t m_committed = 0;
    bool m_listingsStarted = false;
    int64_t m_nextSeq = 0;
    bool m_skipped = false;
    bool m_done = false;
    QString m_indexFingerprint;
};

} // namespace zelv
