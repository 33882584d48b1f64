#pragma once

// Where a media item leads: playing it (a series resumes the episode history names; a channel
// goes through the live watch), opening it (its details, series or player page), a continue-
// watching entry, and an episode's series.

#include "ui/screens/live/live_watch_nav.h"

#include <functional>
#include <optional>

namespace zelv {

class MediaItemNavigation {
public:
    static QCoro::Task<> playMediaItem(MediaNavContext ctx, MediaItem item);
    static QCoro::Task<> openMediaItem(MediaNavContext ctx, MediaItem item);
    static QCoro::Task<> openContinueWatchingItem(MediaNavContext ctx, MediaItem item);
    // The series of the episode ("/series"), or the episode's own page when none is found.
    static void openSeriesForEpisode(const MediaNavContext& ctx, const MediaItem& episode);
    // The local item a tracker shelf's shell stands for: the quick match first, then, while
    // `resolving` says so (the "Resolving…" dialog), the full-text and catalogue search. None
    // after the "No local stream yet" snack bar, or when the view went away; any other item as
    // it is.
    static QCoro::Task<std::optional<MediaItem>> resolveTrackerShell(MediaNavContext ctx, MediaItem item,
                                                                     std::function<void(bool)> resolving);
    // The item as the router's extra value.
    static QVariant extraOf(const MediaItem& item);
};

} // namespace zelv
