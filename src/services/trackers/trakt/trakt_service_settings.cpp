#include "services/trackers/trakt/trakt_service_settings.h"

namespace zelv {

namespace {

TraktServiceSettings& storage() {
    static TraktServiceSettings settings;
    return settings;
}

} // namespace

const TraktServiceSettings& TraktServiceSettings::current() {
    return storage();
}

void TraktServiceSettings::install(TraktServiceSettings settings) {
    storage() = std::move(settings);
}

void TraktServiceSettings::restoreDefaults() {
    storage() = TraktServiceSettings();
}

} // namespace zelv
