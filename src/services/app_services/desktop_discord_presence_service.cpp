/*
 * Turns the playback facts and the interface language into snapshots and sends them to the local
 * Discord client. sync and the heartbeat go through requestPush, which drops near-equal snapshots
 * and spaces out the rest; forced pushes skip that spacing. push connects on demand through
 * ensureConnected, and a failure leads to scheduleReconnect, whose timer connects again and
 * re-sends the current state. m_last holds the snapshot last sent with success, and start must
 * have run before anything is sent, because active() checks for it.
 */
#include "services/app_services/desktop_discord_presence_service.h"

#include "foundation/async/change_notifier.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/network_errors.h"

#include <algorithm>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("discord");
constexpr std::chrono::milliseconds kPushSpacing{4000};
constexpr std::chrono::milliseconds kHeartbeat{15000};

} // namespace

DesktopDiscordPresenceService::DesktopDiscordPresenceService(DiscordServiceSettings settings,
                                                             TimerSource& timers)
    : m_settings(std::move(settings)), m_timers(timers),
      m_copy(DiscordPresenceCopy::forLanguageCode(QStringLiteral("en"))) {}

DesktopDiscordPresenceService::~DesktopDiscordPresenceService() {
    m_scope.dispose();
    // The connection's context object is the notifier, so it would outlive this service and call a
    // lambda holding a dead pointer.
    QObject::disconnect(m_languageConnection);
}

int64_t DesktopDiscordPresenceService::nowSeconds() const {
    return m_timers.clock().nowUtc().seconds();
}

// Binding again replaces the earlier notifier. The closing refresh is unforced: it loads the copy
// for the current language but pushes nothing, unlike a later change signal.
void DesktopDiscordPresenceService::bindLanguage(ChangeNotifier* notifier,
                                                 std::function<QString()> languageCode) {
    QObject::disconnect(m_languageConnection);
    m_languageCode = std::move(languageCode);
    if (notifier)
        m_languageConnection =
            QObject::connect(notifier, &ChangeNotifier::changed, notifier, [this] { refreshCopy(true); });
    refreshCopy(false);
}

void DesktopDiscordPresenceService::refreshCopy(bool force) {
    const QString code = m_languageCode ? m_languageCode() : QStringLiteral("en");
    if (!force && code == m_copyLanguage) return;
    m_copyLanguage = code;
    m_copy = DiscordPresenceCopy::forLanguageCode(code);
    // A new language is shown at once.
    if (force && active()) m_scope.start(push(snapshot(), true));
}

DiscordPresenceSnapshot DesktopDiscordPresenceService::snapshot() const {
    if (!m_playbackBound || !m_facts) return discord_presence::browsing(m_copy);
    DiscordPlaybackFacts facts = m_facts();
    // The source's own clock and session start are overwritten, so both come from this service's
    // timer source and trackSession.
    facts.now = nowSeconds();
    facts.sessionStartedAt = m_sessionStartedAt;
    return discord_presence::fromPlayback(m_copy, facts, hideTitle(), m_settings.artworkHosts);
}

// The session start moves only when the item id changes: pausing and resuming one item keeps its
// start time, another item restarts it, and no item clears it.
void DesktopDiscordPresenceService::trackSession() {
    const std::optional<MediaItem> item = m_facts ? m_facts().item : std::nullopt;
    const std::optional<QString> id = item ? std::optional<QString>(item->id()) : std::nullopt;
    if (id == m_trackedItemId) return;
    m_trackedItemId = id;
    m_sessionStartedAt = id ? std::optional<int64_t>(nowSeconds()) : std::nullopt;
}

QCoro::Task<> DesktopDiscordPresenceService::start() {
    if (m_started || m_disposed) co_return;
    // Set before the checks below, so that a service started while switched off can still connect
    // later from presenceSwitchesChanged.
    m_started = true;
    if (!supported()) co_return;
    refreshCopy(false);
    if (!enabled()) co_return;
    co_await ensureConnected();
    if (m_disposed) co_return;
    if (!m_playbackBound)
        co_await push(discord_presence::browsing(m_copy), true);
    else
        sync(nullptr);
}

void DesktopDiscordPresenceService::sync(PlaybackProvider*) {
    if (!active()) return;
    // Must come before snapshot(), which reads the session start set here.
    trackSession();
    requestPush(snapshot());
    armHeartbeat();
}

void DesktopDiscordPresenceService::requestPush(const DiscordPresenceSnapshot& s) {
    if (s.matchesWithinTolerance(m_last)) return;
    const int64_t nowMs = m_timers.clock().monotonicMicros() / 1000;
    // Before the first successful push the full spacing counts as elapsed, so that one goes out at
    // once.
    const std::chrono::milliseconds elapsed =
        m_lastPushAtMs ? std::chrono::milliseconds(nowMs - *m_lastPushAtMs) : kPushSpacing;
    // With the last push at 10000 ms, a request at 11500 ms has 1500 ms elapsed and waits 2500 ms
    // more. Further requests in that window keep the running timer instead of pushing it back, so
    // steady changes can't delay the send forever.
    if (elapsed < kPushSpacing) {
        m_pending = s;
        if (!m_pendingTimer || !m_pendingTimer->isActive()) {
            m_pendingTimer = m_timers.newTimer([this] {
                m_retiredTimer = std::move(m_pendingTimer);
                // The stored snapshot only marks that something waits; what gets sent is read
                // afresh, so a change undone during the wait sends nothing.
                if (!std::exchange(m_pending, std::nullopt) || !active()) return;
                const DiscordPresenceSnapshot fresh = snapshot();
                if (!fresh.matchesWithinTolerance(m_last)) m_scope.start(push(fresh, false));
            });
            m_pendingTimer->start(kPushSpacing - elapsed, false);
        }
        return;
    }
    m_pending.reset();
    m_pendingTimer.reset();
    m_scope.start(push(s, false));
}

QCoro::Task<> DesktopDiscordPresenceService::push(DiscordPresenceSnapshot s, bool force) {
    if (!active()) co_return;
    if (!force && m_last && s == *m_last) co_return;
    if (!connected()) co_await ensureConnected();
    if (!connected() || !active()) co_return;
    try {
        const int64_t sentAtMs = m_timers.clock().monotonicMicros() / 1000;
        co_await m_rpc->setActivity(discord_presence::activityJson(s, m_settings));
        // Recorded only after the call succeeds. The spacing therefore runs from the end of a
        // push, not from its start.
        m_last = s;
        m_lastPushAtMs = m_timers.clock().monotonicMicros() / 1000;
        const int64_t tookMs = *m_lastPushAtMs - sentAtMs;
        ZelvLog::slow(
            kTag, QStringLiteral("setPresence in ") + QString::number(tookMs) + QStringLiteral("ms"), tookMs);
    } catch (const DiscordConnectionError&) {
        // Forgetting the last snapshot keeps the equality check from swallowing the same content
        // after the reconnect.
        m_last.reset();
        scheduleReconnect();
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, QStringLiteral("setPresence failed"), QString::fromUtf8(e.what()));
        m_last.reset();
        scheduleReconnect();
    }
}

QCoro::Task<> DesktopDiscordPresenceService::ensureConnected() {
    // A second caller arriving during the handshake returns at once, still unconnected, which is
    // why push checks connected() again after awaiting this.
    if (!active() || connected() || m_connecting) co_return;
    m_connecting = true;
    try {
        auto rpc = std::make_unique<DiscordIpcClient>(m_settings.applicationId);
        co_await rpc->initialize();
        // dispose() may have run during the handshake and found no client to close, so the new one
        // is closed here.
        if (m_disposed) {
            rpc->dispose();
        } else {
            QObject::connect(rpc.get(), &DiscordIpcClient::disconnected, rpc.get(), [this] {
                m_last.reset();
                scheduleReconnect();
            });
            m_rpc = std::move(rpc);
            m_reconnectAttempts = 0;
            m_reconnectDelay.reset();
            ZelvLog::i(kTag, QStringLiteral("Rich Presence connected"));
        }
    } catch (const DiscordNotRunningError&) {
        scheduleReconnect();
    } catch (const std::exception& e) {
        ZelvLog::w(kTag, QStringLiteral("Rich Presence connect failed"), QString::fromUtf8(e.what()));
        scheduleReconnect();
    }
    m_connecting = false;
}

void DesktopDiscordPresenceService::scheduleReconnect() {
    if (m_disposed || !enabled() || !supported()) return;
    // Five earlier attempts give 5000 * 32 = 160000 ms, cut to 120000; the clamp also keeps the
    // shift from overflowing.
    const int n = std::clamp(m_reconnectAttempts, 0, 5);
    const auto delay =
        std::min(std::chrono::milliseconds(5000 * (1 << n)), std::chrono::milliseconds(120000));
    ++m_reconnectAttempts;
    m_reconnectDelay = delay;
    m_retiredTimer = std::move(m_reconnectTimer);
    m_reconnectTimer = m_timers.newTimer([this] {
        m_reconnectDelay.reset();
        if (m_disposed || !enabled()) return;
        // The service is passed as a parameter because the lambda object dies before the coroutine
        // ends; a capture would dangle after the first suspension, while parameters live in the
        // coroutine frame.
        m_scope.start([](DesktopDiscordPresenceService* self) -> QCoro::Task<> {
            co_await self->ensureConnected();
            // A failed attempt has scheduled the next one; pushing now would count twice.
            if (self->m_disposed || !self->connected()) co_return;
            if (self->m_playbackBound)
                self->sync(nullptr);
            else
                co_await self->push(discord_presence::browsing(self->m_copy), true);
        }(this));
    });
    m_reconnectTimer->start(delay, false);
}

void DesktopDiscordPresenceService::armHeartbeat() {
    const bool playing = m_playbackBound && m_facts && m_facts().item && m_facts().playing;
    if (!playing) {
        m_heartbeatTimer.reset();
        return;
    }
    // A running heartbeat is left alone, since restarting it on each sync would keep postponing
    // its tick.
    if (m_heartbeatTimer && m_heartbeatTimer->isActive()) return;
    m_heartbeatTimer = m_timers.newTimer([this] {
        if (!active()) return;
        if (m_facts && m_facts().item && m_facts().playing)
            requestPush(snapshot());
        else
            m_heartbeatTimer->stop();
    });
    m_heartbeatTimer->start(kHeartbeat, true);
}

void DesktopDiscordPresenceService::presenceSwitchesChanged() {
    if (!m_started || m_disposed || !supported()) return;
    if (enabled()) {
        m_scope.start([](DesktopDiscordPresenceService* self) -> QCoro::Task<> {
            co_await self->ensureConnected();
            if (self->m_disposed) co_return;
            co_await self->push(self->snapshot(), true);
        }(this));
        return;
    }
    // Switching off stops the timers and clears the shown activity but keeps the connection, so
    // switching on again can push without a new handshake.
    m_reconnectTimer.reset();
    m_reconnectAttempts = 0;
    m_reconnectDelay.reset();
    m_heartbeatTimer.reset();
    m_pendingTimer.reset();
    m_pending.reset();
    m_last.reset();
    if (connected())
        m_scope.start([](DiscordIpcClient* rpc) -> QCoro::Task<> {
            try {
                co_await rpc->clearActivity();
            } catch (...) {
            }
        }(m_rpc.get()));
}

QCoro::Task<> DesktopDiscordPresenceService::dispose() {
    if (m_disposed) co_return;
    // Set before the first await, so that pushes and connects resuming meanwhile see it and stop.
    m_disposed = true;
    QObject::disconnect(m_languageConnection);
    // Both read the application state, which goes away after this.
    m_facts = {};
    m_languageCode = {};
    m_reconnectTimer.reset();
    m_heartbeatTimer.reset();
    m_pendingTimer.reset();
    m_last.reset();
    if (connected()) {
        try {
            co_await m_rpc->clearActivity();
        } catch (...) {
        }
    }
    if (m_rpc) m_rpc->dispose();
    m_rpc.reset();
}

} // namespace zelv
