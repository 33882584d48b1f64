/*
 * Finds the IPv4 address for a connection's host by trying a literal, then the system resolver,
 * then the configured DNS-over-HTTPS resolvers in order. The client built here hands
 * resolveHostIpv4 to CurlHttpClient as its resolve hook. The fallback runs each query as a plain
 * curl transfer to the resolver's configured IP, so no name has to be looked up to reach a
 * resolver. A failed query moves on to the next resolver, and a caller sees an error only when
 * none of them gave an address.
 */
#include "foundation/network/dns_fallback_http_client.h"

#include "base/json.h"
#include "foundation/network/curl_engine.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/curl_transfer.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/network_settings.h"

#include <QStringDecoder>

namespace zelv {

namespace {

// Applied separately to connecting, to waiting for the head and to silence in the body, so one
// attempt may last longer than 10 s in all.
constexpr long kResolverTimeoutMs = 10000;
// A DNS answer is a few hundred bytes; anything this large is not one.
constexpr qint64 kMaxAnswerBytes = 256 * 1024;

// Runs one query against one resolver and returns the address text of the first matching record.
// The parameters are taken by value because the coroutine still uses them after it has been
// suspended. Every kind of failure is thrown, and lookupIpv4ViaDoh turns it into a try of the next
// resolver.
QCoro::Task<QString> askResolver(std::shared_ptr<CurlEngine> engine, DohResolver resolver, QString host) {
    const QString port = QString::number(resolver.port);
    const std::optional<IpAddress> address = IpAddress::parse(resolver.ip);
    if (!address) throw ArgumentError(QStringLiteral("Invalid internet address ") + resolver.ip);

    CurlTransferSetup setup;
    setup.url = (QStringLiteral("https://") + resolver.sni + u':' + port + resolver.pathFor(host)).toUtf8();
    setup.connectTo = (resolver.sni + u':' + port + u':' + address->toUrlHost() + u':' + port).toUtf8();
    setup.headerLines = {(QStringLiteral("Host: ") + resolver.sni).toUtf8(), "Accept: application/dns-json",
                         "User-Agent: zelv/0.1.0", "Connection: close"};
    setup.forbidReuse = true;
    // The answer is read as sent: a chunked body is not taken apart and fails as JSON.
    setup.decodeContent = false;
    setup.decodeTransfer = false;
    setup.connectTimeoutMs = kResolverTimeoutMs;
    setup.headTimeoutMs = kResolverTimeoutMs;
    setup.bodySilenceMs = kResolverTimeoutMs;
    setup.host = resolver.sni;
    setup.port = resolver.port;
    if (const auto& ca = NetworkSettings::current().caFile) setup.caFile = ca->toUtf8();

    auto transfer = std::make_shared<CurlTransfer>(engine, std::move(setup));
    engine->start(transfer);
    co_await transfer->waitForHead();
    const CurlHead head = transfer->head();
    QByteArray body;
    for (;;) {
        std::optional<QByteArray> chunk = co_await transfer->body().next();
        if (!chunk) break;
        body.append(*chunk);
        // Checked after each chunk, so the buffer can pass the limit by at most one chunk before
        // the transfer is stopped. A body of exactly 262144 bytes is still accepted.
        if (body.size() > kMaxAnswerBytes) {
            transfer->cancel();
            throw SocketException(QStringLiteral("DoH response too large"));
        }
    }

    if (!head.statusLine.contains(QStringLiteral("200")))
        throw SocketException(QStringLiteral("DoH HTTP error: ") + head.statusLine);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8(body);
    if (utf8.hasError()) throw ZelvError(QStringLiteral("FormatException: Invalid UTF-8 in the DoH answer"));

    const JsonDocument doc = JsonDocument::parse(body);
    const JsonValue root = doc.root();
    if (!root.isObject()) throw SocketException(QStringLiteral("DoH returned unexpected JSON"));
    const JsonObject object = root.toObject();
    const JsonValue answer = object.value("Answer");
    if (!answer.isArray()) throw SocketException(QStringLiteral("DoH has no Answer for ") + host);
    const JsonArray records = answer.toArray();
    for (const JsonValue& record : records) {
        if (!record.isObject()) continue;
        const JsonObject r = record.toObject();
        const JsonValue type = r.value("type");
        const JsonValue data = r.value("data");
        // Type 1 is an A record. An answer may also list the aliases that led to it, such as CNAME
        // records of type 5, and these are skipped rather than treated as errors.
        if (!type.isNumber() || type.toDouble() != 1.0 || !data.isString()) continue;
        const QString value = data.toString().trimmed();
        if (IpAddress::parse(value)) co_return value;
    }
    throw SocketException(QStringLiteral("DoH has no A record for ") + host);
}

} // namespace

HttpClientPtr createDnsFallbackHttpClient() {
    CurlHttpClientConfig config;
    config.maxConnectionsPerHost = CurlHttpClientConfig::kMaxConnectionsPerHost;
    config.connectTimeout = std::chrono::milliseconds(20000);
    config.resolveHost = [](QString host) { return resolveHostIpv4(std::move(host)); };
    return std::make_shared<CurlHttpClient>(std::move(config));
}

// Only a SocketException or an empty list from the system resolver leads to the DNS-over-HTTPS
// query; any other exception goes straight to the caller.
QCoro::Task<IpAddress> resolveHostIpv4(QString host) {
    if (const auto literal = IpAddress::parse(host)) co_return *literal;

    // The local shared_ptr keeps this resolver alive while the lookup is suspended, even if the
    // settings are given another one meanwhile.
    std::shared_ptr<SystemResolver> resolver = NetworkSettings::current().systemResolver;
    QList<IpAddress> addresses;
    bool lookupFailed = false;
    try {
        addresses = co_await resolver->lookup(host);
    } catch (const SocketException&) {
        // Only noted here, because C++ does not allow co_await inside a catch handler; the
        // fallback has to run after it.
        lookupFailed = true;
    }
    if (!lookupFailed && !addresses.isEmpty()) {
        for (const IpAddress& a : addresses)
            if (a.isV4()) co_return a;
        co_return addresses.first();
    }

    const QString text = co_await lookupIpv4ViaDoh(host);
    const auto parsed = IpAddress::parse(text);
    if (!parsed) throw ArgumentError(QStringLiteral("Invalid internet address ") + text);
    co_return *parsed;
}

QCoro::Task<QString> lookupIpv4ViaDoh(QString host) {
    const QList<DohResolver> resolvers = NetworkSettings::current().dohResolvers;
    std::shared_ptr<CurlEngine> engine = CurlEngine::create(1);
    std::exception_ptr lastError;
    // Resolvers are asked one after another, and the first answer ends the loop. The list is a
    // local copy, so it stays the same across the waits. An entry whose ip does not parse counts
    // as a failed attempt like any other.
    for (const DohResolver& resolver : resolvers) {
        QString found;
        std::exception_ptr attemptError;
        try {
            found = co_await askResolver(engine, resolver, host);
        } catch (...) {
            attemptError = std::current_exception();
        }
        if (!attemptError) co_return found;
        lastError = attemptError;
    }
    QString message = QStringLiteral("Failed host lookup: '") + host + u'\'';
    // Only the last resolver's failure is quoted. With no resolvers configured the loop never
    // runs, and the message ends after the host.
    if (lastError) message += QStringLiteral(" (") + errorText(lastError) + u')';
    throw SocketException(message);
}

} // namespace zelv
