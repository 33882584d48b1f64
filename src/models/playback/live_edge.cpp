/*
 * Turns a duration, a position and wall-clock times into decisions about live playback. The
 * hlsNativeDvr functions measure back from the end of the window, taking that end as now.
 */
#include "models/playback/live_edge.h"

#include <QUrl>

namespace zelv {

using std::chrono::milliseconds;

namespace {

constexpr milliseconds kKnown{1};

// Whole milliseconds, cut toward zero; negative when `later` is in fact the earlier.
milliseconds between(const DateTime& later, const DateTime& earlier) {
    return milliseconds((later.micros() - earlier.micros()) / 1000);
}

} // namespace

bool looksLikeHlsPlaylistUrl(const QString& url) {
    const QString lower = url.toLower();
    const QUrl parsed(lower);
    // The extension is tested on the path alone, the playlist marks on the whole address:
    // "/a.ts?x=b.m3u8" is refused.
    const QString path = parsed.isValid() && !parsed.path().isEmpty() ? parsed.path() : lower;
    for (const char* ext : {".ts", ".m2ts", ".mts"})
        if (path.endsWith(QLatin1String(ext))) return false;
    return lower.contains(u".m3u8") || lower.contains(u"m3u8?") || lower.contains(u"/m3u8");
}

bool hlsNativeDvrEnabled(const QString& url, milliseconds duration) {
    return looksLikeHlsPlaylistUrl(url) && duration >= kNativeDvrMinWindow;
}

bool hlsNativeDvrAtLiveEdge(milliseconds duration, milliseconds position) {
    return duration < kKnown || duration - position <= kLiveEdgeMargin;
}

milliseconds hlsNativeDvrDelay(milliseconds duration, milliseconds position) {
    return std::max(duration - position, milliseconds::zero());
}

// With a duration of 600000 ms, a target 90 s back gives 510000, one 700 s back is held at the
// window's start, and one 3 s back gives none.
std::optional<milliseconds> hlsNativeDvrSeekPosition(const DateTime& now, const DateTime& target,
                                                     milliseconds duration) {
    const milliseconds behind = between(now, target);
    if (duration < kKnown || behind <= kLiveEdgeMargin) return std::nullopt;
    if (behind >= duration) return milliseconds::zero();
    return duration - behind;
}

bool hlsNativeDvrContains(const DateTime& now, const DateTime& target, milliseconds duration) {
    // A target after now counts as inside, whatever its distance.
    return duration >= kNativeDvrMinWindow && (target.isAfter(now) || between(now, target) <= duration);
}

std::optional<milliseconds> liveEdgeSeekTarget(milliseconds duration) {
    if (duration < kKnown || duration <= kLiveEdgeMargin) return std::nullopt;
    return duration - kLiveEdgeMargin;
}

double holdBoostRestoreRate(bool atLiveEdge, double rate) {
    return atLiveEdge && rate > 1.01 ? 1.0 : rate;
}

} // namespace zelv
