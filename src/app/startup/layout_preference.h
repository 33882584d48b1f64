#pragma once

// The layout choice is fixed before any screen or profile exists. The settings screen keeps it
// as "layoutMode" in the display settings of the profile that was active; the start-up reads it
// from the stored text without loading the record.

#include "models/platform/layout_mode.h"

#include <QString>

#include <optional>

namespace zelv {

class PreferenceStore;

// The first "layoutMode": "<word>" in the text: auto, desktop or tv; none otherwise.
std::optional<LayoutModePreference> layoutPreferenceFromDisplayText(const QString& text);
// From the display settings of the stored active profile ("default" when none is stored).
std::optional<LayoutModePreference> loadLayoutModePreference(const PreferenceStore& prefs);

} // namespace zelv
