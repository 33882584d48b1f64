#pragma once

// The raw client of one proxy scope, built from a profile's proxy settings: the proxied client
// when the proxy is active for that scope (with a retry through a direct client when the user
// allows it), else the direct client. Shared by the library and the sync worker, so both reach
// servers the same way.

#include "foundation/network/fallback_http_client.h"
#include "foundation/network/http_client.h"
#include "models/proxy_settings.h"

#include <QCoro/QCoroTask>

namespace zelv {

// The scope's client over raw clients the caller made and owns: proxied (null when the proxy is
// not active) wrapped to retry through direct when the settings allow it, reporting every proxy
// login failure to onProxyFailure; else direct itself.
HttpClientPtr scopeHttpClient(const ProxySettings& settings, ProxyTrafficScope scope, HttpClientPtr direct,
                              HttpClientPtr proxied, ProxyFailureCallback onProxyFailure);

// Makes its own raw clients; closing the answer closes every client it made. Proxy login
// failures are logged.
QCoro::Task<HttpClientPtr> createScopeHttpClient(ProxySettings settings, ProxyTrafficScope scope);

} // namespace zelv
