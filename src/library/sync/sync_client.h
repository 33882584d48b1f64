#pragma once

// A running live, on-demand or guide load of one source, as the library holds it: the library
// cancels it when it is disposed (queued or running).

namespace zelv {

class SyncClient {
public:
    virtual ~SyncClient() = default;
    virtual void cancel() = 0;
    // Whether its worker process runs now (stall reports count them).
    virtual bool workerRunning() const { return false; }
};

} // namespace zelv
