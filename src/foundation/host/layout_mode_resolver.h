#pragma once

// Decides once, at start-up, which layout is in force: the environment's "ZELV_UI" first, then
// the stored choice, then automatic detection ("SteamDeck"). The result is process-wide.

#include "foundation/host/host_environment.h"
#include "models/platform/layout_mode.h"

#include <optional>

namespace zelv {

// The value of "ZELV_UI" / "SteamDeck", or nullopt when unset.
std::optional<QString> zelvUiEnv(const HostEnvironment& host = HostEnvironment::current());
std::optional<QString> steamDeck(const HostEnvironment& host = HostEnvironment::current());

class LayoutModeResolver {
public:
    struct Decision {
        LayoutModePreference preference = LayoutModePreference::auto_;
        LayoutMode mode = LayoutMode::desktop;
    };

    // Decides from the environment and the stored preference, records the result and applies
    // it to DesktopUi and TvPlatform.
    static LayoutMode resolve(std::optional<LayoutModePreference> stored,
                              const HostEnvironment& host = HostEnvironment::current());

    // "ZELV_UI" asks for tv or desktop; the settings screen then shows the choice as forced.
    static bool isEnvForced(const HostEnvironment& host = HostEnvironment::current());

    static std::optional<LayoutMode> mode() { return s_mode; }
    static std::optional<LayoutModePreference> preference() { return s_preference; }

    // The steps of resolve, free of process state.
    // "tv", "desktop" or "auto" after lower-casing (not trimmed); anything else nullopt.
    static std::optional<LayoutModePreference> parseEnv(const std::optional<QString>& zelvUi);
    static LayoutMode detectAuto(const std::optional<QString>& steamDeck);
    static Decision decide(const std::optional<QString>& zelvUi, const std::optional<QString>& steamDeck,
                           std::optional<LayoutModePreference> stored);
    static void apply(LayoutMode mode);

    static void resetForTesting();

private:
    static inline std::optional<LayoutMode> s_mode;
    static inline std::optional<LayoutModePreference> s_preference;
};

} // namespace zelv
