#include "foundation/network/curl_engine.h"

#include "foundation/network/curl_transfer.h"

#include <QEvent>
#include <QSocketNotifier>

#include <algorithm>
#include <mutex>

namespace zelv {

namespace {
// Calls the engine straight from its activation event: no signal, no connection to make for
// every new socket.
class CurlSocketNotifier final : public QSocketNotifier {
public:
    CurlSocketNotifier(curl_socket_t s, Type type, QObject* parent, std::function<void()> onReady)
        : QSocketNotifier(qintptr(s), type, parent), m_onReady(std::move(onReady)) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::SockAct && e->type() != QEvent::SockClose) return QSocketNotifier::event(e);
        if (isEnabled()) m_onReady();
        return true;
    }

private:
    std::function<void()> m_onReady;
};
} // namespace

std::shared_ptr<CurlEngine> CurlEngine::create(long maxConnectionsPerHost, TimerSource* timers) {
    return std::shared_ptr<CurlEngine>(
        new CurlEngine(maxConnectionsPerHost, timers ? *timers : TimerSource::system()));
}

CurlEngine::CurlEngine(long maxConnectionsPerHost, TimerSource& timers)
    : m_timers(timers), m_timer(timers.newTimer([this] { onTimer(); })) {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlEngine::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlEngine::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerHost);
}

CurlEngine::~CurlEngine() {
    // Transfers keep their engine alive, so none is left; the pool's idle connections close here.
    m_timer->stop();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
    for (auto& [easy, transfer] : m_transfers)
        curl_multi_remove_handle(m_multi, easy);
    curl_multi_cleanup(m_multi);
    for (const KeptEasy& kept : m_keptEasy)
        curl_easy_cleanup(kept.easy);
    for (auto& [fd, w] : m_sockets) {
        delete w.read;
        delete w.write;
    }
}

CURL* CurlEngine::takeEasy(const CurlHandleShape& shape, bool& keepsOptions) {
    keepsOptions = false;
    if (m_keptEasy.empty()) return curl_easy_init();
    auto it = std::find_if(m_keptEasy.rbegin(), m_keptEasy.rend(),
                           [&shape](const KeptEasy& kept) { return kept.shape == shape; });
    if (it != m_keptEasy.rend()) {
        keepsOptions = true;
    } else {
        it = m_keptEasy.rbegin();
        // Every option (headers, proxy and its login, call-backs, private pointer) goes back to
        // curl's default; the transfer sets all of its own.
        curl_easy_reset(it->easy);
    }
    CURL* easy = it->easy;
    m_keptEasy.erase(std::next(it).base());
    return easy;
}

void CurlEngine::recycleEasy(CURL* easy, CurlHandleShape shape) {
    if (!easy) return;
    if (m_keptEasy.size() >= kKeptHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    m_keptEasy.push_back({easy, std::move(shape)});
}

int CurlEngine::socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*) {
    static_cast<CurlEngine*>(userp)->watch(s, what);
    return 0;
}

int CurlEngine::timerCallback(CURLM*, long timeoutMs, void* userp) {
    // Only noted: every call into curl is followed by syncTimer, and curl often moves its time
    // again before it returns (a new handle asks for "now", then for nothing).
    auto* self = static_cast<CurlEngine*>(userp);
    self->m_curlDueMs = timeoutMs < 0 ? kNever : self->nowMs() + std::min<int64_t>(timeoutMs, kLongestWaitMs);
    return 0;
}

int64_t CurlEngine::nowMs() const {
    return m_timers.clock().monotonicMicros() / 1000;
}

void CurlEngine::noteDeadline(int64_t atMs) {
    if (atMs >= m_deadlineDueMs) return;
    m_deadlineDueMs = atMs;
    syncTimer();
}

void CurlEngine::syncTimer() {
    const int64_t due = std::min(m_curlDueMs, m_deadlineDueMs);
    if (due == kNever || due >= m_timerDueMs) return;
    // A far limit is looked at again after a day: timers take no longer waits.
    const int64_t now = nowMs();
    const int64_t wait = std::clamp<int64_t>(due - now, 0, kLongestWaitMs);
    m_timerDueMs = now + wait;
    m_timer->start(std::chrono::milliseconds(wait), false);
}

void CurlEngine::onTimer() {
    auto self = shared_from_this();
    m_timerDueMs = kNever;
    const int64_t now = nowMs();
    if (m_curlDueMs <= now) {
        m_curlDueMs = kNever;
        socketAction(CURL_SOCKET_TIMEOUT, 0);
    }
    if (m_deadlineDueMs <= now) checkDeadlines(now);
    syncTimer();
}

void CurlEngine::checkDeadlines(int64_t now) {
    m_deadlineDueMs = kNever;
    std::vector<std::shared_ptr<CurlTransfer>> due;
    for (const auto& [easy, transfer] : m_transfers) {
        const int64_t at = transfer->nextDeadlineMs(now);
        if (at <= now)
            due.push_back(transfer);
        else
            m_deadlineDueMs = std::min(m_deadlineDueMs, at);
    }
    // Ending a transfer resumes its reader, which may start or stop others.
    for (const auto& transfer : due)
        transfer->checkDeadline(now);
}

void CurlEngine::retire(QSocketNotifier*& notifier) {
    if (!notifier) return;
    // Possibly inside its own activation: switched off now, deleted by the loop later.
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
    notifier = nullptr;
}

void CurlEngine::watch(curl_socket_t s, int what) {
    if (what == CURL_POLL_REMOVE) {
        // Switched off once curl has returned: the next request of this pass usually takes the
        // same kept-alive connection straight back, and each switch costs the loop a wake-up.
        if (m_sockets.count(s)) m_unwatched.insert(s);
        return;
    }
    m_unwatched.erase(s);
    SocketWatch& w = m_sockets[s];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
        w.read = new CurlSocketNotifier(s, QSocketNotifier::Read, this,
                                        [this, s] { socketAction(s, CURL_CSELECT_IN); });
    }
    if (w.read) w.read->setEnabled(wantRead);
    if (wantWrite && !w.write) {
        w.write = new CurlSocketNotifier(s, QSocketNotifier::Write, this,
                                         [this, s] { socketAction(s, CURL_CSELECT_OUT); });
    }
    if (w.write) w.write->setEnabled(wantWrite);
}

void CurlEngine::socketAction(curl_socket_t s, int events) {
    auto self = shared_from_this();
    int running = 0;
    curl_multi_socket_action(m_multi, s, events, &running);
    syncTimer();
    collectFinished();
    dispatch();
    dropUnwatched();
}

void CurlEngine::dropUnwatched() {
    // Until now no poll has run, so a socket curl has already closed was never watched closed.
    for (curl_socket_t s : m_unwatched) {
        auto it = m_sockets.find(s);
        if (it == m_sockets.end()) continue;
        retire(it->second.read);
        retire(it->second.write);
        m_sockets.erase(it);
    }
    m_unwatched.clear();
}

void CurlEngine::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        const CURLcode code = msg->data.result;
        auto it = m_transfers.find(easy);
        if (it == m_transfers.end()) continue;
        std::shared_ptr<CurlTransfer> transfer = it->second;
        curl_multi_remove_handle(m_multi, easy);
        syncTimer();
        m_transfers.erase(it);
        transfer->m_doneByCurl = true;
        transfer->finished(code);
        markDirty(transfer.get());
    }
}

void CurlEngine::markDirty(CurlTransfer* transfer) {
    if (transfer->m_dirty) return;
    transfer->m_dirty = true;
    m_dirty.push_back(transfer->shared_from_this());
}

void CurlEngine::dispatch() {
    if (m_dispatching) return; // the running pass picks up what is marked meanwhile
    m_dispatching = true;
    while (!m_dirty.empty()) {
        // Two lists taking turns keep their room: no allocation per pass.
        std::vector<std::shared_ptr<CurlTransfer>> batch;
        batch.swap(m_dirtySpare);
        batch.swap(m_dirty);
        for (auto& t : batch)
            t->deliver();
        batch.clear();
        if (m_dirtySpare.capacity() < batch.capacity()) m_dirtySpare.swap(batch);
    }
    m_dispatching = false;
}

void CurlEngine::start(const std::shared_ptr<CurlTransfer>& transfer) {
    auto self = shared_from_this();
    m_transfers[transfer->easy()] = transfer;
    transfer->started();
    const CURLMcode rc = curl_multi_add_handle(m_multi, transfer->easy());
    if (rc != CURLM_OK) {
        syncTimer();
        m_transfers.erase(transfer->easy());
        transfer->finished(CURLE_FAILED_INIT);
        markDirty(transfer.get());
        dispatch();
        return;
    }
    // curl asks to be called at once for a new handle; doing it here, not on the next pass of
    // the loop, sends the request (on a kept connection) within this pass. Whatever it finishes
    // is delivered by the running pass, or by a pass of its own, never from inside this call.
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    syncTimer();
    collectFinished();
    if (!m_dispatching) {
        if (!m_dirty.empty()) postDispatch();
        dropUnwatched();
    }
}

void CurlEngine::postDispatch() {
    if (m_dispatchPosted) return;
    m_dispatchPosted = true;
    std::weak_ptr<CurlEngine> weak = weak_from_this();
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (auto self = weak.lock()) {
                self->m_dispatchPosted = false;
                self->dispatch();
                self->dropUnwatched();
            }
        },
        Qt::QueuedConnection);
}

void CurlEngine::stop(CurlTransfer* transfer) {
    if (!transfer->m_inMulti) return;
    transfer->m_inMulti = false;
    curl_multi_remove_handle(m_multi, transfer->easy());
    syncTimer();
    m_transfers.erase(transfer->easy());
    if (!m_dispatching) dropUnwatched();
}

void CurlEngine::requestResume(const std::shared_ptr<CurlTransfer>& transfer) {
    m_toResume.push_back(transfer);
    if (m_resumePosted) return;
    m_resumePosted = true;
    std::weak_ptr<CurlEngine> weak = weak_from_this();
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (auto self = weak.lock()) self->resumePaused();
        },
        Qt::QueuedConnection);
}

void CurlEngine::resumePaused() {
    m_resumePosted = false;
    std::vector<std::weak_ptr<CurlTransfer>> list;
    list.swap(m_toResume);
    for (auto& w : list)
        if (auto t = w.lock()) t->resume();
    syncTimer();
    collectFinished();
    dispatch();
    dropUnwatched();
}

} // namespace zelv
