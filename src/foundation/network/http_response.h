#pragma once

// A streamed response: the head as received and the body as a stream of chunks. Copies share
// one body stream.

#include "foundation/network/http_body_stream.h"
#include "foundation/network/http_headers.h"
#include "foundation/network/http_request.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zelv {

struct HttpResponse {
    int statusCode = 0;
    QString reasonPhrase{};
    HttpHeaders headers{};
    // Absent when the server sent none, or when the body is decoded from a content encoding.
    std::optional<int64_t> contentLength{};
    bool isRedirect = false;
    bool persistentConnection = true;
    HttpRequest request{};
    std::shared_ptr<HttpBodyStream> body{};
};

} // namespace zelv
