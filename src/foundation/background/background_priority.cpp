/*
 * Turns a priority into its name, back again, and into a prefixed form for diagnostics, all from
 * one table.
 */
#include "foundation/background/background_priority.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
// Listed in the enumerators' order: high, normal, low.
constexpr const char16_t* kPriorityNames[] = {u"high", u"normal", u"low"};
} // namespace

QString toName(BackgroundPriority v) {
    return enumName(std::span(kPriorityNames), v);
}

std::optional<BackgroundPriority> backgroundPriorityFromName(QStringView name) {
    return enumFromName<BackgroundPriority>(std::span(kPriorityNames), name);
}

QString toDiagnosticString(BackgroundPriority v) {
    return QStringLiteral("BackgroundPriority.") + toName(v);
}

} // namespace zelv
