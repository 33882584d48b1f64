/*
 * Answers feature questions from the host's kind, plus one flag set at run time for Drive sync.
 */
#include "foundation/host/app_capabilities.h"

#include "foundation/host/desktop_ui.h"
#include "foundation/host/zelv_host.h"

#include <atomic>

namespace zelv {

bool AppCapabilities::torrents() {
    return !ZelvHost::isSmartTvOs();
}

bool AppCapabilities::lanCast() {
    return !ZelvHost::isSmartTvOs();
}

// No host of this build answers the Google Cast channel, in any layout.
bool AppCapabilities::chromecast() {
    return false;
}

bool AppCapabilities::castToDevice() {
    return chromecast() || !ZelvHost::isSmartTvOs();
}

namespace {
// Starts false, so Drive sync is off until the setter has run. Atomic, so setter and readers may
// be on different threads.
std::atomic<bool> g_driveClientConfigured{false};
} // namespace

void AppCapabilities::setGoogleDriveClientConfigured(bool configured) {
    g_driveClientConfigured = configured;
}

bool AppCapabilities::googleDriveSync() {
    if (!g_driveClientConfigured) return false;
    if (ZelvHost::isAndroid()) return true;
    // Only an override of false turns sync off here; an unset one counts as true.
    return DesktopUi::enabledOverride().value_or(true);
}

} // namespace zelv
