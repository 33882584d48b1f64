#pragma once

#include <optional>

namespace zelv {

// Whether the desktop interface (window, side rail, pointer affordances) is in force. False
// only in the television layout; fixed at start-up by the layout resolver.
class DesktopUi {
public:
    static bool enabled() { return s_enabledOverride.value_or(true); }
    static std::optional<bool> enabledOverride() { return s_enabledOverride; }
    static void setEnabledOverride(std::optional<bool> value) { s_enabledOverride = value; }

private:
    static inline std::optional<bool> s_enabledOverride;
};

} // namespace zelv
