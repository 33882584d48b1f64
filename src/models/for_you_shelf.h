#pragma once

// One row of channels or titles picked for the user. The screens show the title and subtitle
// through the message catalogue by the row's id; the stored texts are the English ones.

#include "models/media_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelv {

struct ForYouShelf {
    QString id{};
    QString title{};
    std::optional<QString> subtitle{};
    QList<MediaItem> items{};
};

} // namespace zelv
