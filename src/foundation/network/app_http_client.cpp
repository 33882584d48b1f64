/*
 * Chooses and builds the HTTP client for a set of proxy settings. Inactive settings return the
 * direct client at once; otherwise the host is checked, for SOCKS5 also resolved to an address,
 * and the login is filled in by rules that differ per proxy type. The finished setup goes into a
 * curl client wrapped by the proxy error client.
 */
#include "foundation/network/app_http_client.h"

#include "base/text.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/curl_http_client.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/network_settings.h"
#include "foundation/network/proxy_error_http_client.h"

namespace zelv {

namespace {

// A host that curl would read as more than a host (a path, user-info, a second port) is refused.
QString checkedProxyHost(const QString& host) {
    // Literals return before the checks below, whose colon test would refuse an IPv6 address.
    if (IpAddress::parse(host)) return host;
    QUrl probe;
    probe.setScheme(QStringLiteral("http"));
    probe.setHost(host, QUrl::StrictMode);
    if (!probe.isValid() || probe.host().isEmpty() || host.contains(u'/') || host.contains(u'@') ||
        host.contains(u':'))
        throw ArgumentError(QStringLiteral("Invalid proxy host '%1'").arg(host));
    // The encoded form is ASCII: "bücher.example" becomes "xn--bcher-kva.example".
    return probe.host(QUrl::FullyEncoded);
}

} // namespace

QCoro::Task<IpAddress> resolveProxyHost(QString host) {
    if (const auto literal = IpAddress::parse(host)) co_return *literal;
    // Holding the shared pointer keeps the resolver alive across the await, even if the current
    // settings change meanwhile.
    std::shared_ptr<SystemResolver> resolver = NetworkSettings::current().systemResolver;
    QList<IpAddress> addresses;
    bool lookupFailed = false;
    try {
        addresses = co_await resolver->lookup(host);
    } catch (const SocketException&) {
        // A handler can't contain co_await, so the flag carries the failure out to the fallback
        // below. Other exception types reach the caller.
        lookupFailed = true;
    }
    if (!lookupFailed && !addresses.isEmpty()) co_return addresses.first();
    co_return co_await resolveHostIpv4(host);
}

QCoro::Task<HttpClientPtr> createAppHttpClient(std::optional<ProxySettings> maybeSettings) {
    const ProxySettings settings = maybeSettings.value_or(ProxySettings());
    if (!settings.isActive()) co_return createDnsFallbackHttpClient();

    const QString host = text::trim(settings.host());
    const int port = settings.port();
    CurlProxySetup proxy;
    proxy.port = port;
    if (settings.type() == ProxyType::socks5) {
        // Called only for its exception, before any lookup; the proxy gets the resolved address
        // instead of the returned name.
        checkedProxyHost(host);
        const IpAddress address = co_await resolveProxyHost(host);
        proxy.kind = CurlProxySetup::Kind::socks5;
        proxy.host = address.toString();
        // Both a user name and a password, or no login at all.
        if (settings.hasProxyUserPass()) {
            proxy.user = text::trim(settings.username());
            proxy.password = settings.password();
        }
    } else {
        proxy.kind = CurlProxySetup::Kind::http;
        proxy.host = checkedProxyHost(host);
        const QString user = text::trim(settings.username());
        // Here a user name alone is enough for a login; with a blank one the password is left
        // unset too.
        if (!user.isEmpty()) {
            proxy.user = user;
            proxy.password = settings.password(); // may be empty
        }
    }
    // Registered before the client exists, so the redactor knows the password ahead of any request
    // made through it.
    if (proxy.password) LogRedactor::instance().registerSecret(*proxy.password);

    CurlHttpClientConfig config;
    config.maxConnectionsPerHost = CurlHttpClientConfig::kMaxConnectionsPerHost;
    config.proxy = proxy;
    co_return std::make_shared<ProxyErrorHttpClient>(std::make_shared<CurlHttpClient>(std::move(config)));
}

} // namespace zelv
