/*
 * Works out the wait before an automatic sync from the last sync time and the urgency of the
 * change.
 */
#include "models/sync/auto_sync_delay.h"

namespace zelv {

namespace {
constexpr Duration kUrgentDelay = std::chrono::seconds(8);
constexpr Duration kMinimumDelay = std::chrono::seconds(45);
constexpr Duration kSyncSpacing = std::chrono::seconds(300);
} // namespace

Duration localDirtyAutoSyncDelay(const std::optional<DateTime>& lastSyncAt, const DateTime& now,
                                 bool urgent) {
    if (urgent) return kUrgentDelay;
    if (!lastSyncAt) return kMinimumDelay;
    // Last sync 100 s ago: 300 - 100 leaves 200 s. Last sync 280 s ago: 20 s are left, raised to
    // 45 s.
    const Duration left = Duration(lastSyncAt->micros() - now.micros()) + kSyncSpacing;
    return left > kMinimumDelay ? left : kMinimumDelay;
}

} // namespace zelv
