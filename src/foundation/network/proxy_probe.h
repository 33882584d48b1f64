#pragma once

// Tests proxy settings with one request to the probe page (NetworkSettings::probeUrl) through
// the proxied client. Never raises for network failures: the result carries the message.

#include "models/proxy_settings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace zelv {

struct ProxyProbeResult {
    std::optional<QString> message{}; // absent on success
    bool authFailure = false;

    bool succeeded() const { return !message.has_value(); }
    static ProxyProbeResult success() { return {}; }
    // The message is describeProxyError of the error; the flag isProxyAuthFailure of it.
    static ProxyProbeResult fail(const std::exception_ptr& error);
};

QCoro::Task<ProxyProbeResult> probeProxy(ProxySettings settings);

} // namespace zelv
