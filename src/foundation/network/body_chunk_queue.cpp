/*
 * Keeps body chunks in arrival order with a running byte count, and parks at most one reader and
 * one producer as coroutine handles. Reads drain the buffered chunks before they report the end or
 * rethrow the error, while a cancel drops the chunks and overrides both. Taking a chunk is what
 * signals room to the producer side.
 */
#include "foundation/network/body_chunk_queue.h"

#include <utility>

namespace zelv {

// Owners end or cancel the queue before dropping it: a party still parked here is never resumed.
BodyChunkQueue::~BodyChunkQueue() = default;

void BodyChunkQueue::push(QByteArray chunk) {
    if (m_finished || m_error || m_cancelled || chunk.isEmpty()) return;
    m_bytes += chunk.size();
    m_chunks.append(std::move(chunk));
}

void BodyChunkQueue::finish() {
    if (m_error || m_cancelled) return;
    m_finished = true;
}

void BodyChunkQueue::fail(std::exception_ptr error) {
    if (m_finished || m_error || m_cancelled) return;
    m_error = std::move(error);
}

void BodyChunkQueue::wake() {
    // The handle is cleared before resuming, because the reader may park again during resume() and
    // store a new one.
    if (m_reader && readerCanProceed()) std::exchange(m_reader, {}).resume();
}

void BodyChunkQueue::setRoomCallback(qint64 lowWater, std::function<void()> callback) {
    m_lowWater = lowWater;
    m_onRoom = std::move(callback);
}

QCoro::Task<> BodyChunkQueue::waitForRoom(qint64 limit) {
    ProducerAwaiter awaiter{this, limit};
    co_await awaiter;
}

QByteArray BodyChunkQueue::popFront() {
    QByteArray chunk = m_chunks.takeFirst();
    const qint64 before = m_bytes;
    m_bytes -= chunk.size();
    // Fires only on crossing the mark: with lowWater 100, a drop from 150 to 90 calls it, the next
    // from 90 to 40 does not.
    if (m_onRoom && before > m_lowWater && m_bytes <= m_lowWater) m_onRoom();
    resumeProducerIfRoom();
    return chunk;
}

void BodyChunkQueue::resumeProducerIfRoom() {
    if (m_producer && (m_cancelled || m_bytes < m_producerLimit)) std::exchange(m_producer, {}).resume();
}

std::optional<QByteArray> BodyChunkQueue::tryNext() {
    if (m_cancelled) return std::nullopt;
    if (!m_chunks.isEmpty()) return popFront();
    if (m_error) std::rethrow_exception(m_error);
    return std::nullopt;
}

bool BodyChunkQueue::readReady(std::optional<QByteArray>& out) {
    // Clearing first means a stale chunk can't pass for a new one when the result is false or the
    // end.
    out.reset();
    if (m_cancelled) return true;
    if (!m_chunks.isEmpty()) {
        out = popFront();
        return true;
    }
    if (m_error) std::rethrow_exception(m_error);
    return m_finished;
}

QCoro::Task<std::optional<QByteArray>> BodyChunkQueue::next() {
    for (;;) {
        if (m_cancelled) co_return std::nullopt;
        if (!m_chunks.isEmpty()) co_return popFront();
        if (m_error) std::rethrow_exception(m_error);
        if (m_finished) co_return std::nullopt;
        // The loop checks the state afresh after each resume, since a cancel may have emptied the
        // queue.
        ReaderAwaiter awaiter{this};
        co_await awaiter;
    }
}

void BodyChunkQueue::cancel() {
    if (m_cancelled) return;
    // Set before anyone is resumed: both parked sides test this flag, and the reader then returns
    // nullopt.
    m_cancelled = true;
    m_chunks.clear();
    m_bytes = 0;
    m_onRoom = nullptr;
    resumeProducerIfRoom();
    wake();
}

} // namespace zelv
