#include "models/iptv/epg_reload_policy.h"

#include "models/iptv/sync_reasons.h"

namespace zelv {

bool isPlaylistCatalogSyncReason(QStringView reason) {
    if (reason == kGuideTriggerSoftSyncXmltv || reason == QString(kGuideTriggerManualSyncPrefix + u"xmltv"))
        return false;
    return reason.startsWith(kGuideTriggerSoftSyncPrefix) || reason.startsWith(kGuideTriggerManualSyncPrefix);
}

bool shouldSkipWarmXmltvReloadAfterPlaylistSync(const QSet<QString>& warmFeedUrls, bool programsApplied,
                                                QStringView reason, const QStringList& wantedFeedUrls) {
    if (!isPlaylistCatalogSyncReason(reason) || wantedFeedUrls.isEmpty() || !programsApplied) return false;
    // A wanted URL that is not loaded yet (a feed the sync just added) must be loaded.
    for (const QString& url : wantedFeedUrls)
        if (!warmFeedUrls.contains(url)) return false;
    return true;
}

} // namespace zelv
