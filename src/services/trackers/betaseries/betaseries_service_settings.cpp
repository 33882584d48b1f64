/*
 * Keeps one process-wide set of BetaSeries addresses, which install replaces whole and
 * restoreDefaults resets; a reference from current sees later changes, so copy what must stay
 * fixed.
 */
#include "services/trackers/betaseries/betaseries_service_settings.h"

namespace zelv {

namespace {

BetaseriesServiceSettings& storage() {
    static BetaseriesServiceSettings settings;
    return settings;
}

} // namespace

const BetaseriesServiceSettings& BetaseriesServiceSettings::current() {
    return storage();
}

void BetaseriesServiceSettings::install(BetaseriesServiceSettings settings) {
    storage() = std::move(settings);
}

void BetaseriesServiceSettings::restoreDefaults() {
    storage() = BetaseriesServiceSettings();
}

} // namespace zelv
