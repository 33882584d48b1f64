#include "ingest/rules/source_shelf_checks.h"

namespace zelv {

namespace {

constexpr int64_t kRecentRetryMicros = int64_t(86'400) * 1'000'000;

} // namespace

bool sourceShelfLooksEmpty(int64_t itemCount, bool hasLiveRows, bool hasCatalogRows,
                           const std::optional<DateTime>& lastSyncedAt, IptvSourceType type) {
    const bool noItems = itemCount <= 0;
    switch (type) {
    case IptvSourceType::xmltv:
        return !lastSyncedAt.has_value();
    case IptvSourceType::m3u:
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
        return !hasLiveRows && noItems;
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        return !hasLiveRows && !hasCatalogRows && noItems;
    case IptvSourceType::custom:
        return noItems && !hasCatalogRows;
    }
    return false;
}

bool skipRecentEmptyHeavySyncRetry(const std::optional<DateTime>& lastSyncedAt, bool shelfLooksEmpty,
                                   const DateTime& now, IptvSourceType type) {
    if (!shelfLooksEmpty || !lastSyncedAt) return false;
    if (type != IptvSourceType::m3u && type != IptvSourceType::custom) return false;
    return now.micros() - lastSyncedAt->micros() < kRecentRetryMicros;
}

} // namespace zelv
