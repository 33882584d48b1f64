#pragma once

// Whether the merged guide needs reloading after a playlist or portal source was synced: a
// source sync does not reparse guide feeds that are already loaded, but a feed it newly wants
// is always loaded.

#include <QSet>
#include <QString>
#include <QStringList>

namespace zelv {

// "soft-sync:<type>" or "manual-sync:<type>" of any type but xmltv.
bool isPlaylistCatalogSyncReason(QStringView reason);

// True only after a playlist catalogue sync, with guide programmes applied, when every wanted
// feed URL (compared as exact texts) is loaded already; never for no wanted URLs.
bool shouldSkipWarmXmltvReloadAfterPlaylistSync(const QSet<QString>& warmFeedUrls, bool programsApplied,
                                                QStringView reason, const QStringList& wantedFeedUrls);

} // namespace zelv
