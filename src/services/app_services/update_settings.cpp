/*
 * Keeps one process-wide set of update settings, made from the build's macros on first use unless
 * another set was installed before. There is no lock around it, so installing or restoring must
 * not overlap with reads on other threads.
 */
#include "services/app_services/update_settings.h"

#include "models/update/update_channel.h"

#include <optional>

#ifndef ZELV_UPDATE_MANIFEST_URL
#define ZELV_UPDATE_MANIFEST_URL ""
#endif
#ifndef ZELV_UPDATE_PUBLIC_KEY
#define ZELV_UPDATE_PUBLIC_KEY ""
#endif
#ifndef ZELV_BUILD_NUMBER
#define ZELV_BUILD_NUMBER ""
#endif

namespace zelv {

namespace {

std::optional<UpdateServiceSettings>& installed() {
    static std::optional<UpdateServiceSettings> settings;
    return settings;
}

} // namespace

bool UpdateServiceSettings::devChannel() const {
    return parseUpdateChannel(channel) == UpdateChannel::dev;
}

QString UpdateServiceSettings::runningLabel() const {
    // A blank build number leaves the version name alone, without empty brackets.
    const QString build = buildNumber.trimmed();
    QString label = build.isEmpty() ? versionName : versionName + QStringLiteral(" (") + build + u')';
    if (devChannel()) label += QStringLiteral(" \u00b7 dev");
    return label;
}

UpdateServiceSettings UpdateServiceSettings::buildDefaults() {
    UpdateServiceSettings s;
    s.manifestUrl = QStringLiteral(ZELV_UPDATE_MANIFEST_URL);
    s.publicKey = QStringLiteral(ZELV_UPDATE_PUBLIC_KEY);
    // The channel the logger's header names too.
    s.channel = bakedUpdateChannelName();
    // Has no fallback above, so the build must define it or this does not compile.
    s.versionName = QStringLiteral(ZELV_VERSION);
    s.buildNumber = QStringLiteral(ZELV_BUILD_NUMBER);
    return s;
}

const UpdateServiceSettings& UpdateServiceSettings::current() {
    if (!installed()) installed() = buildDefaults();
    return *installed();
}

void UpdateServiceSettings::install(UpdateServiceSettings settings) {
    installed() = std::move(settings);
}

// Destroys the stored settings, so a reference from current() must not be used after this. The
// next current() builds the defaults again.
void UpdateServiceSettings::restoreDefaults() {
    installed().reset();
}

} // namespace zelv
