/*
 * Holds one settings object for the whole process, built on first use and overwritten in place, so
 * a reference taken from current() shows the values of later installs.
 */
#include "services/trackers/simkl/simkl_service_settings.h"

#include "models/service_client_defaults.h"

namespace zelv {

namespace {

SimklServiceSettings& storage() {
    static SimklServiceSettings settings;
    return settings;
}

} // namespace

QString SimklServiceSettings::defaultBuiltInClientId() {
    return buildSimklClientId();
}

const SimklServiceSettings& SimklServiceSettings::current() {
    return storage();
}

void SimklServiceSettings::install(SimklServiceSettings settings) {
    // The id is read here because the next line moves settings away.
    installBuiltInSimklClientId(settings.builtInClientId);
    storage() = std::move(settings);
}

void SimklServiceSettings::restoreDefaults() {
    install(SimklServiceSettings());
}

} // namespace zelv
