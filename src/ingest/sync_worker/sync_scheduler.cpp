/*
 * Runs sync jobs one after another behind a one-permit semaphore: enqueue counts the job, waits
 * for the turn, runs it and hands the turn on. The depth and running label kept along the way are
 * what isCatalogWriterBusy answers from.
 */
#include "ingest/sync_worker/sync_scheduler.h"

#include "foundation/diagnostics/zelv_log.h"

#include <algorithm>
#include <exception>

namespace zelv {

namespace {
const QString kSyncTag = QStringLiteral("sync");
}

SyncScheduler& SyncScheduler::instance() {
    static SyncScheduler scheduler;
    return scheduler;
}

QCoro::Task<SyncJobResult> SyncScheduler::enqueue(std::function<QCoro::Task<SyncJobResult>()> task,
                                                  QString label) {
    m_depth = std::clamp(m_depth + 1, 0, kMaxDepth);
    ZelvLog::i(kSyncTag, u"scheduler enqueue " + label + u" depth=" + QString::number(m_depth));
    co_await m_turn.acquire();
    m_running = label;
    ZelvLog::i(kSyncTag, u"scheduler start " + label);
    std::exception_ptr failure;
    SyncJobResult result;
    try {
        result = co_await task();
    } catch (...) {
        failure = std::current_exception();
    }
    // The bookkeeping is undone before the turn is released, so the next job starts from a cleared
    // label. A failure is rethrown only after the release; thrown earlier, it would leave the
    // queue blocked.
    m_depth = std::clamp(m_depth - 1, 0, kMaxDepth);
    m_running.reset();
    ZelvLog::i(kSyncTag, u"scheduler done " + label + u" depth=" + QString::number(m_depth));
    m_turn.release();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

bool SyncScheduler::isCatalogWriterBusy() const {
    if (m_depth < 1) return false;
    const QString label = m_running.value_or(QString());
    return label.startsWith(u"xtreamVod:") || label.startsWith(u"xtreamLive:");
}

} // namespace zelv
