#pragma once

// Writes a download's file on the downloads' own file thread, so a disk that stalls (a full page
// cache, a journal commit) never holds up the loop. Chunks are handed over in batches, in order,
// without waiting for each; the caller waits only when too much is still to be written (for the
// oldest part of it, so the thread never runs dry), and at close(). Every job on the thread runs in the order
// it was posted, so a size, rename or removal posted after a close sees the whole file.

#include "foundation/async/worker_thread.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

namespace zelv {

class DownloadFileWriter {
public:
    // Chunks gathered into one job.
    static constexpr int64_t kBatchBytes = 128 * 1024;
    // A mark is set every this many bytes; write() waits for the oldest one while more than
    // kMaxPendingBytes are still to be written.
    static constexpr int64_t kMarkBytes = 256 * 1024;
    static constexpr int64_t kMaxPendingBytes = 1024 * 1024;

    enum class Mode { truncate, append, keepFirst };

    explicit DownloadFileWriter(std::shared_ptr<WorkerThread> thread);
    // A writer dropped before close() closes its file on the thread without waiting.
    ~DownloadFileWriter();
    DownloadFileWriter(const DownloadFileWriter&) = delete;
    DownloadFileWriter& operator=(const DownloadFileWriter&) = delete;

    // Opens the file (created when missing); keepFirst cuts it to `keep` bytes and writes on from
    // there. Fails (ZelvError) with the file's reason.
    QCoro::Task<> open(QString path, Mode mode, int64_t keep = 0);
    // Queues the bytes; fails with the first write error seen so far.
    QCoro::Task<> write(QByteArray bytes);
    // Cuts the file back to its first `keep` bytes (at most what was handed over) and writes on
    // from there: a request tried again replaces what its broken try left.
    QCoro::Task<> rewind(int64_t keep);
    // Everything queued so far is on disk (in the page cache); fails with the first write error.
    QCoro::Task<> sync();
    // sync(), then closes the file, renamed to `renameTo` when given (over nothing: a file there
    // is removed first).
    QCoro::Task<> close(QString renameTo = {});
    // Blocks until what was handed over so far is written: a paused or removed transfer leaves on
    // disk exactly what it received. Only for stops, which the user makes; later writes are
    // dropped.
    void settle();

private:
    struct State;
    void postBatch();
    void throwIfFailed() const;

    std::shared_ptr<WorkerThread> m_thread;
    std::shared_ptr<State> m_state;
    QList<QByteArray> m_batch;
    int64_t m_batchBytes = 0;
    int64_t m_sinceMark = 0;
    // Each resumes once the bytes handed over before it are written.
    std::deque<QCoro::Task<>> m_marks;
    bool m_open = false;
    bool m_settled = false;
};

} // namespace zelv
