/*
 * Keeps one settings value for the whole process; replacing it assigns in place, so references
 * already taken from current() see the new addresses.
 */
#include "services/trackers/serializd/serializd_service_settings.h"

namespace zelv {

namespace {

// Built on first use, whatever the static initialisation order.
SerializdServiceSettings& storage() {
    static SerializdServiceSettings settings;
    return settings;
}

} // namespace

const SerializdServiceSettings& SerializdServiceSettings::current() {
    return storage();
}

void SerializdServiceSettings::install(SerializdServiceSettings settings) {
    storage() = std::move(settings);
}

void SerializdServiceSettings::restoreDefaults() {
    storage() = SerializdServiceSettings();
}

} // namespace zelv
