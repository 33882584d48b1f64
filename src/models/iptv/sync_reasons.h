#pragma once

// The reasons a source's sync carries. Every caller of syncSource passes one of these; the
// sync, the guide reload and the yields branch only on them.

#include "models/iptv_source_type.h"

#include <QString>
#include <QStringView>

namespace zelv {

// A user's sync action (a source card, the agent trigger, a start-up catch-up the user asked for).
inline const QString kSyncReasonManual = QStringLiteral("manual");
// Catalogue revalidation of a stale source.
inline const QString kSyncReasonSwr = QStringLiteral("swr");
inline const QString kSyncReasonDeepLinkResync = QStringLiteral("deep-link-resync");
inline const QString kSyncReasonRebuildCatalog = QStringLiteral("rebuild-catalog");
inline const QString kSyncReasonIdleSourceSync = QStringLiteral("idle-source-sync");
inline const QString kSyncReasonBootstrap = QStringLiteral("bootstrap");
inline const QString kSyncReasonAddM3u = QStringLiteral("add-m3u");
inline const QString kSyncReasonAddXtream = QStringLiteral("add-xtream");
inline const QString kSyncReasonAddStalker = QStringLiteral("add-stalker");
inline const QString kSyncReasonAddCustom = QStringLiteral("add-custom");
inline const QString kSyncReasonAddXmltv = QStringLiteral("add-xmltv");
inline const QString kSyncReasonAddMediaServer = QStringLiteral("add-media-server");
inline const QString kSyncReasonImport = QStringLiteral("import");
inline const QString kSyncReasonAddDeferred = QStringLiteral("add-deferred");
// A source whose first sync never ended (the program was closed or killed during it), synced
// again first thing at the next start.
inline const QString kSyncReasonResumeFirstSync = QStringLiteral("resume-first-sync");
// The default: an edit's sync, the demo catalogue.
inline const QString kSyncReasonUnspecified = QStringLiteral("unspecified");

// The idle-job scheduler's prefixes in front of a reason.
inline const QString kSyncReasonDeferPrefix = QStringLiteral("defer:");
inline const QString kSyncReasonCoalescePrefix = QStringLiteral("coalesce:");
inline const QString kSyncReasonWavePrefix = QStringLiteral("wave:");

// The guide reload triggers a sync gives.
inline const QString kGuideTriggerSoftSyncPrefix = QStringLiteral("soft-sync:");
inline const QString kGuideTriggerManualSyncPrefix = QStringLiteral("manual-sync:");
inline const QString kGuideTriggerSoftSyncXmltv = QStringLiteral("soft-sync:xmltv");

// The reason without the scheduler's prefixes (removed repeatedly, case-sensitive); an empty
// root is "unspecified".
QString syncReasonRoot(QStringView reason);
// A sync that gives up when the user leaves the window: its root is "idle-source-sync",
// "bootstrap" or "swr".
bool isOpportunisticSyncReason(QStringView reason);
// The trigger of the guide reload after a sync of a source of this kind: "soft-sync:xmltv" for
// every guide source, "manual-sync:<kind>" for "manual", else "soft-sync:<kind>".
QString guideReloadTriggerForSync(IptvSourceType type, QStringView reason);

} // namespace zelv
