/*
 * Judges one snapshot of the playback, keeping nothing between calls.
 */
#include "ui/screens/player/tv_vod_up_next.h"

namespace zelv {

bool tvVodShouldShowUpNext(const TvVodUpNextFacts& f) {
    if (f.dismissed || !f.isEpisode || !f.hasNextEpisode) return false;
    // Credits suffice even while the duration is still unknown.
    if (f.inCredits) return true;
    if (f.duration <= std::chrono::milliseconds(0)) return false;
    const auto left = f.duration - f.position;
    return left > std::chrono::milliseconds(0) && left <= std::chrono::seconds(25);
}

} // namespace zelv
