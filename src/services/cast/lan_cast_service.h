#pragma once

// The program's cast service: DLNA renderers found by SSDP and driven by AV transport, AirPlay
// receivers found through Avahi and driven over their HTTP port, streams they cannot reach
// republished by the LAN proxy. A cast plays only when the receiver says so: it is polled
// every second, and three failed polls in a row end the cast. A later
// cast supersedes an earlier one still loading, which then sets no state. Google Cast has no
// host here: a cast without a LAN receiver ends with kGoogleCastOnlyAndroid.

#include "foundation/async/task_scope.h"
#include "foundation/network/http_client.h"
#include "foundation/network/lan_address.h"
#include "services/cast/airplay/airplay_client.h"
#include "services/cast/airplay/airplay_discovery.h"
#include "services/cast/cast_hls_proxy.h"
#include "services/cast/cast_service.h"
#include "services/cast/dlna/dlna_avtransport.h"
#include "services/cast/dlna/dlna_discovery.h"
#include "services/cast/lan_multicast.h"

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LoopTimer;
class TimerSource;

struct LanCastServiceOptions {
    // The system's when null.
    TimerSource* timers = nullptr;
    std::function<std::optional<LanAddress>()> lanAddress = currentLanAddress;
    // Direct clients of the HTTP stack: descriptions and actions, and the proxy's upstream.
    HttpClientPtr http;
    HttpClientPtr upstream;
};

class LanCastService final : public CastService {
public:
    static inline const QString kGoogleCastOnlyAndroid =
        QStringLiteral("Google Cast is only available on Android.");
    static inline const QString kDlnaGone = QStringLiteral("That DLNA device is no longer on the network.");
    static inline const QString kAirPlayGone =
        QStringLiteral("That AirPlay device is no longer on the network.");
    // With U+2011 NON-BREAKING HYPHEN.
    static inline const QString kNoLanAddress =
        QStringLiteral("Phone has no Wi\u2011Fi address to share this stream.");
    static inline const QString kCannotCast = QStringLiteral("This content cannot be cast to this device");
    static constexpr std::chrono::milliseconds kPollInterval{1000};
    static constexpr int kMaxFailedPolls = 3;

    explicit LanCastService(LanCastServiceOptions options);
    ~LanCastService() override;

    bool available() const override { return true; }
    void setListener(const void* owner, std::function<void()> listener) override;
    void removeListener(const void* owner) override;
    void dispose() override;

    bool castingActive() const override { return m_connected; }
    bool receiverPlaying() const override { return m_playing; }
    bool receiverBuffering() const override { return m_buffering; }
    std::chrono::milliseconds receiverPosition() const override { return m_position; }
    std::chrono::milliseconds receiverDuration() const override { return m_duration; }
    double receiverRate() const override { return 1.0; }
    std::optional<CastTarget> activeTarget() const override { return m_activeTarget; }
    std::optional<CastTarget> preferredTarget() const override { return m_preferred; }
    std::optional<QString> lastError() const override { return m_lastError; }
    std::optional<QString> deviceName() const override { return m_deviceName; }

    QCoro::Task<bool> castMedia(CastRequest request, std::optional<CastTarget> target) override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> seek(std::chrono::milliseconds position) override;
    // Google Cast only: nothing here.
    QCoro::Task<> setPlaybackRate(double rate) override;
    QCoro::Task<> stop() override;

    QList<CastTarget> devices() const override;
    bool discovering() const override { return m_discovering; }
    void startDiscovery() override;
    void stopDiscovery() override;
    void setPreferredTarget(std::optional<CastTarget> target) override;
    QCoro::Task<std::optional<QString>> waitForPlaybackOrError(bool live) override;

    const CastHlsProxy& proxy() const { return m_proxy; }
    const DlnaDiscovery& dlna() const { return m_discovery; }
    const LanMulticastLock& multicastLock() const { return m_multicast; }
    AirPlayDiscovery& airPlay() { return m_airplay; }
    // Polls of the receiver's state still waiting for their answers.
    int pollsOut() const { return m_pollsOut; }

private:
    QCoro::Task<bool> loadLan(CastRequest request, CastTarget target, int epoch);
    QCoro::Task<> stopDlnaQuietly();
    QCoro::Task<> stopAirPlayQuietly();
    void setActive(const CastTarget& target, const CastRequest& request);
    QString failurePrefix(CastProtocol protocol) const;
    QCoro::Task<> poll(bool afterAction = false);
    void resetSession();
    void notify();

    LanCastServiceOptions m_options;
    TimerSource& m_timers;
    DlnaDiscovery m_discovery;
    LanMulticastLock m_multicast;
    DlnaAvTransport m_av;
    CastHlsProxy m_proxy;
    AirPlayDiscovery m_airplay;
    AirPlayClient m_airplayClient;
    QHash<const void*, std::function<void()>> m_listeners;

    bool m_connected = false;
    std::optional<CastTarget> m_activeTarget;
    std::optional<CastTarget> m_preferred;
    std::optional<QString> m_deviceName;
    std::optional<QString> m_lastError;
    bool m_discovering = false;
    int m_discoveryRefs = 0;
    bool m_disposed = false;
    bool m_playing = false;
    bool m_buffering = false;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    // Moves with every cast and stop: work of an older one sets no state.
    int m_epoch = 0;
    int m_failedPolls = 0;
    bool m_polling = false;
    // Pause, play and seek actions begun and ended, for telling a poll's answer from before one.
    int m_actions = 0;
    int m_pollsOut = 0;
    int m_pollEpoch = 0;
    std::unique_ptr<LoopTimer> m_pollTimer;
    TaskScope m_scope;
};

} // namespace zelv
