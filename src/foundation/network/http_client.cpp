/*
 * Collects a streamed body into one byte array or passes it on chunk by chunk, on top of
 * HttpBodyStream.
 */
#include "foundation/network/http_client.h"

#include "foundation/network/network_errors.h"

namespace zelv {

// The body must not be null here, unlike in readBody, where a null one reads as empty.
QCoro::AsyncGenerator<QByteArray> bodyChunks(std::shared_ptr<HttpBodyStream> body) {
    while (std::optional<QByteArray> chunk = co_await body->next())
        co_yield std::move(*chunk);
}

QCoro::Task<QByteArray> readBody(std::shared_ptr<HttpBodyStream> body, int64_t maxBytes) {
    QByteArray out;
    if (!body) co_return out;
    for (;;) {
        // Most small bodies are in whole by the time their head is read: no wait per chunk.
        std::optional<QByteArray> chunk;
        if (!body->readReady(chunk)) chunk = co_await body->next();
        if (!chunk) break;
        // Checked before appending, so out never grows past maxBytes. With a limit of 10, chunks
        // of 6 and 4 bytes pass, while 6 and 5 cancel the transfer and throw.
        if (int64_t(out.size()) + chunk->size() > maxBytes) {
            body->cancel();
            throw ResponseTooLargeException(
                QStringLiteral("Response body larger than %1 bytes").arg(maxBytes));
        }
        // A body that comes in one chunk is moved out without copying its bytes.
        if (out.isEmpty())
            out = std::move(*chunk);
        else
            out.append(*chunk);
    }
    co_return out;
}

QCoro::Task<HttpFullResponse> sendAndRead(HttpClientPtr client, HttpRequest request, int64_t maxBytes) {
    HttpFullResponse full;
    full.head = co_await client->send(std::move(request));
    full.body = co_await readBody(full.head.body, maxBytes);
    co_return full;
}

} // namespace zelv
