#pragma once

// Whether a source shows nothing yet, and whether an automatic retry of its heavy sync is
// worth it; the idle source sync picks its candidates with these.

#include "base/date_time.h"
#include "models/iptv_source_type.h"

#include <cstdint>
#include <optional>

namespace zelv {

// itemCount: the source's items in the in-memory catalogue; hasLiveRows / hasCatalogRows:
// whether the live-channel and catalogue databases hold rows of it.
bool sourceShelfLooksEmpty(int64_t itemCount, bool hasLiveRows, bool hasCatalogRows,
                           const std::optional<DateTime>& lastSyncedAt, IptvSourceType type);

// An empty M3U or custom source synced less than 24 hours ago (or "in the future") is not
// retried automatically: its provider most likely has nothing to give.
bool skipRecentEmptyHeavySyncRetry(const std::optional<DateTime>& lastSyncedAt, bool shelfLooksEmpty,
                                   const DateTime& now, IptvSourceType type);

} // namespace zelv
