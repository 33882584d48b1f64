#pragma once

// The process-wide Discord presence: two device-wide switches (presence on, title hidden), kept
// in the device preferences, and the publishing of what plays. A build without a Discord
// application id keeps the unavailable service, which keeps the switches and publishes nothing.

#include "services/app_services/discord_presence_mapper.h"
#include "services/service_availability.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zelv {

class ChangeNotifier;
class LocaleController;
class PlaybackProvider;

class DiscordPresenceService : public ServiceAvailability {
public:
    static inline const QString kEnabledKey = QStringLiteral("discord_rich_presence_enabled");
    static inline const QString kHideTitleKey = QStringLiteral("discord_rich_presence_hide_title");

    // Follows the locale so that presence texts are re-localised.
    virtual void bindLocale(LocaleController* locale) = 0;
    // The interface language and its changes, as the service layer can read them.
    virtual void bindLanguage(ChangeNotifier*, std::function<QString()>) {}
    // What plays now, read at each update (sync says when it changed).
    virtual void followPlayback(std::function<DiscordPlaybackFacts()>) {}
    virtual QCoro::Task<> start() = 0;
    // Remembers the playback state and, once started, publishes it.
    virtual void sync(PlaybackProvider* playback) = 0;
    virtual QCoro::Task<> dispose() = 0;

    // The stored switches (presence on by default, the title shown by default).
    bool enabled() const;
    bool hideTitle() const;
    // Sets, stores, then connects, updates or clears the presence.
    QCoro::Task<> setEnabled(bool on);
    QCoro::Task<> setHideTitle(bool on);

    static DiscordPresenceService& instance();
    // None restores the unavailable service.
    static void setInstance(std::shared_ptr<DiscordPresenceService> service);

protected:
    // After a switch changed: publish, update or clear.
    virtual void presenceSwitchesChanged() {}
};

class UnavailableDiscordPresenceService final : public DiscordPresenceService {
public:
    bool available() const override { return false; }
    void bindLocale(LocaleController*) override {}
    QCoro::Task<> start() override { co_return; }
    void sync(PlaybackProvider*) override {}
    QCoro::Task<> dispose() override { co_return; }
};

} // namespace zelv
