/*
 * Tests how a playback position, the known runtimes and the player's state lead to one verdict: is
 * the video over, and for which reason. A table of named cases goes through decideVodEnd, and both
 * halves of the verdict are compared. The rows fix the order of the rules as well as their limits,
 * since a state such as buffering must win over an end of file that is reported at the same time.
 * A second test covers knownVodRuntime, which reduces two runtimes to one.
 */
#include "models/playback/vod_end.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelv {
namespace {

using namespace std::chrono_literals;

struct EndCase {
    const char* name;
    // Designated initialisers must follow the order in which the struct declares its fields, and a
    // field left out keeps its default, so a row names just what matters to it.
    VodEndInputs in;
    bool finished;
    // Different rules can give the same verdict, so the reason shows which one answered. It is
    // compared letter for letter, and a renamed reason fails here.
    const char* reason;
};

constexpr Duration min60 = 60min;

// Limits for an hour: 57min is 95 percent and still "progress", 58:59 leaves 61 s and gives
// "remaining", and 59:58.5 leaves exactly 1.5 s, which already ends it. An end of file finishes at
// 59min but not at 30min. For an incomplete torrent the longer runtime counts: 39:59 of 50min is
// about 80 percent, so the video is not over, although the catalogue's 40min is nearly reached.
TEST(VodEnd, DecisionTable) {
    const std::vector<EndCase> cases = {
        // An ordinary stream of an hour.
        {"95 percent", {.engineDuration = min60, .position = 57min}, false, "progress"},
        {"61 s left", {.engineDuration = min60, .position = 58min + 59s}, false, "remaining"},
        {"1.4 s left", {.engineDuration = min60, .position = 59min + 58600ms}, true, "end"},
        {"exactly 1.5 s left", {.engineDuration = min60, .position = 59min + 58500ms}, true, "end"},
        {"eof at 59 min", {.engineDuration = min60, .eofReached = true, .position = 59min}, true, "eof"},
        {"eof at half way",
         {.engineDuration = min60, .eofReached = true, .position = 30min},
         false,
         "progress"},
        // The first rules win over everything after them.
        {"buffering",
         {.buffering = true, .engineDuration = min60, .eofReached = true, .position = 60min},
         false,
         "buffering"},
        {"torrent downloading",
         {.engineDuration = min60, .eofReached = true, .position = 60min, .torrentDownloading = true},
         false,
         "torrent-buffering"},
        {"eof at 1.9 s",
         {.engineDuration = min60, .eofReached = true, .position = 1900ms},
         false,
         "too-early"},
        // No engine duration: the catalogue runtime measures, else the end of file decides.
        {"no engine duration, eof", {.eofReached = true, .position = 10s}, true, "eof"},
        {"no engine duration, catalogue, near end",
         {.catalogRuntime = 30min, .position = 30min - 1s},
         true,
         "end"},
        {"no engine duration, catalogue, early",
         {.catalogRuntime = 30min, .position = 10min},
         false,
         "progress"},
        {"no runtime at all", {.position = 10s}, true, "eof"},
        // Incomplete torrents: the demuxer's duration is what has arrived so far.
        {"short demuxer",
         {.catalogRuntime = 40min,
          .engineDuration = 20min,
          .eofReached = true,
          .position = 20min,
          .torrentIncomplete = true},
         false,
         "short-demuxer"},
        {"torrent behind the catalogue",
         {.catalogRuntime = 40min,
          .engineDuration = 39min,
          .eofReached = true,
          .position = 39min,
          .torrentIncomplete = true},
         false,
         "torrent-incomplete"},
        {"torrent without catalogue runtime",
         {.engineDuration = 20min, .eofReached = true, .position = 20min, .torrentIncomplete = true},
         false,
         "torrent-incomplete"},
        {"torrent played to the catalogue runtime",
         {.catalogRuntime = 40min,
          .engineDuration = 40min,
          .eofReached = true,
          .position = 40min - 2s,
          .torrentIncomplete = true},
         true,
         "eof"},
        {"torrent measured on the longer runtime",
         {.catalogRuntime = 40min,
          .engineDuration = 50min,
          .position = 40min - 1s,
          .torrentIncomplete = true},
         false,
         "progress"},
        {"torrent with a catalogue under 20 s",
         {.catalogRuntime = 19s, .engineDuration = 10s, .position = 10s, .torrentIncomplete = true},
         false,
         "progress"},
        {"torrent with a catalogue under 20 s at its end",
         {.catalogRuntime = 19s, .engineDuration = 10s, .position = 19s, .torrentIncomplete = true},
         true,
         "end"},
        // Once the torrent is complete the ordinary rules apply.
        {"complete torrent, engine short of the catalogue",
         {.catalogRuntime = 40min, .engineDuration = 20min, .eofReached = true, .position = 20min},
         true,
         "eof"},
    };
    for (const EndCase& c : cases) {
        const VodEndDecision got = decideVodEnd(c.in);
        EXPECT_EQ(got.finished, c.finished) << c.name;
        EXPECT_EQ(got.reason, QString::fromLatin1(c.reason)) << c.name;
    }
}

// The two arguments mark an unknown runtime differently: the first with zero, the second with an
// empty optional. If neither is known the result is zero, so a caller must check for that before
// measuring a position against it.
TEST(VodEnd, KnownRuntimeIsTheLongerOne) {
    EXPECT_EQ(knownVodRuntime(10min, 12min), Duration(12min));
    // With the values swapped the answer stays the same: neither argument has priority over the
    // other.
    EXPECT_EQ(knownVodRuntime(12min, 10min), Duration(12min));
    EXPECT_EQ(knownVodRuntime(10min, std::nullopt), Duration(10min));
    EXPECT_EQ(knownVodRuntime(Duration::zero(), 5min), Duration(5min));
    EXPECT_EQ(knownVodRuntime(Duration::zero(), std::nullopt), Duration::zero());
    // Under a millisecond counts as nothing.
    EXPECT_EQ(knownVodRuntime(Duration(500), Duration(200)), Duration::zero());
}

} // namespace
} // namespace zelv
