#include "models/iptv/sync_reasons.h"

namespace zelv {

QString syncReasonRoot(QStringView reason) {
    const QString* prefixes[] = {&kSyncReasonDeferPrefix, &kSyncReasonWavePrefix, &kSyncReasonCoalescePrefix};
    bool stripped = true;
    while (stripped) {
        stripped = false;
        for (const QString* p : prefixes) {
            if (reason.startsWith(*p)) {
                reason = reason.mid(p->size());
                stripped = true;
            }
        }
    }
    return reason.isEmpty() ? kSyncReasonUnspecified : reason.toString();
}

bool isOpportunisticSyncReason(QStringView reason) {
    const QString root = syncReasonRoot(reason);
    return root == kSyncReasonIdleSourceSync || root == kSyncReasonBootstrap || root == kSyncReasonSwr;
}

QString guideReloadTriggerForSync(IptvSourceType type, QStringView reason) {
    if (type == IptvSourceType::xmltv) return kGuideTriggerSoftSyncXmltv;
    const QString& prefix =
        reason == kSyncReasonManual ? kGuideTriggerManualSyncPrefix : kGuideTriggerSoftSyncPrefix;
    return prefix + toName(type);
}

} // namespace zelv
