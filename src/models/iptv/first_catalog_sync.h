#pragma once

// Whether a source still waits for its first catalogue, and whether such a first sync runs:
// the home screen shows a loading notice instead of an empty library while one does.

#include "models/iptv_source.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace zelv {

// The source brings an on-demand catalogue: its on-demand switch is on and its kind has one.
bool sourceExpectsOnDemandCatalog(const IptvSource& source);

// Enabled, not guide-only, and never synced, or expecting an on-demand catalogue that has no
// sync time yet.
bool sourceAwaitsFirstCatalog(const IptvSource& source);

// A marked id has sync activity, or a source that still awaits its first catalogue has.
bool isFirstCatalogSyncRunningFor(const std::function<bool(const QString&)>& hasSyncActivity,
                                  const QSet<QString>& markedIds, const QList<IptvSource>& sources);

} // namespace zelv
