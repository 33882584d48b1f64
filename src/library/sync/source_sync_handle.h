#pragma once

// A running live, on-demand or guide load of one source, as the library holds it: the library
// cancels it when it is disposed (queued or running). A handle may stand for a job of the sync
// worker's client or for work run in process.

namespace zelv {

class SourceSyncHandle {
public:
    virtual ~SourceSyncHandle() = default;
    virtual void cancel() = 0;
    // Whether its worker process runs now (stall reports count them).
    virtual bool workerRunning() const { return false; }
};

} // namespace zelv
