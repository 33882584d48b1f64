#pragma once

// The state objects and services the application state builds or uses besides the library,
// each behind an interface: the program takes the real or null ones, tests give fakes. Members
// left empty take the program's (the stored parental lock, else the null ones).

#include "app/dialogs/dialog_presenter.h"
#include "app/services/desktop_tray_service.h"
#include "app/services/windows_protocol.h"
#include "foundation/network/lan_address.h"
#include "library/playback/playback_provider.h"
#include "library/sports/sports_provider.h"
#include "services/app_services/caption_style_provider.h"
#include "services/app_services/discord_presence_service.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/app_services/update_provider.h"
#include "services/deep_links/deep_link_parsers.h"
#include "services/pairing/device_pair_client.h"

#include <functional>
#include <memory>
#include <optional>

namespace zelv {

class LibraryProvider;

struct AppServices {
    std::function<std::unique_ptr<ParentalLockProvider>(QString profileId)> createParental{};
    // onChange schedules a profile sync.
    // `library` gives the active profile's library (none while there is none).
    std::function<std::unique_ptr<SportsProvider>(QString profileId, std::function<void()> onChange,
                                                  std::function<LibraryProvider*()> library)>
        createSports{};
    std::function<std::unique_ptr<MultiViewProvider>()> createMultiView{};
    std::function<std::unique_ptr<CaptionStyleProvider>(QString profileId, std::function<void()> onChange)>
        createCaptions{};
    std::function<std::unique_ptr<UpdateProvider>()> createUpdates{};
    // Process-wide services; the caller keeps them alive. Null: the state makes its own.
    DesktopTrayService* tray = nullptr;
    DiscordPresenceService* discord = nullptr;
    WindowsProtocol* windowsProtocol = nullptr;
    // Null: the QML presenter of the root window.
    DialogPresenter* presenter = nullptr;
    // Null: the real link readers, and the pairing client pages.
    DeepLinkParsers* parsers = nullptr;
    DevicePairClient* pairClient = nullptr;
    // Where the pairing servers listen; none: the system's LAN address.
    std::function<std::optional<LanAddress>()> pairingLanAddress{};

    // Fills every empty factory with the program's one.
    void fillDefaultFactories();
};

} // namespace zelv
