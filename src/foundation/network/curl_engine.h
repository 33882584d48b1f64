#pragma once

// One libcurl multi handle driven by the Qt event loop: curl tells which sockets to watch
// (QSocketNotifier) and when to call back. One timer of the engine's timer source serves curl
// and every transfer's head and silence limits: it is set only when something falls due before
// it would fire, and a firing that finds nothing due sets it again for the next, so a request
// on a busy engine usually starts and stops no timer at all. Transfers started here run
// concurrently on the loop. Waiting coroutines are resumed only after curl has returned, never
// from inside its callbacks, so resumed code may start, pause or stop transfers freely.
// libcurl 7.88 cannot list a multi's handles, so the engine keeps its own map. Easy handles of
// transfers that curl finished are kept for the next ones: a fresh handle costs its allocation,
// its read buffer and curl's per-handle set-up on every request. A kept handle goes to a transfer
// of the shape it last ran with its options as they are; to any other, reset first.

#include "foundation/async/timer_source.h"
#include "foundation/network/curl_transfer_setup.h"

#include <QObject>

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QSocketNotifier;

namespace zelv {

class CurlTransfer;

class CurlEngine final : public QObject, public std::enable_shared_from_this<CurlEngine> {
public:
    // timers: the system's when null; it outlives the engine.
    static std::shared_ptr<CurlEngine> create(long maxConnectionsPerHost, TimerSource* timers = nullptr);
    ~CurlEngine() override;

    // Adds the transfer to the multi handle; it runs until done or stopped.
    void start(const std::shared_ptr<CurlTransfer>& transfer);
    // Takes an unfinished transfer out (cancel, time-out). Never call from a curl callback.
    void stop(CurlTransfer* transfer);
    // Lets a paused transfer read on, on the next pass of the loop.
    void requestResume(const std::shared_ptr<CurlTransfer>& transfer);
    // The transfer has news for its waiters (head, chunks, end); delivered after curl returns.
    void markDirty(CurlTransfer* transfer);
    // A transfer's limit needs a look at that time (the engine clock's milliseconds).
    void noteDeadline(int64_t atMs);
    int64_t nowMs() const;

    // A handle for a new transfer of this shape: a kept one that last ran that shape (`keepsOptions`
    // set: only the transfer's own options need setting), else a kept one reset to curl's defaults,
    // else a new one; null when curl cannot make one.
    CURL* takeEasy(const CurlHandleShape& shape, bool& keepsOptions);
    // The handle of a transfer of this shape that curl finished, out of the multi: kept while
    // fewer than kKeptHandles are, else cleaned up.
    void recycleEasy(CURL* easy, CurlHandleShape shape);

    static constexpr size_t kKeptHandles = 4;
    int activeTransfers() const { return int(m_transfers.size()); }
    size_t keptHandles() const { return m_keptEasy.size(); }
    TimerSource& timers() const { return m_timers; }

private:
    CurlEngine(long maxConnectionsPerHost, TimerSource& timers);

    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int socketCallback(CURL* easy, curl_socket_t s, int what, void* userp, void* socketp);
    static int timerCallback(CURLM* multi, long timeoutMs, void* userp);

    void watch(curl_socket_t s, int what);
    void retire(QSocketNotifier*& notifier);
    void socketAction(curl_socket_t s, int events);
    void collectFinished();
    void dispatch();
    void postDispatch();
    void dropUnwatched();
    void resumePaused();
    void onTimer();
    void checkDeadlines(int64_t now);
    // Sets the timer for the earliest of curl's time and the transfers' limits when that is
    // before it fires anyway; called once curl has returned.
    void syncTimer();

    CURLM* m_multi = nullptr;
    TimerSource& m_timers;
    std::unique_ptr<LoopTimer> m_timer;
    static constexpr int64_t kNever = INT64_MAX;
    static constexpr int64_t kLongestWaitMs = 24LL * 3600 * 1000;
    int64_t m_curlDueMs = kNever;
    int64_t m_deadlineDueMs = kNever; // the earliest limit of a transfer, or before it
    int64_t m_timerDueMs = kNever;    // when the timer fires
    std::unordered_map<curl_socket_t, SocketWatch> m_sockets;
    std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> m_transfers;
    std::vector<std::shared_ptr<CurlTransfer>> m_dirty;
    std::vector<std::shared_ptr<CurlTransfer>> m_dirtySpare;
    std::vector<std::weak_ptr<CurlTransfer>> m_toResume;
    struct KeptEasy {
        CURL* easy = nullptr;
        CurlHandleShape shape{};
    };
    std::vector<KeptEasy> m_keptEasy;
    std::unordered_set<curl_socket_t> m_unwatched; // curl let go of them during this pass
    bool m_resumePosted = false;
    bool m_dispatchPosted = false;
    bool m_dispatching = false;
};

} // namespace zelv
