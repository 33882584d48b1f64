/*
 * Holds the one process-wide settings object, made from the build's values at the first current(),
 * and passes on whether Drive sync has a client at each change of it.
 */
#include "services/profile_sync/profile_sync_service_settings.h"

#include "foundation/host/app_capabilities.h"

#include <optional>

#ifndef ZELV_GOOGLE_CLIENT_ID
#define ZELV_GOOGLE_CLIENT_ID ""
#endif
#ifndef ZELV_GOOGLE_CLIENT_SECRET
#define ZELV_GOOGLE_CLIENT_SECRET ""
#endif

namespace zelv {

namespace {

std::optional<ProfileSyncServiceSettings>& installed() {
    static std::optional<ProfileSyncServiceSettings> settings;
    return settings;
}

} // namespace

ProfileSyncServiceSettings ProfileSyncServiceSettings::buildDefaults() {
    ProfileSyncServiceSettings s;
    s.googleClientId = QStringLiteral(ZELV_GOOGLE_CLIENT_ID).trimmed();
    s.googleClientSecret = QStringLiteral(ZELV_GOOGLE_CLIENT_SECRET).trimmed();
    return s;
}

const ProfileSyncServiceSettings& ProfileSyncServiceSettings::current() {
    if (!installed()) install(buildDefaults());
    return *installed();
}

void ProfileSyncServiceSettings::install(ProfileSyncServiceSettings settings) {
    // Asked before the move below, which may leave the parameter's strings empty.
    AppCapabilities::setGoogleDriveClientConfigured(settings.googleDriveConfigured());
    installed() = std::move(settings);
}

void ProfileSyncServiceSettings::restoreDefaults() {
    // Nothing is stored here: the next current() builds the defaults again. References from an
    // earlier current() end with the reset.
    installed().reset();
    AppCapabilities::setGoogleDriveClientConfigured(buildDefaults().googleDriveConfigured());
}

} // namespace zelv
