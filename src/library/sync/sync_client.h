#pragma once

// A running live, on-demand or guide load of one source, as the library holds it: the library
// cancels it when it is disposed (queued or running).

namespace zelv {

class SyncClient {
public:
    virtual ~SyncClient() = default;
    virtual void cancel() = 0;
};

} // namespace zelv
