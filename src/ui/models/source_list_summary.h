#pragma once

// The one-line summary under a source's name: its kind, then its sync status or what it holds.

#include "models/iptv_source.h"
#include "models/iptv_source_type.h"

#include <QString>

#include <optional>

namespace zelv {

class AppLocalizations;

QString sourceTypeLabel(const AppLocalizations& l10n, IptvSourceType type);
// What the source holds ("10 live · 5 VOD", "1200 channels · VOD off"); none when there is nothing to say.
std::optional<QString> sourceContentCounts(const AppLocalizations& l10n, const IptvSource& source);
// failure: the text of the source's last failed sync; a source with nothing in it shows it in
// place of "Not synced yet" (a first sync that failed is not a sync).
QString sourceListSubtitle(const AppLocalizations& l10n, const IptvSource& source, bool syncing,
                           const std::optional<QString>& status,
                           const std::optional<QString>& failure = std::nullopt);

} // namespace zelv
