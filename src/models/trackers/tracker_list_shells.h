#pragma once

// The entries of the tracking services' lists that no local item matched: items without a play
// address, recognised by their list tag or id prefix. Plain functions, usable as callbacks.

#include "models/media_item.h"

namespace zelv {

bool isSimklWatchingShell(const MediaItem& item);
bool isSimklPlanShell(const MediaItem& item);
bool isBetaseriesWatchingShell(const MediaItem& item);
bool isBetaseriesPlanShell(const MediaItem& item);
bool isSerializdWatchingShell(const MediaItem& item);
bool isSerializdWatchlistShell(const MediaItem& item);
bool isLetterboxdWatchlistShell(const MediaItem& item);
bool isTrackerListShell(const MediaItem& item);
// The tracker a shell comes from, as its source label: "SIMKL", "Trakt", "Plex", "Letterboxd",
// "Serializd" or "BetaSeries"; "Watchlist" when neither its tags nor its id say.
QString trackerShellSourceLabel(const MediaItem& item);

} // namespace zelv
