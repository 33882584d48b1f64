/*
 * Derives the first-sync state afresh from each source's switches, type and two sync times,
 * keeping none of its own; activity comes from the caller's callback.
 */
#include "models/iptv/first_catalog_sync.h"

namespace zelv {

bool sourceExpectsOnDemandCatalog(const IptvSource& source) {
    if (!source.vodEnabled()) return false;
    switch (source.type()) {
    case IptvSourceType::xtream:
    case IptvSourceType::stalker:
    case IptvSourceType::custom:
    case IptvSourceType::jellyfin:
    case IptvSourceType::emby:
    case IptvSourceType::plex:
        return true;
    // With its on-demand switch on, such a source still waits on lastSyncedAt alone.
    case IptvSourceType::m3u:
    case IptvSourceType::xmltv:
        return false;
    }
    return false;
}

bool sourceAwaitsFirstCatalog(const IptvSource& source) {
    if (!source.enabled() || source.type() == IptvSourceType::xmltv) return false;
    if (!source.lastSyncedAt().has_value()) return true;
    // A source synced once, but without an on-demand sync time, still waits if it expects that
    // catalogue.
    return sourceExpectsOnDemandCatalog(source) && !source.lastVodSyncedAt().has_value();
}

bool isFirstCatalogSyncRunningFor(const std::function<bool(const QString&)>& hasSyncActivity,
                                  const QSet<QString>& markedIds, const QList<IptvSource>& sources) {
    // Marked ids count even when absent from sources or already synced.
    for (const QString& id : markedIds)
        if (hasSyncActivity(id)) return true;
    for (const IptvSource& source : sources)
        if (sourceAwaitsFirstCatalog(source) && hasSyncActivity(source.id())) return true;
    return false;
}

} // namespace zelv
