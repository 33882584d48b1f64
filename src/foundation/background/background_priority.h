#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// Rank of a deferred background action; a smaller value runs first.
enum class BackgroundPriority { high, normal, low };

QString toName(BackgroundPriority v);
std::optional<BackgroundPriority> backgroundPriorityFromName(QStringView name);
// "BackgroundPriority.low"
QString toDiagnosticString(BackgroundPriority v);

} // namespace zelv
