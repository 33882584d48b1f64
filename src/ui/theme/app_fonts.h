#pragma once

#include <QStringList>

namespace zelv {

inline constexpr auto kDisplayFamily = "Space Grotesk";
inline constexpr auto kTextFamily = "Source Sans 3";

// Registers the packaged faces of the two theme families once; later calls return the same
// answer. Scripts they lack fall back to the system's Noto fonts. Returns the families
// registered (empty when the packaged files are missing, which the log reports).
QStringList registerAppFonts();

} // namespace zelv
