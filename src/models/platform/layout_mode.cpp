/*
 * Converts the layout in force and the layout preference to and from text, each through its own
 * name table.
 */
#include "models/platform/layout_mode.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
constexpr const char16_t* kModeNames[] = {u"desktop", u"tv"};
// The leading "auto" shifts the other names: `desktop` is 0 in LayoutMode but 1 in
// LayoutModePreference. Convert between the two enums case by case, not by casting the number.
constexpr const char16_t* kPreferenceNames[] = {u"auto", u"desktop", u"tv"};
} // namespace

QString toName(LayoutMode v) {
    return enumName(std::span(kModeNames), v);
}
QString toName(LayoutModePreference v) {
    return enumName(std::span(kPreferenceNames), v);
}
std::optional<LayoutMode> layoutModeFromName(QStringView name) {
    return enumFromName<LayoutMode>(std::span(kModeNames), name);
}
std::optional<LayoutModePreference> layoutModePreferenceFromName(QStringView name) {
    return enumFromName<LayoutModePreference>(std::span(kPreferenceNames), name);
}
QString toDiagnosticString(LayoutMode v) {
    return QStringLiteral("LayoutMode.") + toName(v);
}
QString toDiagnosticString(LayoutModePreference v) {
    return QStringLiteral("LayoutModePreference.") + toName(v);
}

} // namespace zelv
