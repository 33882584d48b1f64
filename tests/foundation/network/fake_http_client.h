#pragma once

// A scripted client for the wrappers' tests: each send takes the next outcome (a response with a
// body the test feeds, or an error) and records the request.

#include "foundation/network/body_chunk_queue.h"
#include "foundation/network/http_client.h"

#include <deque>
#include <exception>
#include <memory>
#include <variant>

namespace zelv::test {

// A body the test feeds chunk by chunk.
class FedBody final : public HttpBodyStream {
public:
    QCoro::Task<std::optional<QByteArray>> next() override {
        std::shared_ptr<BodyChunkQueue> keep = queue;
        co_return co_await keep->next();
    }
    void cancel() override {
        cancelled = true;
        queue->cancel();
    }

    void feed(const char* bytes) { queue->pushAndWake(QByteArray(bytes)); }
    void end() {
        queue->finish();
        queue->wake();
    }
    void fail(std::exception_ptr e) {
        queue->fail(std::move(e));
        queue->wake();
    }

    std::shared_ptr<BodyChunkQueue> queue = std::make_shared<BodyChunkQueue>();
    bool cancelled = false;
};

class FakeHttpClient final : public HttpClient {
public:
    // Queues a 200 response; the returned body is fed by the test.
    std::shared_ptr<FedBody> respond(int status = 200) {
        auto body = std::make_shared<FedBody>();
        HttpResponse r;
        r.statusCode = status;
        r.reasonPhrase = QStringLiteral("OK");
        r.contentLength = 42;
        r.headers.add(QStringLiteral("X-Fake"), QStringLiteral("1"));
        r.body = body;
        m_outcomes.emplace_back(std::move(r));
        return body;
    }
    void failWith(std::exception_ptr error) { m_outcomes.emplace_back(std::move(error)); }

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        requests.push_back(request);
        if (m_outcomes.empty()) throw std::logic_error("no outcome scripted");
        auto outcome = std::move(m_outcomes.front());
        m_outcomes.pop_front();
        if (auto* e = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*e);
        HttpResponse r = std::get<HttpResponse>(std::move(outcome));
        r.request = request;
        co_return r;
    }
    void close() override { ++closed; }

    std::vector<HttpRequest> requests;
    int closed = 0;

private:
    std::deque<std::variant<HttpResponse, std::exception_ptr>> m_outcomes;
};

} // namespace zelv::test
