#pragma once

// The one client interface of the HTTP stack: send a request and get its streamed response;
// close the client. Wrappers replace send (and close where they own what they wrap); the
// helpers below build on send. Clients live on the event loop and are shared by shared_ptr.

#include "foundation/network/http_request.h"
#include "foundation/network/http_response.h"

#include <QByteArray>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

namespace zelv {

class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    virtual void close() {}
};

using HttpClientPtr = std::shared_ptr<HttpClient>;

// A response whose body has been read whole.
struct HttpFullResponse {
    HttpResponse head{};
    QByteArray body{};
};

// Reads the rest of a body; more than maxBytes fails with ResponseTooLargeException (and cancels
// the transfer).
QCoro::Task<QByteArray> readBody(std::shared_ptr<HttpBodyStream> body, int64_t maxBytes);

// The body's chunks as a stream (for collectBytesYielding); the transfer's failure passes on.
QCoro::AsyncGenerator<QByteArray> bodyChunks(std::shared_ptr<HttpBodyStream> body);

// Sends the request and reads its body whole, within maxBytes.
QCoro::Task<HttpFullResponse> sendAndRead(HttpClientPtr client, HttpRequest request, int64_t maxBytes);

} // namespace zelv
