#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// The layout in force for this run.
enum class LayoutMode { desktop, tv };

// The user's (or the environment's) choice of layout; stored by name inside the display
// settings. `auto_` is stored as "auto" (the name is a C++ keyword).
enum class LayoutModePreference { auto_, desktop, tv };

QString toName(LayoutMode v);
QString toName(LayoutModePreference v);
// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<LayoutMode> layoutModeFromName(QStringView name);
std::optional<LayoutModePreference> layoutModePreferenceFromName(QStringView name);
// "LayoutMode.tv", "LayoutModePreference.auto"
QString toDiagnosticString(LayoutMode v);
QString toDiagnosticString(LayoutModePreference v);

} // namespace zelv
