#pragma once

// How details records meet catalogue items: whether an item's origin is enriched at all, and
// the copy of a details record onto an item.

#include "models/media_details.h"
#include "models/media_item.h"
#include "models/media_kind.h"

namespace zelv {

class MetadataMatch {
public:
    // Never local files; media-server items only with the setting on; everything else always.
    static bool shouldEnrich(MediaOrigin origin, bool enrichMediaServers);
    // The item with the details' id as its details id and the details' ids, texts, art, genres,
    // rating and year where they have them; the subtitle becomes "<year> · <two genres>".
    static MediaItem mergeOntoItem(const MediaItem& item, const MediaDetails& details);
};

} // namespace zelv
