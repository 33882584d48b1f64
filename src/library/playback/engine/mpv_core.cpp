#include "library/playback/engine/mpv_core.h"

#include <mpv/client.h>

#include <clocale>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelv {

namespace {
std::mutex& destroyMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& destroyDone() {
    static std::condition_variable c;
    return c;
}
int g_pending = 0;
} // namespace

std::shared_ptr<MpvCore> MpvCore::create() {
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = mpv_create();
    if (!handle) return nullptr;
    return std::shared_ptr<MpvCore>(new MpvCore(handle));
}

MpvCore::~MpvCore() {
    mpv_handle* handle = m_handle;
    {
        std::lock_guard lock(destroyMutex());
        ++g_pending;
    }
    // The player may take a while to stop its threads; the loop never waits for it.
    std::thread([handle] {
        mpv_terminate_destroy(handle);
        std::lock_guard lock(destroyMutex());
        --g_pending;
        destroyDone().notify_all();
    }).detach();
}

int MpvCore::pendingDestructions() {
    std::lock_guard lock(destroyMutex());
    return g_pending;
}

bool MpvCore::waitForDestructions(std::chrono::milliseconds timeout) {
    std::unique_lock lock(destroyMutex());
    return destroyDone().wait_for(lock, timeout, [] { return g_pending == 0; });
}

} // namespace zelv
