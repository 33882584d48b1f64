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
    // Android hosts; elsewhere the desktop override when set, else true.
    static bool googleDriveSync();
};

} // namespace zelv
