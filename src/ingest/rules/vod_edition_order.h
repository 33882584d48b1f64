#pragma once

// Sorting editions best first by VodGrouping::compareVariants, with each edition's rank and
// display title computed once instead of once per comparison.

#include "ingest/rules/vod_grouping.h"

#include <QList>

namespace zelv::vod_edition_order {

QList<MediaItem> sortedBest(const QList<MediaItem>& items, const VodGrouping::VariantPreferences& prefs);

} // namespace zelv::vod_edition_order
