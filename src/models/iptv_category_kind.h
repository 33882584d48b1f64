#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv {

// The kind of a category: a live channel group, a film category or a series category.
// Stored by name; the order is the order of the values list.
enum class IptvCategoryKind { live, vod, series };

QString toName(IptvCategoryKind v);
// Exact match of a value name (letter case included); nullopt otherwise.
std::optional<IptvCategoryKind> iptvCategoryKindFromName(QStringView name);
// "IptvCategoryKind.live"
QString toDiagnosticString(IptvCategoryKind v);

} // namespace zelv
