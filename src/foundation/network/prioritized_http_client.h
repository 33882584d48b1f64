#pragma once

// Holds background requests back while the user waits: a request whose context is not
// interactive first takes one of the gate's background slots and keeps it until its body has
// arrived, failed or been cancelled. Interactive requests pass at once. Owns neither the inner
// client nor the gate: closing it does nothing.

#include "foundation/background/interactive_work_gate.h"
#include "foundation/network/http_client.h"

namespace zelv {

class PrioritizedHttpClient final : public HttpClient {
public:
    // A body is read from the network as it arrives, whether the reader keeps up or not, so the
    // slot is freed early; beyond this many unread bytes the network read waits for the reader.
    static constexpr qint64 kForwardBufferLimit = 16 << 20;

    PrioritizedHttpClient(HttpClientPtr inner, InteractiveWorkGate& gate)
        : m_inner(std::move(inner)), m_gate(gate) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override {}

    const HttpClientPtr& inner() const { return m_inner; }

    // The response with a body that gives the slot back exactly once: at its end, its failure,
    // or the reader's cancel, whichever comes first.
    static HttpResponse holdSlotUntilBodyDone(HttpResponse response, BackgroundHttpSlot slot);

private:
    HttpClientPtr m_inner;
    InteractiveWorkGate& m_gate;
};

} // namespace zelv
