/*
 * Changes the transcoding quality of a running media-server item by opening a copy of it again,
 * with the new quality name as its resolution and the place reached as a fraction: 30 s into 120 s
 * becomes 0.25.
 */
#include "library/playback/playback_server_quality.h"

#include "library/playback/playback_provider.h"

namespace zelv {

bool canPickMediaServerQuality(const PlaybackProvider& playback) {
    return playback.item() && PlaybackProvider::isMediaServerPlayback(*playback.item());
}

QCoro::Task<> reopenWithMediaServerQuality(PlaybackProvider& playback, MediaServerStreamQuality quality) {
    if (!canPickMediaServerQuality(playback)) co_return;
    // Copied, as the session's item can change while the reopen is suspended.
    const MediaItem current = *playback.item();
    if (playback.mediaServerStreamQualityOf(current) == quality) co_return;
    MediaItem::CopyWith change;
    change.resolution = toName(quality);
    // The reopen resumes where this one stood.
    if (playback.duration().count() > 0 && playback.position().count() > 0)
        change.progress = double(playback.position().count()) / double(playback.duration().count());
    const bool expanded = playback.expanded();
    co_await playback.open(current.copyWith(change), expanded, true);
}

} // namespace zelv
