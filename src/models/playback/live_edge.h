#pragma once

// Where a live stream's edge lies and how far behind it the playhead is. A live HLS playlist
// with a long sliding window can be sought inside (the engine's duration is the span cached
// since joining); these rules decide when that counts and map wall-clock times into it. Pure.

#include "base/date_time.h"

#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

// How close to the end counts as live, and the shortest window worth seeking in.
inline constexpr std::chrono::milliseconds kLiveEdgeMargin{3000};
inline constexpr std::chrono::milliseconds kNativeDvrMinWindow{60000};
// A target less than this before now joins live.
inline constexpr std::chrono::milliseconds kJoinLiveWithin{2000};
// What the catch-up archive lets the playhead rewind.
inline constexpr std::chrono::hours kCatchupRewindWindow{24};
// A scrub at this fraction or more means live.
inline constexpr double kScrubLiveFraction = 0.985;

// A ".ts", ".m2ts" or ".mts" path is never a playlist; otherwise ".m3u8", "m3u8?" or "/m3u8"
// anywhere in the address (lower-cased) makes one.
bool looksLikeHlsPlaylistUrl(const QString& url);
bool hlsNativeDvrEnabled(const QString& url, std::chrono::milliseconds duration);
// An unknown (under 1 ms) duration counts as at the edge.
bool hlsNativeDvrAtLiveEdge(std::chrono::milliseconds duration, std::chrono::milliseconds position);
std::chrono::milliseconds hlsNativeDvrDelay(std::chrono::milliseconds duration,
                                            std::chrono::milliseconds position);
// The engine position showing `target`; none means live (or an unknown duration).
std::optional<std::chrono::milliseconds> hlsNativeDvrSeekPosition(const DateTime& now, const DateTime& target,
                                                                  std::chrono::milliseconds duration);
bool hlsNativeDvrContains(const DateTime& now, const DateTime& target, std::chrono::milliseconds duration);
// Three seconds before the end; none for an unknown or too short duration.
std::optional<std::chrono::milliseconds> liveEdgeSeekTarget(std::chrono::milliseconds duration);
// The rate to come back to at the edge: real time once a boost would run ahead of it.
double holdBoostRestoreRate(bool atLiveEdge, double rate);

} // namespace zelv
