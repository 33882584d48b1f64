#pragma once

// Replaces every on-demand row of one source while a catalogue sync streams them in: the rows
// are staged under a fresh sync generation, and finish() swaps them in with one transaction,
// so readers see the source's old rows until then and its new rows after, never a mixture.
// Rows arrive through addChunk or through the SQL writer's port (its own thread and
// connection); addChunk stages a small delivery on the loop's connection and hands a large one
// to the writer.
//
// Two per-source fingerprints let a sync stop early: the body fingerprint (of the raw
// responses) and the ids fingerprint (of the rows). Neither is stored unless the rows it
// stands for are committed: a body fingerprint handed over before the swap is stored by the
// swap's transaction. A failure or abort drops only the staged rows, so the old rows stay.
//
// Created by VodCatalogDb::beginStreamingReplace, which serialises the replacements of one
// source (closing releases the source's place), or without a place by a replacement that holds
// the source's place already. Loop only.

#include "storage/vod/vod_catalog_db.h"
#include "storage/vod/vod_catalog_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

template <typename T> class Promise;
template <typename T> class Channel;
class VodSqlWriter;
class VodSqlWriterPort;
struct VodSqlWriterCommit;

class VodStreamingReplace : public std::enable_shared_from_this<VodStreamingReplace> {
public:
    VodStreamingReplace(std::shared_ptr<VodCatalogDb::State> db, QString sourceId,
                        VodProgressCallback onProgress, std::shared_ptr<Promise<void>> completion);
    ~VodStreamingReplace();
    VodStreamingReplace(const VodStreamingReplace&) = delete;
    VodStreamingReplace& operator=(const VodStreamingReplace&) = delete;

    const QString& sourceId() const { return m_sourceId; }
    std::optional<int64_t> generation() const { return m_generation; }
    // The generation the rows go in under, taken at the first call (or the first rows): from then
    // on upserts of the source are staged with it too, and survive the swap.
    int64_t stagingGeneration();
    int64_t rowsWritten() const { return m_rowsWritten; }
    bool isClosed() const { return m_closed; }
    bool isSkipped() const { return m_skipped; }
    bool isFinished() const { return m_finished; }

    // True (and the replace is skipped and closed) when it equals the stored body fingerprint.
    QCoro::Task<bool> skipIfBodyFingerprint(QString fingerprint);
    void noteExpectedTotal(int64_t total);
    // True (and the replace is skipped and closed) when it equals the stored ids fingerprint.
    QCoro::Task<bool> skipIfFingerprint(QString fingerprint);
    // Whether the catalogue holds a usable ids or body fingerprint of the source.
    QCoro::Task<bool> hasStoredFingerprints();
    // A delivery of many rows goes through the SQL writer (see ensureSqlWriterSink); a small one
    // is staged on the loop's connection.
    QCoro::Task<> addChunk(QList<VodCatalogRow> rows, int64_t total);
    // Starts the SQL writer once; its port takes the row batches.
    QCoro::Task<std::shared_ptr<VodSqlWriterPort>> ensureSqlWriterSink();
    // Stored at once after an ids-fingerprint skip; otherwise with the swap.
    QCoro::Task<> storeBodyFingerprint(QString fingerprint);
    // The swap. Fails (dropping the staged rows, storing no fingerprint) when the writer
    // failed or fewer rows were committed than the total says.
    QCoro::Task<> finish(QString fingerprint, int64_t total);
    // Drops this replace's staged rows unless finished, and closes.
    QCoro::Task<> abort();
    QCoro::Task<> close();

private:
    void ensureGeneration();
    // Hands a chunk to the writer once the one before it is written.
    QCoro::Task<> sendToWriter(QList<VodCatalogRow> rows);
    void report(const VodReplaceProgress& p) const;
    // With a commit, rows that went straight in are committed; without one, rolled back.
    QCoro::Task<> closeWriter(std::optional<VodSqlWriterCommit> commit);
    void releaseBookkeeping();

    std::shared_ptr<VodCatalogDb::State> m_db;
    QString m_sourceId;
    VodProgressCallback m_onProgress;
    std::shared_ptr<Promise<void>> m_completion;
    std::optional<int64_t> m_generation;
    int64_t m_rowsWritten = 0;
    int64_t m_expectedTotal = 0;
    bool m_finished = false;
    bool m_skipped = false;
    bool m_skippedByIds = false;
    bool m_closed = false;
    std::optional<QString> m_pendingBodyFingerprint;
    std::unique_ptr<VodSqlWriter> m_writer;
    std::optional<int> m_subscription;
    // The acknowledgement of the chunk the writer was last handed.
    std::shared_ptr<Channel<bool>> m_pendingAck;
};

} // namespace zelv
