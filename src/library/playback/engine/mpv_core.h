#pragma once

// One libmpv core, shared by its engine and the video surface that renders it. The last holder
// going destroys the core on a worker thread (mpv_terminate_destroy waits for the player to
// wind down); the surface frees its render context before it lets go, as libmpv requires. The
// process's exit waits for those workers.

#include <chrono>
#include <memory>

struct mpv_handle;

namespace zelv {

class MpvCore {
public:
    // A new, uninitialised core; null when libmpv cannot make one.
    static std::shared_ptr<MpvCore> create();
    ~MpvCore();
    MpvCore(const MpvCore&) = delete;
    MpvCore& operator=(const MpvCore&) = delete;

    mpv_handle* handle() const { return m_handle; }

    // Cores whose destruction has not finished yet.
    static int pendingDestructions();
    // Waits until every core handed to a worker is destroyed; false on timeout (tests, exit).
    static bool waitForDestructions(std::chrono::milliseconds timeout);

private:
    explicit MpvCore(mpv_handle* handle) : m_handle(handle) {}
    mpv_handle* m_handle;
};

} // namespace zelv
