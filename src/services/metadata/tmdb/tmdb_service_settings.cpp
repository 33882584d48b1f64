/*
 * Keeps one process-wide set of TMDB addresses; install and restoreDefaults overwrite it in place,
 * so references from current() see the change.
 */
#include "services/metadata/tmdb/tmdb_service_settings.h"

namespace zelv {

namespace {

TmdbServiceSettings& storage() {
    static TmdbServiceSettings settings;
    return settings;
}

} // namespace

const TmdbServiceSettings& TmdbServiceSettings::current() {
    return storage();
}

void TmdbServiceSettings::install(TmdbServiceSettings settings) {
    storage() = std::move(settings);
}

void TmdbServiceSettings::restoreDefaults() {
    storage() = TmdbServiceSettings();
}

} // namespace zelv
