/*
 * Sends HTTP requests over one curl engine and follows redirects itself, one transfer per hop, so
 * that method, body and credentials can be decided anew each time. A hop checks the URL, turns the
 * request into a transfer set-up with finished header lines, may look the host up, then starts the
 * transfer and waits for its head. A redirect to be followed cancels that transfer and goes round
 * again; any other head becomes the response, whose body stream takes the transfer over. Closing
 * the client refuses new requests, while running ones keep the engine through their own pointer.
 */
#include "foundation/network/curl_http_client.h"

#include "foundation/network/curl_engine.h"
#include "foundation/network/curl_transfer.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/network_settings.h"

#include <algorithm>
#include <chrono>

namespace zelv {

namespace {

// The two literals are joined by the compiler, so ZELV_VERSION has to be a string literal itself.
constexpr const char* kUserAgent = "zelv/" ZELV_VERSION;

bool isTokenChar(QChar c) {
    const char16_t u = c.unicode();
    // Leaves 0x21 to 0x7e, so space, tab, other control characters, DEL and non-ASCII all fail.
    // The separators go next, among them ':', which would end a field name early.
    if (u >= 0x7f || u <= 0x20) return false;
    return !QStringView(u"()<>@,;:\\\"/[]?={}").contains(c);
}

bool isToken(const QString& s) {
    // The loop alone would let an empty name pass.
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// CR or LF would end the header line and begin another one, and a NUL would cut it short where it
// is read as a C string. Empty and non-ASCII values pass.
bool isSafeValue(const QString& s) {
    for (QChar c : s)
        if (c == u'\r' || c == u'\n' || c == QChar(0)) return false;
    return true;
}

// "Name: value" in UTF-8, made in one piece: the name is a token, and most values are ASCII.
QByteArray headerLine(const QString& name, const QString& value) {
    // An empty value counts as ASCII, so it always reaches the ';' form below and never the
    // conversion.
    const bool ascii = std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) return (name + QStringLiteral(": ") + value).toUtf8();
    // The size must be exact, because the loops write through a bare pointer. "X-A" with value "b"
    // takes 3 + 2 + 1 = 6 bytes; with an empty value it takes 4, as "X-A;".
    QByteArray line(name.size() + (value.isEmpty() ? 1 : 2 + value.size()), Qt::Uninitialized);
    char* out = line.data();
    for (QChar c : name)
        *out++ = char(c.unicode());
    if (value.isEmpty()) {
        *out = ';';
        return line;
    }
    *out++ = ':';
    *out++ = ' ';
    for (QChar c : value)
        *out++ = char(c.unicode());
    return line;
}

// The same bad scheme is the caller's mistake on the first hop (ArgumentError) and the server's on
// a later one (HttpException). A missing host is an ArgumentError on either.
void checkScheme(const QUrl& url, bool redirect) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty()) throw ArgumentError(QStringLiteral("No host specified in URI"));
        return;
    }
    if (redirect)
        throw HttpException(
            QStringLiteral("Redirect to a URL with an unsupported scheme refused ('%1')").arg(scheme));
    throw ArgumentError(QStringLiteral("Unsupported scheme '%1'").arg(scheme));
}

// A port written in the URL wins; 443 and 80 only fill in for a missing one.
int defaultPort(const QUrl& url) {
    return url.port(url.scheme().toLower() == u"https" ? 443 : 80);
}

// An implied port equals the same port written out, so https with and without 443 match. A move
// from http to https on one host is a change of origin.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           defaultPort(a) == defaultPort(b);
}

// HTTP/1.1 connections persist unless the server says close; otherwise keep-alive has to be
// stated. A missing header therefore means true for 1.1 and false for the rest.
bool persistentFrom(const CurlHead& head) {
    const QString connection = head.headers.value(u"connection").value_or(QString());
    if (head.http11) return !connection.contains(u"close", Qt::CaseInsensitive);
    return connection.contains(u"keep-alive", Qt::CaseInsensitive);
}

// Content-Length counts the bytes sent. Once curl unpacks a coded body, the reader gets a
// different number of bytes, so no length is given.
std::optional<int64_t> contentLengthFrom(const CurlHead& head, bool decoded) {
    if (decoded) {
        const QString encoding = head.headers.value(u"content-encoding").value_or(QString());
        const QStringView trimmed = QStringView(encoding).trimmed();
        if (!trimmed.isEmpty() && trimmed.compare(u"identity", Qt::CaseInsensitive) != 0) return std::nullopt;
    }
    const auto text = head.headers.value(u"content-length");
    if (!text) return std::nullopt;
    bool ok = false;
    const qlonglong n = text->trimmed().toLongLong(&ok);
    // Text that is no number, a negative value and one too large for 64 bits all count as no
    // length.
    if (!ok || n < 0) return std::nullopt;
    return int64_t(n);
}

// The body of one transfer; dropping it stops the transfer.
class CurlBodyStream final : public HttpBodyStream {
public:
    explicit CurlBodyStream(std::shared_ptr<CurlTransfer> transfer) : m_transfer(std::move(transfer)) {}
    // The engine's map holds the transfer as well while it runs, so letting go of this pointer
    // alone would not stop it.
    ~CurlBodyStream() override { m_transfer->cancel(); }

    QCoro::Task<std::optional<QByteArray>> next() override {
        // The stream may be destroyed while this coroutine waits; the copy in its frame keeps the
        // transfer and its body alive until it resumes.
        std::shared_ptr<CurlTransfer> keep = m_transfer;
        co_return co_await keep->body().next();
    }
    void cancel() override { m_transfer->cancel(); }
    bool readReady(std::optional<QByteArray>& out) override { return m_transfer->body().readReady(out); }

private:
    std::shared_ptr<CurlTransfer> m_transfer;
};

} // namespace

// 300 and 304 are left out: neither sends the client on to another URL by itself.
bool isRedirectStatus(int statusCode) {
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 ||
           statusCode == 308;
}

// Members are initialised in the order they are declared, so m_config must be declared before
// m_engine, which reads it; the parameter has been moved from by then.
CurlHttpClient::CurlHttpClient(CurlHttpClientConfig config)
    : m_config(std::move(config)),
      m_engine(CurlEngine::create(m_config.maxConnectionsPerHost, m_config.timers)) {}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::close() {
    // send() tests this flag before it copies m_engine, so a closed client throws instead of using
    // the null pointer.
    m_closed = true;
    // Transfers in flight hold the engine; it goes, with its idle connections, after the last.
    m_engine.reset();
}

// URL, method, headers and body come apart from the request because redirects change them; the
// other options are taken from the request, the configuration and the current settings on each
// hop.
CurlTransferSetup CurlHttpClient::setupFor(const HttpRequest& request, const QUrl& url, const QString& method,
                                           const HttpHeaders& headers, const QByteArray& body,
                                           std::optional<long> remainingMs) const {
    CurlTransferSetup setup;
    setup.url = url.toString(QUrl::FullyEncoded).toUtf8();
    setup.method = method.toLatin1();
    // Encoded as in setup.url, because send() puts it into the connectTo entry, which has to name
    // the same host as the URL.
    setup.host = url.host(QUrl::FullyEncoded);
    setup.port = defaultPort(url);
    setup.body = body;
    // POST, PUT and PATCH count as sending a body even when it is empty; other methods do so only
    // with bytes to send.
    setup.sendsBody = !body.isEmpty() || method == u"POST" || method == u"PUT" || method == u"PATCH";
    setup.forbidReuse = !request.persistentConnection;
    setup.proxy = m_config.proxy;
    setup.connectTimeoutMs = long(m_config.connectTimeout.count());
    if (m_config.maxIdleConnection) setup.maxIdleSeconds = long(m_config.maxIdleConnection->count());
    setup.totalTimeoutMs = remainingMs;
    setup.headTimeoutMs = long(request.headTimeout.count());
    setup.bodySilenceMs = long(request.bodySilenceTimeout.count());
    if (request.lowSpeedLimit) {
        setup.lowSpeedBytesPerSecond = request.lowSpeedLimit->bytesPerSecond;
        setup.lowSpeedSeconds = long(request.lowSpeedLimit->window.count());
    }
    if (const auto& ca = NetworkSettings::current().caFile) setup.caFile = ca->toUtf8();
    setup.pinnedPublicKey = request.pinnedPublicKey;
    setup.acceptAnyServerKey = request.acceptAnyServerKey;
    setup.largeBody = request.largeBody;
    // A connection accepted with any server key must not remain in the pool, where a request that
    // does check the key could pick it up.
    if (request.acceptAnyServerKey) setup.forbidReuse = true;

    bool hasUserAgent = false, hasContentType = false, hasExpect = false, hasAcceptEncoding = false;
    bool hasConnection = false;
    setup.headerLines.reserve(headers.size() + 3);
    for (const auto& [name, value] : headers) {
        // The field is named in the error only when its name is a token, else "?" stands for it,
        // so stray characters stay out of the message. The value is not quoted at all.
        if (!isToken(name) || !isSafeValue(value))
            throw ArgumentError(QStringLiteral("Invalid HTTP header field '%1'")
                                    .arg(isToken(name) ? name : QStringLiteral("?")));
        const auto is = [&name](QStringView other) { return name.compare(other, Qt::CaseInsensitive) == 0; };
        hasUserAgent |= is(u"user-agent");
        hasContentType |= is(u"content-type");
        hasExpect |= is(u"expect");
        hasAcceptEncoding |= is(u"accept-encoding");
        hasConnection |= is(u"connection");
        // curl sends "Name;" for a field with an empty value; "Name:" would remove it.
        setup.headerLines.append(headerLine(name, value));
    }
    // Shared, not made again for every request.
    static const QByteArray userAgentLine = QByteArray("User-Agent: ") + kUserAgent;
    // Here the bare colon is wanted: this line and the next take away fields curl would add by
    // itself.
    static const QByteArray noContentType = QByteArrayLiteral("Content-Type:");
    static const QByteArray noExpect = QByteArrayLiteral("Expect:");
    static const QByteArray closeLine = QByteArrayLiteral("Connection: close");
    if (!hasUserAgent) setup.headerLines.append(userAgentLine);
    // curl would add a form content type to every body and wait for 100-continue on large ones.
    if (setup.sendsBody && !hasContentType) setup.headerLines.append(noContentType);
    if (!hasExpect) setup.headerLines.append(noExpect);
    // forbidReuse closes the connection on this side; this line tells the server, unless the
    // caller wrote a Connection field of its own.
    if (!request.persistentConnection && !hasConnection) setup.headerLines.append(closeLine);
    // A caller that asks for an encoding itself gets the bytes as sent.
    setup.decodeContent = !hasAcceptEncoding;
    return setup;
}

// The request is taken by value, so the coroutine's frame owns it across every wait. Errors, bad
// arguments included, reach the caller through the task.
QCoro::Task<HttpResponse> CurlHttpClient::send(HttpRequest request) {
    if (m_closed) throw HttpException(QStringLiteral("Client is closed"));
    const QString requestMethod = request.method.trimmed();
    if (!isToken(requestMethod))
        throw ArgumentError(QStringLiteral("Invalid method '%1'").arg(requestMethod));
    // close() may reset m_engine while this coroutine waits; later hops go on with this copy. The
    // client object itself must outlive the task, since each hop reads m_config.
    std::shared_ptr<CurlEngine> engine = m_engine;
    const auto started = std::chrono::steady_clock::now();

    QUrl url = request.url;
    QString method = requestMethod;
    HttpHeaders headers = request.headers;
    QByteArray body = request.body;

    for (int hop = 0;; ++hop) {
        checkScheme(url, hop > 0);
        std::optional<long> remaining;
        if (request.totalTimeout) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            remaining = long((*request.totalTimeout - spent).count());
            // Time spent on earlier hops counts: with a limit of 10000 ms and 4000 spent, the next
            // transfer gets 6000. Zero must throw too, because curl takes a time-out of 0 as no
            // limit.
            if (*remaining <= 0)
                throw TransferDeadlineException(
                    QStringLiteral("Request timed out after %1 ms").arg(request.totalTimeout->count()));
        }
        CurlTransferSetup setup = setupFor(request, url, method, headers, body, remaining);
        // With a proxy the name is not looked up here, and a host that already is an IP address
        // needs no lookup.
        if (m_config.resolveHost && !m_config.proxy && !IpAddress::parse(url.host())) {
            const QString host = url.host(); // named: see the note on co_await arguments in zelv_compute.h
            const IpAddress address = co_await m_config.resolveHost(host);
            // Host, port, address, port: the connection goes to the address found, while the URL
            // keeps the name for the Host header and the certificate check.
            setup.connectTo = (setup.host + u':' + QString::number(setup.port) + u':' + address.toUrlHost() +
                               u':' + QString::number(setup.port))
                                  .toUtf8();
        }
        auto transfer = std::make_shared<CurlTransfer>(engine, std::move(setup));
        engine->start(transfer);
        co_await transfer->waitForHead();
        const CurlHead& head = transfer->head();

        const auto location = head.headers.value(u"location");
        // A redirect status without a Location is handed to the caller as an ordinary response, as
        // is every redirect when following is off.
        if (request.followRedirects && isRedirectStatus(head.statusCode) && location) {
            transfer->cancel();
            // With maxRedirects 5, hops 0 to 4 may redirect and a redirect at hop 5 throws: at
            // most six requests. With 0 the first redirect throws.
            if (hop >= request.maxRedirects) throw HttpException(QStringLiteral("Redirect limit exceeded"));
            const QUrl next = url.resolved(QUrl(*location, QUrl::TolerantMode));
            if (!next.isValid()) throw HttpException(QStringLiteral("Invalid redirect location"));
            // 303 turns every method but HEAD into GET; 301 and 302 do so only for POST, so a PUT
            // stays a PUT. 307 and 308 keep method and body.
            const bool toGet = head.statusCode == 303
                                   ? method != u"HEAD"
                                   : (head.statusCode == 301 || head.statusCode == 302) && method == u"POST";
            if (toGet) {
                method = QStringLiteral("GET");
                body.clear();
                // These fields describe the body just dropped; a Content-Length left behind would
                // announce bytes that never come.
                headers.remove(u"content-type");
                headers.remove(u"content-length");
            }
            if (!sameOrigin(url, next)) {
                // Credentials meant for one origin (scheme, host and port) never follow a redirect
                // to another.
                HttpHeaders kept;
                for (const auto& [name, value] : headers) {
                    const bool marked = request.credentialHeaders.contains(name, Qt::CaseInsensitive);
                    if (!marked && !isCredentialHeaderName(name)) kept.add(name, value);
                }
                // The loss is lasting: if a later hop leads back to the first origin, the removed
                // fields do not return.
                headers = std::move(kept);
            }
            url = next;
            continue;
        }

        HttpResponse response;
        response.statusCode = head.statusCode;
        response.reasonPhrase = head.reasonPhrase;
        response.headers = head.headers;
        response.contentLength = contentLengthFrom(head, transfer->setup().decodeContent);
        response.isRedirect = isRedirectStatus(head.statusCode);
        response.persistentConnection = persistentFrom(head);
        // The request as the caller gave it, with its first URL and headers, not what the last hop
        // sent.
        response.request = request;
        response.body = std::make_shared<CurlBodyStream>(transfer);
        co_return response;
    }
}

} // namespace zelv
