#pragma once

// The one queue of sync jobs in the application process: tasks run strictly one at a time in
// the order they were enqueued, whatever their profile or source, so two jobs never write the
// same database from two processes at once.

#include "foundation/async/async_semaphore.h"
#include "ingest/sync_worker/sync_job.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zelv {

class SyncScheduler {
public:
    static constexpr int kMaxDepth = 1048576;

    SyncScheduler() = default;
    SyncScheduler(const SyncScheduler&) = delete;
    SyncScheduler& operator=(const SyncScheduler&) = delete;

    static SyncScheduler& instance();

    // The task's result once it has run in turn; its failure passes through and never stops the
    // tasks after it.
    QCoro::Task<SyncJobResult> enqueue(std::function<QCoro::Task<SyncJobResult>()> task, QString label);

    // Tasks queued or running.
    int depth() const { return m_depth; }
    // The label ("<op>:<source id>") of the task that runs now.
    const std::optional<QString>& runningLabel() const { return m_running; }
    // An Xtream catalogue job runs now (a queued one, or a guide job, does not count).
    bool isCatalogWriterBusy() const;

private:
    AsyncSemaphore m_turn{1};
    int m_depth = 0;
    std::optional<QString> m_running{};
};

} // namespace zelv
