#pragma once

// The proxied client built from a profile's proxy settings: every request through the HTTP or
// SOCKS5 proxy, wrapped so a proxy login failure surfaces as ProxyHandshakeException. Inactive
// settings give the direct client.

#include "foundation/network/http_client.h"
#include "foundation/network/ip_address.h"
#include "models/proxy_settings.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zelv {

QCoro::Task<HttpClientPtr> createAppHttpClient(std::optional<ProxySettings> settings = std::nullopt);

// The SOCKS5 proxy's address: a literal as it is, else the system resolver's first answer, else
// (a socket error or no answer) the DNS-over-HTTPS fallback.
QCoro::Task<IpAddress> resolveProxyHost(QString host);

} // namespace zelv
