#pragma once

namespace zelv {

// Features the host offers; read after the layout has been decided.
class AppCapabilities {
public:
    // Every host except Tizen and webOS.
    static bool torrents();
    static bool lanCast();
    // Not on Tizen or webOS; elsewhere only outside the desktop interface.
    static bool chromecast();
    static bool castToDevice();
    // Only while the build's Google OAuth client is configured; then Android hosts, elsewhere
    // the desktop override when set, else true.
    static bool googleDriveSync();
    // Set by profile sync's service settings when they are installed.
    static void setGoogleDriveClientConfigured(bool configured);
};

} // namespace zelv
