#pragma once

// The raw client of one proxy scope, built from a profile's proxy settings: the proxied client
// when the proxy is active for that scope (with a retry through a direct client when the user
// allows it), else the direct client. Shared by the library and the sync worker, so both reach
// servers the same way. Closing it closes every client it made.

#include "foundation/network/http_client.h"
#include "models/proxy_settings.h"

#include <QCoro/QCoroTask>

namespace zelv {

QCoro::Task<HttpClientPtr> createScopeHttpClient(ProxySettings settings, ProxyTrafficScope scope);

} // namespace zelv
