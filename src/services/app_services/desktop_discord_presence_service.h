#pragma once

// Discord presence on the desktop: follows the playback state and the interface language and
// publishes what plays through the Discord client's local socket. Throttled pushes are at
// least 4 s apart, a playing item is looked at again every 15 s, and a lost or missing Discord
// is retried after 5, 10, 20, 40, 80 and then every 120 s, all on one timer source. Without an
// application id the service never connects.

#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/host/desktop_ui.h"
#include "services/app_services/discord_ipc_client.h"
#include "services/app_services/discord_presence_mapper.h"
#include "services/app_services/discord_presence_service.h"

#include <QMetaObject>

#include <chrono>
#include <functional>
#include <memory>

namespace zelv {

class ChangeNotifier;

class DesktopDiscordPresenceService final : public DiscordPresenceService {
public:
    explicit DesktopDiscordPresenceService(DiscordServiceSettings settings,
                                           TimerSource& timers = TimerSource::system());
    ~DesktopDiscordPresenceService() override;

    bool available() const override { return !m_settings.applicationId.isEmpty(); }
    void bindLocale(LocaleController*) override {}
    void bindLanguage(ChangeNotifier* notifier, std::function<QString()> languageCode) override;
    // With a source of facts the playback counts as bound (no item: browsing).
    void followPlayback(std::function<DiscordPlaybackFacts()> facts) override {
        m_facts = std::move(facts);
        m_playbackBound = bool(m_facts);
    }
    QCoro::Task<> start() override;
    void sync(PlaybackProvider* playback) override;
    QCoro::Task<> dispose() override;

    // For tests: what was last shown, and the delay of the pending reconnect.
    const std::optional<DiscordPresenceSnapshot>& lastSnapshot() const { return m_last; }
    std::optional<std::chrono::milliseconds> reconnectDelay() const { return m_reconnectDelay; }
    bool connected() const { return m_rpc && m_rpc->isConnected(); }

protected:
    void presenceSwitchesChanged() override;

private:
    DiscordPresenceSnapshot snapshot() const;
    void refreshCopy(bool force);
    void requestPush(const DiscordPresenceSnapshot& s);
    QCoro::Task<> push(DiscordPresenceSnapshot s, bool force);
    QCoro::Task<> ensureConnected();
    void scheduleReconnect();
    void armHeartbeat();
    void trackSession();
    int64_t nowSeconds() const;
    // Only the desktop interface publishes (the television layout never connects).
    bool supported() const { return available() && DesktopUi::enabled(); }
    bool active() const { return m_started && !m_disposed && enabled() && supported(); }

    DiscordServiceSettings m_settings;
    TimerSource& m_timers;
    std::unique_ptr<DiscordIpcClient> m_rpc;
    bool m_started = false;
    bool m_disposed = false;
    bool m_connecting = false;
    int m_reconnectAttempts = 0;
    std::optional<std::chrono::milliseconds> m_reconnectDelay;
    std::unique_ptr<LoopTimer> m_reconnectTimer, m_heartbeatTimer, m_pendingTimer;
    // A timer replaced from inside its own call lives on until the next replacement.
    std::unique_ptr<LoopTimer> m_retiredTimer;
    std::optional<int64_t> m_lastPushAtMs;
    std::optional<DiscordPresenceSnapshot> m_pending, m_last;
    bool m_playbackBound = false;
    std::function<DiscordPlaybackFacts()> m_facts;
    QMetaObject::Connection m_languageConnection;
    std::optional<QString> m_trackedItemId;
    std::optional<int64_t> m_sessionStartedAt;
    std::function<QString()> m_languageCode;
    DiscordPresenceCopy m_copy;
    QString m_copyLanguage;
    TaskScope m_scope;
};

} // namespace zelv
