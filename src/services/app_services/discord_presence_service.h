#pragma once

// The Discord presence, until the app services subsystem provides it: the null one publishes
// nothing.

#include <QCoro/QCoroTask>

namespace zelv {

class LocaleController;
class PlaybackProvider;

class DiscordPresenceService {
public:
    virtual ~DiscordPresenceService() = default;
    // Follows the locale so that presence texts are re-localised.
    virtual void bindLocale(LocaleController* locale) = 0;
    virtual QCoro::Task<> start() = 0;
    // Remembers the playback state and, once started, publishes it.
    virtual void sync(PlaybackProvider* playback) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class NullDiscordPresenceService final : public DiscordPresenceService {
public:
    void bindLocale(LocaleController*) override {}
    QCoro::Task<> start() override { co_return; }
    void sync(PlaybackProvider*) override {}
    QCoro::Task<> dispose() override { co_return; }
};

} // namespace zelv
