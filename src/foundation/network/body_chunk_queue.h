#pragma once

// The buffer between a body's producer (the transfer) and its one reader. The producer pushes
// chunks and the end or an error; the reader awaits them. Waiting parties are resumed only by
// wake() and by the reader's own calls, so a producer running inside a library callback can
// push without running anyone's code. Lives on the event loop; no locks.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>

namespace zelv {

class BodyChunkQueue {
public:
    BodyChunkQueue() = default;
    ~BodyChunkQueue();
    BodyChunkQueue(const BodyChunkQueue&) = delete;
    BodyChunkQueue& operator=(const BodyChunkQueue&) = delete;

    // Producer side. Ignored once the queue has ended or was cancelled.
    void push(QByteArray chunk);
    void finish();
    void fail(std::exception_ptr error);
    // Resumes a waiting reader when a chunk, the end, an error or a cancel is there.
    void wake();
    void pushAndWake(QByteArray chunk) {
        push(std::move(chunk));
        wake();
    }
    // Called after a read brings the buffered bytes down to lowWater or below.
    void setRoomCallback(qint64 lowWater, std::function<void()> callback);
    // Producer waits until fewer than limit bytes are buffered (or the reader cancelled).
    QCoro::Task<> waitForRoom(qint64 limit);

    // Reader side.
    QCoro::Task<std::optional<QByteArray>> next();
    // A chunk ready now; nullopt when none is (or at the end). Rethrows a failure once drained.
    std::optional<QByteArray> tryNext();
    // What next() would give without waiting: true with a chunk, or with nullopt at the end
    // (and after cancel); false when it would wait. Rethrows a failure once drained.
    bool readReady(std::optional<QByteArray>& out);
    void cancel();

    qint64 bufferedBytes() const { return m_bytes; }
    bool hasEnded() const { return m_finished || m_error != nullptr; }
    bool isCancelled() const { return m_cancelled; }
    // Nothing more will come out: drained after its end, or cancelled.
    bool isDone() const { return m_cancelled || (m_chunks.isEmpty() && hasEnded()); }

private:
    struct ReaderAwaiter {
        BodyChunkQueue* queue;
        bool await_ready() const noexcept { return queue->readerCanProceed(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { queue->m_reader = h; }
        void await_resume() const noexcept {}
    };
    struct ProducerAwaiter {
        BodyChunkQueue* queue;
        qint64 limit;
        bool await_ready() const noexcept { return queue->m_cancelled || queue->m_bytes < limit; }
        void await_suspend(std::coroutine_handle<> h) noexcept {
            queue->m_producer = h;
            queue->m_producerLimit = limit;
        }
        void await_resume() const noexcept {}
    };

    bool readerCanProceed() const { return !m_chunks.isEmpty() || m_cancelled || hasEnded(); }
    QByteArray popFront();
    void resumeProducerIfRoom();

    QList<QByteArray> m_chunks; // unlike a deque, holds no memory while empty
    qint64 m_bytes = 0;
    bool m_finished = false;
    bool m_cancelled = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_reader;
    std::coroutine_handle<> m_producer;
    qint64 m_producerLimit = 0;
    qint64 m_lowWater = 0;
    std::function<void()> m_onRoom;
};

} // namespace zelv
