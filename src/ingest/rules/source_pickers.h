#pragma once

// Which sources the catalogue screen's and the TV screen's source pickers offer.

#include "models/iptv_source.h"

#include <QList>
#include <QStringList>

namespace zelv {

// Enabled, not a guide, and (for Xtream) with on-demand titles enabled.
bool iptvSourceContributesCatalog(const IptvSource& source);
// Enabled non-guide sources, in order, that contribute a catalogue or are selected.
QList<IptvSource> catalogPickerSources(const QStringList& selectedIds, const QList<IptvSource>& sources);
// Among enabled non-guide sources, some have channels and some have none.
bool tvPickerNeedsLiveFilter(const QList<IptvSource>& sources);
// Enabled non-guide sources, in order; with the filter on, only those with channels or selected.
QList<IptvSource> tvPickerSources(bool filterToLiveSources, const QList<IptvSource>& sources,
                                  const QStringList& selectedIds = {});

} // namespace zelv
