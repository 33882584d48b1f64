/*
 * Carries one replacement of a source's rows from the first chunk to the swap. Chunks are staged
 * on the loop's connection or handed to the SQL writer, and finish() then takes one of three ends:
 * the writer has already committed the rows, the staged generation is swapped in, or the source is
 * emptied. A failure goes through abort(), and these paths end in close(), which gives up the
 * source's place in the replace chain. The in-flight and committed generations live in the shared
 * database state, so they must be kept in step with what the catalogue holds.
 */
#include "storage/vod/vod_streaming_replace.h"

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "storage/sqlite/sqlite_db.h"
#include "storage/sqlite/sqlite_transaction.h"
#include "storage/vod/vod_catalog_db_p.h"
#include "storage/vod/vod_sql_writer.h"

#include <utility>

namespace zelv {

VodStreamingReplace::VodStreamingReplace(std::shared_ptr<VodCatalogDb::State> db, QString sourceId,
                                         VodProgressCallback onProgress,
                                         std::shared_ptr<Promise<void>> completion)
    : m_db(std::move(db)), m_sourceId(std::move(sourceId)), m_onProgress(std::move(onProgress)),
      m_completion(std::move(completion)) {}

VodStreamingReplace::~VodStreamingReplace() {
    // A replace dropped without closing still gives up the source's place; its staged rows
    // are removed by the next swap of the source.
    if (!m_closed) {
        m_closed = true;
        releaseBookkeeping();
    }
}

void VodStreamingReplace::report(const VodReplaceProgress& p) const {
    if (m_onProgress) m_onProgress(p);
}

// Taken lazily, so a replace that a fingerprint ends before any row arrives registers nothing in
// flight. Later calls keep the first value, since all rows must share one generation for the swap
// to find them.
void VodStreamingReplace::ensureGeneration() {
    if (m_generation) return;
    m_generation = VodCatalogDb::nextGeneration();
    // Upserts of the source made meanwhile are staged with it and survive the swap.
    m_db->inFlight.insert(m_sourceId, *m_generation);
}

int64_t VodStreamingReplace::stagingGeneration() {
    ensureGeneration();
    return *m_generation;
}

void VodStreamingReplace::releaseBookkeeping() {
    // The in-flight entry is removed only while it still names this generation; another
    // replacement of the source may have put its own there. The completion is null for a replace
    // that runs without a place of its own.
    if (m_generation && m_db->inFlight.value(m_sourceId) == *m_generation) m_db->inFlight.remove(m_sourceId);
    if (m_completion) vod_sql::leaveReplaceChain(*m_db, m_sourceId, m_completion);
}

// An unusable fingerprint counts as no match, so the sync goes on. A hit closes the replace, after
// which addChunk() and finish() do nothing.
QCoro::Task<bool> VodStreamingReplace::skipIfBodyFingerprint(QString fp) {
    if (!vod_sql::isFingerprint(fp) || m_closed) co_return false;
    auto conn = co_await vod_sql::database(m_db);
    const QString key = VodCatalogDb::sourceBodyFpMetaKey(m_sourceId);
    const auto stored = co_await conn->run<std::optional<QString>>(
        [key](SqliteDb& db) { return vod_sql::kMeta.get(db, key); });
    if (stored && *stored == fp) {
        m_skipped = true;
        report(VodReplaceProgress::emptyDone());
        co_await close();
        logI(u"vod", u"body fingerprint hit source=" + m_sourceId + u" (skip decode)");
        co_return true;
    }
    logI(u"vod", u"body fingerprint miss source=" + m_sourceId + u" have=" +
                     (stored ? QStringLiteral("other") : QStringLiteral("none")));
    co_return false;
}

QCoro::Task<bool> VodStreamingReplace::hasStoredFingerprints() {
    auto conn = co_await vod_sql::database(m_db);
    const QString idsKey = VodCatalogDb::sourceFpMetaKey(m_sourceId);
    const QString bodyKey = VodCatalogDb::sourceBodyFpMetaKey(m_sourceId);
    co_return co_await conn->run<bool>([idsKey, bodyKey](SqliteDb& db) {
        // Either key is enough, and a stored value that is not a usable fingerprint counts as
        // absent.
        for (const QString& key : {idsKey, bodyKey})
            if (const auto stored = vod_sql::kMeta.get(db, key); stored && vod_sql::isFingerprint(*stored))
                return true;
        return false;
    });
}

void VodStreamingReplace::noteExpectedTotal(int64_t total) {
    if (total > 0) m_expectedTotal = total;
}

QCoro::Task<bool> VodStreamingReplace::skipIfFingerprint(QString fp) {
    if (!vod_sql::isFingerprint(fp) || m_closed) co_return false;
    auto conn = co_await vod_sql::database(m_db);
    const QString key = VodCatalogDb::sourceFpMetaKey(m_sourceId);
    const auto stored = co_await conn->run<std::optional<QString>>(
        [key](SqliteDb& db) { return vod_sql::kMeta.get(db, key); });
    if (stored && *stored == fp) {
        m_skipped = true;
        // Lets storeBodyFingerprint() write at once although the replace is closed: the committed
        // rows are the ones this body decodes to, so the next sync can stop before decoding.
        m_skippedByIds = true;
        report(VodReplaceProgress::emptyDone());
        co_await close();
        co_return true;
    }
    co_return false;
}

QCoro::Task<> VodStreamingReplace::addChunk(QList<VodCatalogRow> rows, int64_t total) {
    if (m_closed || m_skipped || rows.isEmpty()) co_return;
    // Keeps the object alive across the suspensions below, should the caller drop its last
    // reference; this needs the replace to be owned by a shared_ptr.
    auto self = shared_from_this();
    noteExpectedTotal(total);
    // A large delivery goes through the writer, which writes a first load or a bulk change
    // once, straight into the catalogue. Chunks already staged here stay on this path.
    const bool stagingHere = m_rowsWritten > 0 && !m_writer;
    if (m_writer || (!stagingHere && m_expectedTotal >= vod_sql::kBulkRows)) {
        co_await sendToWriter(std::move(rows));
        co_return;
    }
    auto conn = co_await vod_sql::database(m_db);
    ensureGeneration();
    const int64_t generation = *m_generation;
    for (VodCatalogRow& r : rows)
        r.syncGeneration = generation;
    const int64_t n = rows.size();
    co_await conn->exec([rows](SqliteDb& db) { vod_sql::stageBatch(db, rows); });
    m_rowsWritten += n;
    report({m_rowsWritten, total, false});
    co_await pumpUi();
}

QCoro::Task<> VodStreamingReplace::sendToWriter(QList<VodCatalogRow> rows) {
    auto self = shared_from_this();
    auto port = co_await ensureSqlWriterSink();
    // One batch in flight: the next one is cut while this one is written, and no more wait
    // in memory.
    if (std::shared_ptr<VodSqlAckPort> previous = std::exchange(m_pendingAck, nullptr)) {
        const std::optional<bool> written = co_await previous->next();
        if (!written.value_or(false)) {
            if (std::exception_ptr failure = m_writer->failure()) std::rethrow_exception(failure);
            co_return; // closed meanwhile
        }
    }
    auto ack = std::make_shared<VodSqlAckPort>();
    if (port->send({.t = QStringLiteral("sql"), .v = std::move(rows), .ack = ack}))
        m_pendingAck = std::move(ack);
}

QCoro::Task<std::shared_ptr<VodSqlWriterPort>> VodStreamingReplace::ensureSqlWriterSink() {
    if (m_writer) co_return m_writer->port();
    auto self = shared_from_this();
    // Taken before the first suspension, so upserts made while the writer starts are already
    // staged with this generation.
    ensureGeneration();
    const int64_t generation = *m_generation;
    auto conn = co_await vod_sql::database(m_db); // opens the file and its tables for the writer
    // A first load into an empty catalogue, or a replacement that changes most of it, goes
    // straight in, each row written once.
    auto writer = co_await VodSqlWriter::start(m_db->path, generation, m_sourceId,
                                               VodSqlWriterMode::StraightWhenBulk, nullptr, m_expectedTotal);
    m_writer = std::move(writer);
    // The writer belongs to this object and holds the callback, so a strong reference here would
    // keep both alive for good.
    std::weak_ptr<VodStreamingReplace> weak = self;
    m_subscription = m_writer->subscribe([weak](int64_t committed) {
        auto me = weak.lock();
        if (!me) return;
        // The count is cumulative, so it is assigned, not added. With 50000 rows expected, a count
        // of 2000 is reported as 2000 of 50000; with no expected total, as 2000 of 2000.
        me->m_rowsWritten = committed;
        me->report({committed, me->m_expectedTotal >= 1 ? me->m_expectedTotal : committed, false});
    });
    co_return m_writer->port();
}

QCoro::Task<> VodStreamingReplace::storeBodyFingerprint(QString fp) {
    if (!vod_sql::isFingerprint(fp)) co_return;
    if (!m_skippedByIds) {
        // Stored by the swap with the rows it stands for, or never.
        if (!m_closed) m_pendingBodyFingerprint = fp;
        co_return;
    }
    auto conn = co_await vod_sql::database(m_db);
    const QString key = VodCatalogDb::sourceBodyFpMetaKey(m_sourceId);
    co_await conn->exec([key, fp](SqliteDb& db) { vod_sql::kMeta.set(db, key, fp); });
    logI(u"vod", u"stored body fingerprint source=" + m_sourceId);
}

QCoro::Task<> VodStreamingReplace::closeWriter(std::optional<VodSqlWriterCommit> commit) {
    if (!m_writer) co_return;
    // Unsubscribing waits until the writer has ended, so its last counts still arrive. The writer
    // itself is kept, because finish() reads its count, failure and storage mode afterwards.
    co_await m_writer->close(std::move(commit));
    if (m_subscription) m_writer->unsubscribe(*m_subscription);
    m_subscription.reset();
}

QCoro::Task<> VodStreamingReplace::finish(QString fp, int64_t total) {
    if (m_closed) co_return;
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        std::exception_ptr writerFailure;
        // The caller's total wins over the one noted earlier: 0 with 1200 noted gives 1200. If
        // both are 0, the count is not checked.
        const int64_t expected = total > 0 ? total : m_expectedTotal;
        bool storedStraight = false;
        if (m_writer) {
            co_await closeWriter(VodSqlWriterCommit{fp, m_pendingBodyFingerprint, expected});
            m_rowsWritten = m_writer->lastCommitted();
            writerFailure = m_writer->failure();
            storedStraight = m_writer->storedStraight();
        }
        if (writerFailure) std::rethrow_exception(writerFailure);
        auto conn = co_await vod_sql::database(m_db);
        // The writer has committed rows and fingerprints together after its own count check, so a
        // swap has nothing left to do.
        if (storedStraight) {
            vod_sql::checkpointAfterSwap(m_db);
            m_finished = true;
            m_db->committed.insert(m_sourceId, *m_generation);
            report({m_rowsWritten, total, true});
        } else if (m_rowsWritten > 0) {
            // Only a complete set replaces the committed one.
            if (expected > 0 && m_rowsWritten != expected)
                throw vod_sql::incompleteRows(m_rowsWritten, expected);
            const QString source = m_sourceId;
            const int64_t generation = *m_generation;
            const std::optional<QString> body = m_pendingBodyFingerprint;
            co_await conn->exec([source, generation, fp, body](SqliteDb& db) {
                vod_sql::swapIn(db, source, generation, fp, body);
            });
            vod_sql::checkpointAfterSwap(m_db);
            // Set before the report: should the progress callback throw, abort() sees the flag and
            // does not drop this generation.
            m_finished = true;
            m_db->committed.insert(m_sourceId, generation);
            report({m_rowsWritten, total, true});
        } else {
            const QString source = m_sourceId;
            co_await conn->exec([source](SqliteDb& db) {
                SqliteTransaction tx(db);
                vod_sql::emptySource(db, source);
                tx.commit();
            });
            // The source no longer has a committed generation, so its entry goes. This replace may
            // not even have taken one, as no row came.
            m_db->committed.remove(m_sourceId);
            report(VodReplaceProgress::emptyDone());
            m_finished = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A catch handler can't contain co_await, so the exception is carried out of it and abort()
    // runs here before the caller sees it.
    if (failure) {
        co_await abort();
        std::rethrow_exception(failure);
    }
    co_await close();
}

QCoro::Task<> VodStreamingReplace::abort() {
    if (m_closed) co_return;
    auto self = shared_from_this();
    try {
        // The writer must end before the staged rows are dropped, or it could add more after the
        // delete. Closing it without a commit also rolls back rows that went straight in.
        co_await closeWriter(std::nullopt);
    } catch (...) {
    }
    if (m_generation && !m_finished) {
        const int64_t generation = *m_generation;
        try {
            auto conn = co_await vod_sql::database(m_db);
            co_await conn->exec([generation](SqliteDb& db) { vod_sql::dropStaged(db, generation); });
        } catch (...) {
            // The next swap of the source removes what is left.
        }
    }
    co_await close();
}

QCoro::Task<> VodStreamingReplace::close() {
    if (m_closed) co_return;
    // Set before the first suspension, so a second call made meanwhile returns at once and the
    // place is released only once.
    m_closed = true;
    auto self = weak_from_this().lock();
    m_pendingBodyFingerprint.reset();
    try {
        // After finish() has closed the writer with a commit, this second close does nothing and
        // can't undo it.
        co_await closeWriter(std::nullopt);
    } catch (...) {
    }
    m_writer.reset();
    // Comes after the writer has ended, so the next replacement of the source does not start while
    // this one may still hold the write lock.
    releaseBookkeeping();
}

} // namespace zelv
