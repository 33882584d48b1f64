#pragma once

// The device pairing client that a pair link opens. Until pairing is built, the unavailable
// client opens nothing.

#include "services/deep_links/zelv_pair_link.h"

#include <QCoro/QCoroTask>

namespace zelv {

class DevicePairClient {
public:
    virtual ~DevicePairClient() = default;
    // Shows the pairing client; completes when it is closed.
    virtual QCoro::Task<> open(ZelvPairRequest request) = 0;
};

class UnavailableDevicePairClient final : public DevicePairClient {
public:
    QCoro::Task<> open(ZelvPairRequest) override { co_return; }
};

} // namespace zelv
