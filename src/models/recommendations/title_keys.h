#pragma once

// The title rules the recommendation helpers need from the ingest layer above them, handed in by
// the caller (the library passes VodGrouping's own functions).

#include "models/media_item.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelv {

struct TitleKeys {
    // The on-demand family key of an item, none when it has none.
    std::optional<QString> (*groupKey)(const MediaItem& item) = nullptr;
    // The name aliases of an item's family.
    QStringList (*nameGroupAliases)(const MediaItem& item) = nullptr;
    // The matching form of a title (possibly empty).
    QString (*normalizeTitle)(const QString& title) = nullptr;
};

} // namespace zelv
