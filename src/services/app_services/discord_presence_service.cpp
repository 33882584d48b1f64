/*
 * Holds the process's one presence service in a function-local slot and backs its two switches
 * with the preference store. Reads ask the current store at once, without waiting; writes wait for
 * the store, save the flag and only then call the presenceSwitchesChanged hook.
 */
#include "services/app_services/discord_presence_service.h"

#include "storage/stores/preference_store.h"

namespace zelv {

namespace {

std::shared_ptr<DiscordPresenceService>& slot() {
    static std::shared_ptr<DiscordPresenceService> service =
        std::make_shared<UnavailableDiscordPresenceService>();
    return service;
}

bool storedFlag(const QString& key, bool fallback) {
    const std::shared_ptr<PreferenceStore> prefs = PreferenceStore::currentInstance();
    // With no current store, or no value under the key, the fallback answers.
    return prefs ? prefs->getBool(key).value_or(fallback) : fallback;
}

// Takes the key by value, since the coroutine may be suspended before it uses it.
QCoro::Task<> storeFlag(QString key, bool on) {
    const std::shared_ptr<PreferenceStore> prefs = co_await PreferenceStore::instance();
    co_await prefs->setBool(std::move(key), on);
}

} // namespace

bool DiscordPresenceService::enabled() const {
    return storedFlag(kEnabledKey, true);
}

bool DiscordPresenceService::hideTitle() const {
    return storedFlag(kHideTitleKey, false);
}

QCoro::Task<> DiscordPresenceService::setEnabled(bool on) {
    co_await storeFlag(kEnabledKey, on);
    presenceSwitchesChanged();
}

QCoro::Task<> DiscordPresenceService::setHideTitle(bool on) {
    co_await storeFlag(kHideTitleKey, on);
    presenceSwitchesChanged();
}

DiscordPresenceService& DiscordPresenceService::instance() {
    return *slot();
}

// A reference from instance() must not be kept across this call: the slot lets go of the old
// service here.
void DiscordPresenceService::setInstance(std::shared_ptr<DiscordPresenceService> service) {
    slot() = service ? std::move(service) : std::make_shared<UnavailableDiscordPresenceService>();
}

} // namespace zelv
