/*
 * Combines the environment variables and the stored preference into one layout and pushes it into
 * process-wide overrides. Control runs from resolve() through the pure steps parseEnv(), decide()
 * and detectAuto() to apply(), the step that touches other classes. The recorded preference and
 * mode stay unset until resolve() has run.
 */
#include "foundation/host/layout_mode_resolver.h"

#include "foundation/host/desktop_ui.h"
#include "foundation/host/tv_platform.h"

namespace zelv {

std::optional<QString> zelvUiEnv(const HostEnvironment& host) {
    return host.variable(QStringLiteral("ZELV_UI"));
}

std::optional<QString> steamDeck(const HostEnvironment& host) {
    return host.variable(QStringLiteral("SteamDeck"));
}

std::optional<LayoutModePreference> LayoutModeResolver::parseEnv(const std::optional<QString>& zelvUi) {
    // An empty variable counts as unset, so the stored preference still applies; a word that names
    // no preference has the same effect in decide().
    if (!zelvUi || zelvUi->isEmpty()) return std::nullopt;
    return layoutModePreferenceFromName(zelvUi->toLower());
}

LayoutMode LayoutModeResolver::detectAuto(const std::optional<QString>& steamDeck) {
    // Only the exact text "1" selects the television layout; "true" or " 1" gives desktop.
    return steamDeck && *steamDeck == u"1" ? LayoutMode::tv : LayoutMode::desktop;
}

LayoutModeResolver::Decision LayoutModeResolver::decide(const std::optional<QString>& zelvUi,
                                                        const std::optional<QString>& steamDeck,
                                                        std::optional<LayoutModePreference> stored) {
    const auto forced = parseEnv(zelvUi);
    if (forced && *forced != LayoutModePreference::auto_)
        return {*forced, *forced == LayoutModePreference::tv ? LayoutMode::tv : LayoutMode::desktop};
    // "auto" from the environment ignores the stored choice.
    const LayoutModePreference pref = forced ? *forced : stored.value_or(LayoutModePreference::auto_);
    switch (pref) {
    case LayoutModePreference::desktop:
        return {pref, LayoutMode::desktop};
    case LayoutModePreference::tv:
        return {pref, LayoutMode::tv};
    case LayoutModePreference::auto_:
        break;
    }
    // With "AUTO" in the environment, a stored desktop choice and SteamDeck "1", the result is
    // preference auto_ and mode tv; without SteamDeck the mode is desktop.
    return {pref, detectAuto(steamDeck)};
}

void LayoutModeResolver::apply(LayoutMode mode) {
    if (mode == LayoutMode::tv) {
        DesktopUi::setEnabledOverride(false);
        TvPlatform::setTvShellOverride(true);
    } else {
        // Clears the overrides instead of forcing the opposite: TvPlatform::isTvShell() goes back
        // to the device's own answer, which can still be true on a television.
        DesktopUi::setEnabledOverride(std::nullopt);
        TvPlatform::setTvShellOverride(std::nullopt);
    }
}

LayoutMode LayoutModeResolver::resolve(std::optional<LayoutModePreference> stored,
                                       const HostEnvironment& host) {
    const Decision d = decide(zelvUiEnv(host), steamDeck(host), stored);
    s_preference = d.preference;
    s_mode = d.mode;
    apply(d.mode);
    return d.mode;
}

bool LayoutModeResolver::isEnvForced(const HostEnvironment& host) {
    const auto forced = parseEnv(zelvUiEnv(host));
    return forced && *forced != LayoutModePreference::auto_;
}

void LayoutModeResolver::resetForTesting() {
    s_mode.reset();
    s_preference.reset();
    apply(LayoutMode::desktop);
}

} // namespace zelv
