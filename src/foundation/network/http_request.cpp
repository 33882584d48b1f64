/*
 * Builds GET and POST requests from their parts, leaving redirects, time-outs and the other
 * settings at the defaults of HttpRequest.
 */
#include "foundation/network/http_request.h"

namespace zelv {

HttpRequest HttpRequest::get(const QUrl& url, HttpHeaders headers) {
    HttpRequest r;
    r.url = url;
    r.headers = std::move(headers);
    return r;
}

HttpRequest HttpRequest::post(const QUrl& url, QByteArray body, HttpHeaders headers) {
    HttpRequest r;
    r.method = QStringLiteral("POST");
    r.url = url;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

} // namespace zelv
