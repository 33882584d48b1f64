#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// Where a title stands for the user on one tracking service. Stored by name.
enum class TrackerStatusKind { watching, completed, watchlist, planToWatch, hold, dropped };

QString toName(TrackerStatusKind v);
// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<TrackerStatusKind> trackerStatusKindFromName(QStringView name);
// "TrackerStatusKind.completed"
QString toDiagnosticString(TrackerStatusKind v);
// completed, hold and dropped close a title: it leaves Continue Watching and wins ties.
bool isClosingStatus(TrackerStatusKind v);

} // namespace zelv
