#pragma once

// The guide's channel names as the live code reads them: one immutable snapshot that the guide
// publishes whole after each load (nothing before), so a family built against one snapshot can
// tell that the names moved on.

#include "ingest/rules/epg_channel_alias_index.h"
#include "models/media_item.h"

#include <QHash>
#include <QString>

#include <optional>

namespace zelv {

struct GuideNames {
    QHash<QString, QString> names{}; // guide channel id -> display name, of every loaded feed
    std::optional<EpgChannelAliasIndex> aliases{};

    // Through the alias index when there is one; else the name of the channel's trimmed guide id
    // when it is not blank.
    std::optional<QString> displayNameFor(const MediaItem& channel) const;
};

} // namespace zelv
