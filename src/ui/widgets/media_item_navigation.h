#pragma once

// Where a media item leads: playing it (a series resumes the episode history names; a channel
// goes through the live watch), opening it (its details, series or player page), a continue-
// watching entry, and an episode's series.

#include "ui/screens/live/live_watch_nav.h"

namespace zelv {

class MediaItemNavigation {
public:
    static QCoro::Task<> playMediaItem(MediaNavContext ctx, MediaItem item);
    static QCoro::Task<> openMediaItem(MediaNavContext ctx, MediaItem item);
    static QCoro::Task<> openContinueWatchingItem(MediaNavContext ctx, MediaItem item);
    // The series of the episode ("/series"), or the episode's own page when none is found.
    static void openSeriesForEpisode(const MediaNavContext& ctx, const MediaItem& episode);
    // The item as the router's extra value.
    static QVariant extraOf(const MediaItem& item);
};

} // namespace zelv
