/*
 * Makes background requests wait for a slot from the gate and keeps that slot until the response
 * body has been received, failed or been cancelled. send() wraps the body in a SlotHoldingBody,
 * whose pump reads ahead from the network into a queue that the caller drains at its own pace.
 */
#include "foundation/network/prioritized_http_client.h"

#include "foundation/async/task_scope.h"
#include "foundation/network/body_chunk_queue.h"

namespace zelv {

namespace {

struct ForwardState {
    BodyChunkQueue queue;
    std::shared_ptr<HttpBodyStream> received;
    BackgroundHttpSlot slot;
    bool cancelled = false;
};

// Reads the received body at network speed into the forwarding queue, until the body that owns
// it (alive) is cancelled or gone.
QCoro::Task<> pump(std::shared_ptr<ForwardState> state, LivenessToken alive) {
    try {
        for (;;) {
            // Bounds the read-ahead: a slow reader pauses the network read, and the slot stays
            // taken meanwhile.
            if (state->queue.bufferedBytes() >= PrioritizedHttpClient::kForwardBufferLimit)
                co_await state->queue.waitForRoom(PrioritizedHttpClient::kForwardBufferLimit);
            if (!alive || state->cancelled) break;
            std::optional<QByteArray> chunk = co_await state->received->next();
            if (!alive || state->cancelled) break;
            if (!chunk) {
                // The slot is freed once the network is done, even if the reader still has queued
                // chunks to take.
                state->slot.release();
                state->queue.finish();
                state->queue.wake();
                break;
            }
            state->queue.pushAndWake(std::move(*chunk));
        }
    } catch (...) {
        state->slot.release();
        state->queue.fail(std::current_exception());
        state->queue.wake();
    }
}

class SlotHoldingBody final : public HttpBodyStream {
public:
    explicit SlotHoldingBody(std::shared_ptr<ForwardState> state) : m_state(std::move(state)) {
        m_pump.start(pump(m_state, m_pump.token()));
    }
    ~SlotHoldingBody() override { cancel(); }

    QCoro::Task<std::optional<QByteArray>> next() override {
        // Keeps the queue alive if the body is destroyed while this read is suspended.
        std::shared_ptr<ForwardState> keep = m_state;
        co_return co_await keep->queue.next();
    }

    void cancel() override {
        ForwardState& s = *m_state;
        if (s.cancelled) return;
        // Read before the queue is cancelled below, so that a fully received body is not cancelled
        // again.
        const bool ended = s.queue.hasEnded();
        s.cancelled = true;
        s.slot.release();
        if (!ended) s.received->cancel();
        s.queue.cancel();
    }

private:
    std::shared_ptr<ForwardState> m_state;
    // The network read; the reader's body owns it, so dropping the body ends it.
    TaskScope m_pump;
};

} // namespace

HttpResponse PrioritizedHttpClient::holdSlotUntilBodyDone(HttpResponse response, BackgroundHttpSlot slot) {
    auto state = std::make_shared<ForwardState>();
    // The body is taken out first; status and headers then travel on unchanged with the wrapper in
    // its place.
    state->received = std::move(response.body);
    state->slot = std::move(slot);
    HttpResponse forwarded = std::move(response);
    forwarded.body = std::make_shared<SlotHoldingBody>(state);
    return forwarded;
}

QCoro::Task<HttpResponse> PrioritizedHttpClient::send(HttpRequest request) {
    // Interactive requests skip the gate, so they never queue behind background transfers for a
    // slot.
    if (InteractiveWorkGate::inInteractiveZone(request.context))
        co_return co_await m_inner->send(std::move(request));
    // A failed send drops the slot here, which gives it back.
    BackgroundHttpSlot slot = co_await m_gate.acquireBackgroundSlot();
    HttpResponse response = co_await m_inner->send(std::move(request));
    co_return holdSlotUntilBodyDone(std::move(response), std::move(slot));
}

} // namespace zelv
