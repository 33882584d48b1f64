#include "services/downloads/download_file_writer.h"

#include "base/zelv_error.h"

#include <QFile>

#include <atomic>
#include <future>
#include <mutex>

namespace zelv {

// Shared by the loop and the file thread: the file itself is touched only by jobs on the thread.
struct DownloadFileWriter::State {
    std::unique_ptr<QFile> file;
    std::atomic<int64_t> pending{0};
    mutable std::mutex mutex;
    QString error;

    void fail(const QString& text) {
        const std::lock_guard lock(mutex);
        if (error.isEmpty()) error = text;
    }
    QString firstError() const {
        const std::lock_guard lock(mutex);
        return error;
    }
};

namespace {

// A short write without a reason is a full disk or a file size limit.
QString writeFailure(const QFile& file) {
    const QString reason = file.error() == QFileDevice::NoError || file.errorString() == u"Unknown error"
                               ? QStringLiteral("the disk is full")
                               : file.errorString();
    return u"Can't write the file: " + reason;
}

} // namespace

DownloadFileWriter::DownloadFileWriter(std::shared_ptr<WorkerThread> thread)
    : m_thread(std::move(thread)), m_state(std::make_shared<State>()) {}

DownloadFileWriter::~DownloadFileWriter() {
    if (!m_open) return;
    // A run that ended early: what it received still lands, then the file closes.
    postBatch();
    m_thread->post([state = m_state] { state->file.reset(); });
}

void DownloadFileWriter::throwIfFailed() const {
    const QString error = m_state->firstError();
    if (!error.isEmpty()) throw ZelvError(error);
}

QCoro::Task<> DownloadFileWriter::open(QString path, Mode mode, int64_t keep) {
    const std::shared_ptr<State> state = m_state;
    m_open = true;
    co_await m_thread->run<void>([state, path, mode, keep] {
        auto file = std::make_unique<QFile>(path);
        // A file started again is a new file: cutting one to nothing would make ext4 write it
        // all out when it closes (its guard for files rewritten in place).
        const bool fresh = mode == Mode::truncate || (mode == Mode::keepFirst && keep <= 0);
        if (fresh) QFile::remove(path);
        // Unbuffered: what a stop leaves on disk is what was written.
        QIODevice::OpenMode flags = QIODevice::WriteOnly | QIODevice::Unbuffered;
        if (mode == Mode::append) flags |= QIODevice::Append;
        const bool cut = !fresh && mode == Mode::keepFirst;
        if (cut) flags = QIODevice::ReadWrite | QIODevice::Unbuffered;
        if (!file->open(flags) ||
            (cut && ((file->size() > keep && !file->resize(keep)) || !file->seek(keep)))) {
            state->fail(u"Can't write the file: " + file->errorString());
            return;
        }
        state->file = std::move(file);
    });
    throwIfFailed();
}

void DownloadFileWriter::postBatch() {
    if (m_batch.isEmpty()) return;
    m_state->pending += m_batchBytes;
    m_thread->post([state = m_state, batch = std::exchange(m_batch, {}), bytes = m_batchBytes] {
        state->pending -= bytes;
        if (!state->file || !state->firstError().isEmpty()) return;
        for (const QByteArray& chunk : batch)
            if (state->file->write(chunk) != chunk.size()) {
                state->fail(writeFailure(*state->file));
                return;
            }
    });
    m_sinceMark += m_batchBytes;
    m_batchBytes = 0;
    if (m_sinceMark < kMarkBytes) return;
    m_sinceMark = 0;
    m_marks.push_back(m_thread->run<void>([] {}));
}

QCoro::Task<> DownloadFileWriter::write(QByteArray bytes) {
    // Stopped: the half file ends where the stop found it.
    if (bytes.isEmpty() || m_settled) co_return;
    m_batchBytes += bytes.size();
    m_batch.append(std::move(bytes));
    if (m_batchBytes >= kBatchBytes) postBatch();
    while (m_state->pending > kMaxPendingBytes && !m_marks.empty()) {
        QCoro::Task<> mark = std::move(m_marks.front());
        m_marks.pop_front();
        co_await mark;
    }
    throwIfFailed();
}

QCoro::Task<> DownloadFileWriter::sync() {
    postBatch();
    m_marks.clear();
    co_await m_thread->run<void>([] {});
    throwIfFailed();
}

QCoro::Task<> DownloadFileWriter::rewind(int64_t keep) {
    // Bytes before the cut may still be in the batch: they go first, then the cut.
    postBatch();
    co_await m_thread->run<void>([state = m_state, keep] {
        if (!state->file || !state->firstError().isEmpty()) return;
        if (!state->file->resize(keep) || !state->file->seek(keep))
            state->fail(u"Can't write the file: " + state->file->errorString());
    });
    throwIfFailed();
}

void DownloadFileWriter::settle() {
    postBatch();
    m_settled = true;
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    if (m_thread->post([written] { written->set_value(); })) done.wait();
}

QCoro::Task<> DownloadFileWriter::close(QString renameTo) {
    postBatch();
    m_marks.clear();
    m_open = false;
    const std::shared_ptr<State> state = m_state;
    co_await m_thread->run<void>([state, renameTo] {
        if (!state->file) return;
        const QString path = state->file->fileName();
        state->file->close();
        state->file.reset();
        if (!state->firstError().isEmpty() || renameTo.isEmpty()) return;
        QFile::remove(renameTo);
        if (!QFile::rename(path, renameTo)) state->fail(QStringLiteral("Can't write the file"));
    });
    throwIfFailed();
}

} // namespace zelv
