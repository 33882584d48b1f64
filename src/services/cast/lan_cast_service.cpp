/*
 * Casts a stream to a LAN receiver and mirrors what that receiver reports. A cast runs from
 * castMedia through loadLan, which publishes the URL through the proxy and loads it on the
 * receiver, to setActive, which starts the timer behind poll. Other calls can change the state
 * during a co_await, so code that resumes checks its liveness token before touching members;
 * loadLan and poll also compare m_epoch, which tells an outdated cast. Failed loads and actions
 * land in m_lastError, and notify has the listeners read the state again.
 */
#include "services/cast/lan_cast_service.h"

#include "foundation/async/timer_source.h"
#include "foundation/network/curl_http_client.h"
#include "services/cast/cast_mime.h"

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zelv {

namespace {

// Each call with a null client makes a new CurlHttpClient, so discovery, transport and AirPlay
// share one only when the options carry it.
HttpClientPtr orDirect(HttpClientPtr client) {
    return client ? std::move(client) : std::make_shared<CurlHttpClient>();
}

} // namespace

// Members are initialised in the order the class declares them, so m_options and m_timers must
// stay declared ahead of the parts built from them.
LanCastService::LanCastService(LanCastServiceOptions options)
    : m_options(std::move(options)), m_timers(m_options.timers ? *m_options.timers : TimerSource::system()),
      m_discovery(DlnaDiscoveryOptions{m_options.lanAddress, orDirect(m_options.http), m_options.timers}),
      m_av(orDirect(m_options.http)),
      m_proxy(CastHlsProxyOptions{m_options.lanAddress, orDirect(m_options.upstream), m_options.timers}),
      m_airplay(AirPlayDiscoveryOptions{m_options.lanAddress}), m_airplayClient(orDirect(m_options.http)) {
    m_pollTimer = m_timers.newTimer([this] { m_scope.start(poll()); });
}

// Members are destroyed in reverse order, which would take m_scope away before the timer whose
// callback starts polls in it. The timer is therefore reset here, while the scope object still
// exists.
LanCastService::~LanCastService() {
    m_scope.dispose();
    m_pollTimer.reset();
}

// The owner pointer is only a key: a second listener for the same owner replaces the first.
void LanCastService::setListener(const void* owner, std::function<void()> listener) {
    m_listeners.insert(owner, std::move(listener));
}

void LanCastService::removeListener(const void* owner) {
    m_listeners.remove(owner);
}

void LanCastService::notify() {
    if (m_disposed) return;
    // Walks a copy, because a listener may add or remove entries while it runs. One removed during
    // the round can still be called in it.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners)
        if (listener) listener();
}

void LanCastService::dispose() {
    // Goes up before the stops, so that nothing they set off reaches a listener through notify.
    m_disposed = true;
    m_discoveryRefs = 0;
    m_discovering = false;
    m_discovery.stop();
    m_airplay.stop();
    m_multicast.release();
    m_pollTimer->stop();
    m_proxy.stop();
    m_scope.dispose();
    m_listeners.clear();
}

// Leaves m_lastError, m_preferred, the position and the duration as they are. It neither moves
// m_epoch nor notifies; both callers do that themselves.
void LanCastService::resetSession() {
    m_pollTimer->stop();
    m_connected = false;
    m_activeTarget.reset();
    m_deviceName.reset();
    m_playing = false;
    m_buffering = false;
    m_failedPolls = 0;
}

QCoro::Task<bool> LanCastService::castMedia(CastRequest request, std::optional<CastTarget> target) {
    if (!isHttpCastableUrl(request.url)) {
        m_lastError = kNeedsHttpMessage;
        notify();
        co_return false;
    }
    // An explicit target wins. Without one a running cast keeps its receiver, so a newly preferred
    // device is used only once no cast is connected.
    const std::optional<CastTarget> chosen = target ? target : m_connected ? m_activeTarget : m_preferred;
    // Moves before the target is checked, so even a cast refused just below makes an earlier one
    // still loading drop its result. A URL refused above does not.
    const int epoch = ++m_epoch;
    if (!chosen || chosen->protocol == CastProtocol::chromecast) {
        m_lastError = kGoogleCastOnlyAndroid;
        notify();
        co_return false;
    }
    co_return co_await loadLan(std::move(request), *chosen, epoch);
}

QString LanCastService::failurePrefix(CastProtocol protocol) const {
    return protocol == CastProtocol::airplay ? u"AirPlay failed: "_s : u"DLNA failed: "_s;
}

// A false result with no new m_lastError means that a later cast or stop, or the end of the
// service, overtook this one.
QCoro::Task<bool> LanCastService::loadLan(CastRequest request, CastTarget target, int epoch) {
    const bool airplay = target.protocol == CastProtocol::airplay;
    // Looked up once and held by value, since discovery may drop the entry during the awaits
    // below. At most one of the two is set.
    const std::optional<DlnaRenderer> renderer = airplay ? std::nullopt : m_discovery.renderer(target.id);
    const std::optional<AirPlayDevice> device = airplay ? m_airplay.device(target.id) : std::nullopt;
    if (!renderer && !device) {
        m_lastError = airplay ? kAirPlayGone : kDlnaGone;
        notify();
        co_return false;
    }
    const LivenessToken alive = m_scope.token();
    // A cast of the other protocol ends first.
    if (m_connected && m_activeTarget && m_activeTarget->protocol != target.protocol) {
        co_await stop();
        // stop() moves m_epoch by one itself: a cast that came in with 4 expects 5 here, and any
        // other value means another cast or stop arrived meanwhile. The new value then becomes
        // this cast's own.
        if (!alive || epoch + 1 != m_epoch) co_return false;
        epoch = m_epoch;
    }
    try {
        // The proxy serves this receiver alone: the host that described it, or the AirPlay address.
        const QHostAddress receiver(airplay ? device->host : renderer->controlUrl.host());
        const std::optional<QString> published =
            co_await m_proxy.startFor(request.url, request.fileHint, false, request.live, receiver);
        if (!alive || epoch != m_epoch) co_return false;
        std::optional<QString> lanUrl;
        // A loopback URL would point the receiver at itself, so such a stream needs a published
        // URL that is not loopback. Any other URL is sent as it is when the proxy publishes
        // nothing.
        if (looksLikeLoopbackUrl(request.url)) {
            if (published && !published->isEmpty() && !looksLikeLoopbackUrl(*published)) lanUrl = published;
        } else {
            lanUrl = published && !published->isEmpty() ? *published : request.url;
        }
        // Thrown inside the try, so a missing address gets the same prefix and notification as a
        // load that failed.
        if (!lanUrl) throw std::runtime_error(kNoLanAddress.toStdString());
        CastRequest lan = request;
        // The fallback URL and the technical description came with the original URL and do not go
        // along with the published one. request itself stays unchanged for setActive.
        if (*lanUrl != request.url) {
            lan.url = *lanUrl;
            lan.serverFallbackUrl.reset();
            lan.technicalDescription.clear();
        }
        if (airplay)
            co_await m_airplayClient.load(*device, lan);
        else
            co_await m_av.load(*renderer, lan);
        if (!alive || epoch != m_epoch || m_disposed) co_return false;
    } catch (const std::exception& e) {
        // An overtaken cast fails silently; its error would otherwise show up as the newer cast's.
        if (!alive || epoch != m_epoch) co_return false;
        m_lastError = failurePrefix(target.protocol) + QString::fromStdString(e.what());
        notify();
        co_return false;
    }
    setActive(target, request);
    co_return true;
}

// Playing and buffering start as false because only a poll's answer may raise them. Position and
// duration show the requested values until then, and the first poll goes out at once instead of
// after the 1000 ms interval.
void LanCastService::setActive(const CastTarget& target, const CastRequest& request) {
    m_connected = true;
    m_activeTarget = target;
    m_preferred = target;
    m_deviceName = target.name;
    m_lastError.reset();
    m_playing = false;
    m_buffering = false;
    m_failedPolls = 0;
    m_position = request.start;
    m_duration = request.duration.value_or(std::chrono::milliseconds(0));
    m_pollTimer->start(kPollInterval, true);
    notify();
    // What the receiver does with it comes with the first answer.
    m_scope.start(poll());
}

QCoro::Task<> LanCastService::poll(bool afterAction) {
    // One poll at a time per cast; one of an earlier cast does not hold back this one's. One
    // after an action runs even so: the answer of a poll sent before it is dropped.
    if ((!afterAction && m_polling && m_pollEpoch == m_epoch) || !m_connected || !m_activeTarget) co_return;
    const bool airplay = m_activeTarget->protocol == CastProtocol::airplay;
    const std::optional<DlnaRenderer> renderer =
        airplay ? std::nullopt : m_discovery.renderer(m_activeTarget->id);
    const std::optional<AirPlayDevice> device = airplay ? m_airplay.device(m_activeTarget->id) : std::nullopt;
    if (!renderer && !device) co_return;
    const LivenessToken alive = m_scope.token();
    const int epoch = m_epoch;
    // Taken before the request, to recognise an answer that an action has made stale. A poll
    // leaves with 4, a pause raises the count to 5 before sending and to 6 afterwards: the old
    // answer no longer matches and is dropped, while the poll after the pause starts from 6.
    const int actions = m_actions;
    m_polling = true;
    m_pollEpoch = epoch;
    ++m_pollsOut;
    try {
        bool playing = false, buffering = false;
        std::chrono::milliseconds position{0}, duration{0};
        if (airplay) {
            const AirPlayPlaybackInfo info = co_await m_airplayClient.playbackInfo(*device);
            playing = info.playing;
            // Inferred from three fields: not playing, not ready and still at position 0. A
            // receiver halted at 90 s therefore counts as paused even when it is not ready.
            buffering = !info.playing && !info.readyToPlay && info.position.count() == 0;
            position = info.position;
            duration = info.duration;
        } else {
            const DlnaTransportState state = co_await m_av.transportState(*renderer);
            playing = state.state == u"PLAYING";
            buffering = state.state == u"TRANSITIONING";
            position = state.position;
            duration = state.duration;
        }
        // Must come before any member is touched, since the service may have gone during the
        // await.
        if (!alive) co_return;
        --m_pollsOut;
        // A late answer from epoch 5 must not clear the flag that a poll of epoch 6 has set, or a
        // second poll could start beside that one.
        if (m_pollEpoch == epoch) m_polling = false;
        if (epoch != m_epoch || actions != m_actions) co_return;
        m_failedPolls = 0;
        m_playing = playing;
        m_buffering = buffering;
        m_position = position;
        // Zero is taken as not known yet and leaves the last duration standing.
        if (duration.count() > 0) m_duration = duration;
        notify();
    } catch (const std::exception&) {
        if (!alive) co_return;
        --m_pollsOut;
        if (m_pollEpoch == epoch) m_polling = false;
        // The action count is not compared here: a failed request counts as a failure even when an
        // action came in between.
        if (epoch != m_epoch) co_return;
        // Any accepted answer sets the count back to 0, so only failures in a row add up: the
        // first and second return here, the third ends the cast.
        if (++m_failedPolls < kMaxFailedPolls) co_return;
        // The renderer is gone: the cast is over.
        ++m_epoch;
        // Unlike stop(), this keeps m_preferred, so the next cast without a target tries the same
        // device.
        resetSession();
        m_proxy.stop();
        notify();
    }
}

QCoro::Task<> LanCastService::playOrPause() {
    if (!m_connected || !m_activeTarget) co_return;
    const CastProtocol protocol = m_activeTarget->protocol;
    const std::optional<DlnaRenderer> renderer = m_discovery.renderer(m_activeTarget->id);
    const std::optional<AirPlayDevice> device = m_airplay.device(m_activeTarget->id);
    const LivenessToken alive = m_scope.token();
    // Buffering counts as playing, so a press while the stream is still starting pauses it.
    const bool pausing = m_playing || m_buffering;
    // A poll out now, or sent while the action is, may answer from before it.
    ++m_actions;
    try {
        if (protocol == CastProtocol::airplay && device)
            co_await m_airplayClient.setRate(*device, pausing ? 0 : 1);
        else if (protocol == CastProtocol::dlna && renderer && pausing)
            co_await m_av.pause(*renderer);
        else if (protocol == CastProtocol::dlna && renderer)
            co_await m_av.play(*renderer);
        else
            co_return;
    } catch (const std::exception& e) {
        if (!alive) co_return;
        m_lastError = failurePrefix(protocol) + QString::fromStdString(e.what());
        notify();
        co_return;
    }
    if (!alive) co_return;
    // Without this second step a poll sent during the action would carry the current count and
    // pass as fresh. It has to precede the poll below, which takes its own copy of the count.
    ++m_actions;
    // The state changes when the renderer reports it.
    co_await poll(true);
}

QCoro::Task<> LanCastService::seek(std::chrono::milliseconds position) {
    if (!m_connected || !m_activeTarget) co_return;
    const CastProtocol protocol = m_activeTarget->protocol;
    const std::optional<DlnaRenderer> renderer = m_discovery.renderer(m_activeTarget->id);
    const std::optional<AirPlayDevice> device = m_airplay.device(m_activeTarget->id);
    const LivenessToken alive = m_scope.token();
    // A negative position becomes 0; the upper end is not compared with m_duration.
    const std::chrono::milliseconds to = std::max(position, std::chrono::milliseconds(0));
    ++m_actions;
    try {
        if (protocol == CastProtocol::airplay && device)
            co_await m_airplayClient.scrub(*device, to);
        else if (protocol == CastProtocol::dlna && renderer)
            co_await m_av.seek(*renderer, to);
        else
            co_return;
    } catch (const std::exception& e) {
        if (!alive) co_return;
        m_lastError = failurePrefix(protocol) + QString::fromStdString(e.what());
        notify();
        co_return;
    }
    if (!alive) co_return;
    ++m_actions;
    co_await poll(true);
}

QCoro::Task<> LanCastService::setPlaybackRate(double) {
    co_return;
}

// Keeps the exception to itself, so that stop() goes on to clear the session when the receiver no
// longer answers.
QCoro::Task<> LanCastService::stopDlnaQuietly() {
    if (!m_activeTarget || m_activeTarget->protocol != CastProtocol::dlna) co_return;
    const std::optional<DlnaRenderer> renderer = m_discovery.renderer(m_activeTarget->id);
    if (!renderer) co_return;
    try {
        co_await m_av.stop(*renderer);
    } catch (const std::exception&) {
        // Gone already: nothing left to stop.
    }
}

// stop() awaits this after the DLNA one; the protocol checks let at most one of them send a
// request.
QCoro::Task<> LanCastService::stopAirPlayQuietly() {
    if (!m_activeTarget || m_activeTarget->protocol != CastProtocol::airplay) co_return;
    const std::optional<AirPlayDevice> device = m_airplay.device(m_activeTarget->id);
    if (!device) co_return;
    try {
        co_await m_airplayClient.stop(*device);
    } catch (const std::exception&) {
        // Gone already: nothing left to stop.
    }
}

QCoro::Task<> LanCastService::stop() {
    // Moves before the first await, so a load or poll already out sets no state, whatever it
    // brings back.
    ++m_epoch;
    m_pollTimer->stop();
    const LivenessToken alive = m_scope.token();
    co_await stopDlnaQuietly();
    if (!alive) co_return;
    co_await stopAirPlayQuietly();
    if (!alive) co_return;
    m_proxy.stop();
    // Has to follow the two quiet stops, which read m_activeTarget to find the receiver.
    resetSession();
    // With no preference and no connection left, a cast without a target is refused until one is
    // chosen.
    m_preferred.reset();
    notify();
}

QList<CastTarget> LanCastService::devices() const {
    QList<CastTarget> list;
    for (const DlnaRenderer& r : m_discovery.renderers())
        list.append(CastTarget{r.id, r.name, CastProtocol::dlna});
    for (const AirPlayDevice& d : m_airplay.devices())
        list.append(CastTarget{d.id, d.name, CastProtocol::airplay});
    // Orders by the protocol's enum value, then by name regardless of case. The sort is stable, so
    // devices of one name do not swap places between calls while discovery lists them in the same
    // order.
    std::stable_sort(list.begin(), list.end(), [](const CastTarget& a, const CastTarget& b) {
        if (a.protocol != b.protocol) return int(a.protocol) < int(b.protocol);
        return a.name.toLower() < b.name.toLower();
    });
    return list;
}

void LanCastService::startDiscovery() {
    if (m_disposed) return;
    // Counts the users of discovery: two starts need two stops, and only the first start sets the
    // searches going.
    ++m_discoveryRefs;
    if (m_discovering) return;
    m_discovering = true;
    notify();
    m_multicast.acquire();
    m_discovery.start([this] { notify(); });
    m_airplay.start([this] { notify(); });
    notify();
}

void LanCastService::stopDiscovery() {
    // The floor of 0 keeps a surplus stop from leaving a debt: from 0 the count stays 0, and the
    // next start brings it to 1 as usual.
    m_discoveryRefs = std::clamp(m_discoveryRefs - 1, 0, 1000);
    if (m_discoveryRefs >= 1) return;
    m_discovering = false;
    m_discovery.stop();
    m_airplay.stop();
    m_multicast.release();
    notify();
}

void LanCastService::setPreferredTarget(std::optional<CastTarget> target) {
    m_preferred = std::move(target);
    notify();
}

// Sends nothing itself; it watches the fields that casts, actions and polls set. A text is the
// message to show, and none means playing, buffering, a live cast still connected or a service
// that has gone.
QCoro::Task<std::optional<QString>> LanCastService::waitForPlaybackOrError(bool live) {
    const LivenessToken alive = m_scope.token();
    const int steps = live ? 100 : 60; // 20 s or 12 s in 200 ms steps
    for (int i = 0; i < steps; ++i) {
        if (m_lastError) co_return friendlyCastReceiverError(*m_lastError);
        if (m_playing || m_buffering) co_return std::nullopt;
        co_await m_timers.sleep(std::chrono::milliseconds(200));
        if (!alive) co_return std::nullopt;
    }
    // The loop ends on a sleep, so what changed during the last 200 ms is read once more.
    if (m_lastError) co_return friendlyCastReceiverError(*m_lastError);
    if (m_playing || m_buffering) co_return std::nullopt;
    // A live stream that is still connected after its longer wait is not reported as a failure;
    // other content must be playing or buffering by now.
    if (live && m_connected) co_return std::nullopt;
    co_return kCannotCast;
}

} // namespace zelv
