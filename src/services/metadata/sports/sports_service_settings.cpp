/*
 * Holds one settings object for the whole process, built with its defaults on first use; callers
 * get a reference to it, so a later install shows through.
 */
#include "services/metadata/sports/sports_service_settings.h"

namespace zelv {

namespace {

SportsServiceSettings& storage() {
    static SportsServiceSettings settings;
    return settings;
}

} // namespace

const SportsServiceSettings& SportsServiceSettings::current() {
    return storage();
}

void SportsServiceSettings::install(SportsServiceSettings settings) {
    storage() = std::move(settings);
}

void SportsServiceSettings::restoreDefaults() {
    storage() = SportsServiceSettings();
}

} // namespace zelv
