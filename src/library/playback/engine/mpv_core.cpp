#include "library/playback/engine/mpv_core.h"

#include <mpv/client.h>
#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QtGlobal>

#include <clocale>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelv {

namespace {

// The cores handed to their workers. A process that exits while a worker is still inside
// mpv_terminate_destroy has the libraries torn down under it: the exit waits for them (made at
// the first core, so its wait runs before the libraries' own teardown at exit).
struct Destructions {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;

    ~Destructions() {
        std::unique_lock lock(mutex);
        // Bounded: a player that never winds down must not hold the exit forever.
        done.wait_for(lock, std::chrono::seconds(20), [this] { return pending == 0; });
    }
};

Destructions& destructions() {
    static Destructions d;
    return d;
}

} // namespace

std::shared_ptr<MpvCore> MpvCore::create() {
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    // The torrent engine's streams on 127.0.0.1 never go through a proxy of the environment.
    {
        QByteArray noProxy = qgetenv("no_proxy");
        if (!noProxy.split(',').contains("127.0.0.1")) {
            noProxy = noProxy.isEmpty() ? QByteArray("127.0.0.1") : QByteArray(noProxy + ",127.0.0.1");
            qputenv("no_proxy", noProxy);
        }
    }
    destructions();
    mpv_handle* handle = mpv_create();
    if (!handle) return nullptr;
    return std::shared_ptr<MpvCore>(new MpvCore(handle));
}

MpvCore::~MpvCore() {
    mpv_handle* handle = m_handle;
    Destructions& d = destructions();
    {
        std::lock_guard lock(d.mutex);
        ++d.pending;
    }
    // The player may take a while to stop its threads; the loop never waits for it.
    std::thread([handle, &d] {
        mpv_terminate_destroy(handle);
        std::lock_guard lock(d.mutex);
        --d.pending;
        d.done.notify_all();
    }).detach();
}

int MpvCore::pendingDestructions() {
    Destructions& d = destructions();
    std::lock_guard lock(d.mutex);
    return d.pending;
}

bool MpvCore::waitForDestructions(std::chrono::milliseconds timeout) {
    Destructions& d = destructions();
    std::unique_lock lock(d.mutex);
    return d.done.wait_for(lock, timeout, [&d] { return d.pending == 0; });
}

} // namespace zelv
