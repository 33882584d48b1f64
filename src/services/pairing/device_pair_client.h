#pragma once

// The device pairing client that a pair link opens (the interface's pair pages in the program).

#include "services/deep_links/zelv_pair_link.h"

#include <QCoro/QCoroTask>

namespace zelv {

class DevicePairClient {
public:
    virtual ~DevicePairClient() = default;
    // Shows the pairing client; completes when it is closed.
    virtual QCoro::Task<> open(ZelvPairRequest request) = 0;
};

} // namespace zelv
