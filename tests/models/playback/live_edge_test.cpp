#include "models/playback/live_edge.h"
#include "models/playback/timeshift_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

TEST(LiveEdge, HlsDetection) {
    const std::vector<std::pair<QString, bool>> cases = {
        {u"http://h/live/index.m3u8"_s, true},
        {u"http://h/LIVE/INDEX.M3U8?token=1"_s, true},
        {u"http://h/play?format=m3u8?x"_s, true},
        {u"http://h/stream/m3u8"_s, true},
        // A transport stream is never a playlist, whatever its query says.
        {u"http://h/live/1.ts?next=a.m3u8?"_s, false},
        {u"http://h/live/1.m2ts"_s, false},
        {u"http://h/live/1.mts"_s, false},
        {u"http://h/live/1.mp4"_s, false},
        {u"not a url .m3u8"_s, true},
    };
    for (const auto& [url, hls] : cases)
        EXPECT_EQ(looksLikeHlsPlaylistUrl(url), hls) << url.toStdString();
}

TEST(LiveEdge, NativeDvrWindowAndEdge) {
    const QString hls = u"http://h/a.m3u8"_s;
    EXPECT_FALSE(hlsNativeDvrEnabled(hls, 59s));
    EXPECT_TRUE(hlsNativeDvrEnabled(hls, 60s));
    EXPECT_FALSE(hlsNativeDvrEnabled(u"http://h/a.ts"_s, 600s));

    EXPECT_TRUE(hlsNativeDvrAtLiveEdge(0ms, 0ms));
    EXPECT_TRUE(hlsNativeDvrAtLiveEdge(90s, 87s));
    EXPECT_FALSE(hlsNativeDvrAtLiveEdge(90s, 86999ms));
    EXPECT_EQ(hlsNativeDvrDelay(90s, 30s), 60s);
    EXPECT_EQ(hlsNativeDvrDelay(90s, 95s), 0ms);

    EXPECT_EQ(liveEdgeSeekTarget(0ms), std::nullopt);
    EXPECT_EQ(liveEdgeSeekTarget(3s), std::nullopt);
    EXPECT_EQ(liveEdgeSeekTarget(6s), milliseconds(3s));

    EXPECT_EQ(holdBoostRestoreRate(true, 1.5), 1.0);
    EXPECT_EQ(holdBoostRestoreRate(true, 1.01), 1.01);
    EXPECT_EQ(holdBoostRestoreRate(false, 2.0), 2.0);
}

TEST(LiveEdge, NativeDvrSeekPositions) {
    const DateTime now = DateTime::utc(2024, 5, 1, 20);
    const auto back = [&](milliseconds ms) { return now.addMillis(-ms.count()); };
    struct Case {
        const char* name;
        DateTime target;
        milliseconds duration;
        std::optional<milliseconds> position;
    };
    const std::vector<Case> cases = {
        {"unknown duration", back(30s), 0ms, std::nullopt},
        {"within the margin goes live", back(3s), 120s, std::nullopt},
        {"inside the window", back(30s), 120s, milliseconds(90s)},
        {"the window's start", back(120s), 120s, milliseconds(0)},
        {"before the window", back(10min), 120s, milliseconds(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hlsNativeDvrSeekPosition(now, c.target, c.duration), c.position) << c.name;

    EXPECT_TRUE(hlsNativeDvrContains(now, back(60s), 60s));
    EXPECT_FALSE(hlsNativeDvrContains(now, back(61s), 60s));
    EXPECT_FALSE(hlsNativeDvrContains(now, back(10s), 59s));
    EXPECT_TRUE(hlsNativeDvrContains(now, now.addSeconds(5), 60s));
}

TEST(TimeshiftWindow, Stamps) {
    const DateTime minute = DateTime::utc(2024, 3, 7, 21, 5);
    const DateTime second = DateTime::utc(2024, 3, 7, 21, 5, 9);
    const std::vector<std::pair<QString, std::optional<DateTime>>> cases = {
        {u"2024-03-07:21-05"_s, minute},       {u"2024-03-07-21-05"_s, minute},
        {u"2024-03-07:21:05"_s, minute},       {u"2024-03-07%3A21-05"_s, minute},
        {u"2024-03-07%3A21%3A05"_s, minute},   {u" 2024-03-07 21:05 "_s, minute},
        {u"2024-03-07T21:05:09"_s, second},    {u"2024-03-07T21%3A05%3A09"_s, second},
        {u"20240307210509"_s, second},         {u"20240307210509123"_s, second},
        {u"2024030721"_s, std::nullopt},       {u"yesterday"_s, std::nullopt},
        {u"2024-13-07:21-05"_s, std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(parseTimeshiftStamp(text), want) << text.toStdString();
}

TEST(TimeshiftWindow, AddressStartsAndClipIds) {
    const DateTime minute = DateTime::utc(2024, 3, 7, 21, 5);
    EXPECT_EQ(parseTimeshiftStart(u"http://h/timeshift.php?stream=1&start=2024-03-07:21-05&duration=60"_s),
              minute);
    EXPECT_EQ(parseTimeshiftStart(u"http://h/timeshift/u/p/60/2024-03-07:21-05/7.ts"_s), minute);
    // Three segments after "timeshift": no stamp where the fourth would be.
    EXPECT_EQ(parseTimeshiftStart(u"http://h/timeshift/u/p/60"_s), std::nullopt);
    EXPECT_EQ(parseTimeshiftStart(u"http://h/live/u/p/7.ts"_s), std::nullopt);

    EXPECT_EQ(catchupClipId(u"7"_s, DateTime::fromMillis(900, false)), u"dvr-7-900"_s);
}

TEST(TimeshiftWindow, ClipLengths) {
    const DateTime now = DateTime::utc(2024, 5, 1, 20);
    EXPECT_EQ(continuousTimeshiftDuration(now, now), Duration(1800s));
    EXPECT_EQ(continuousTimeshiftDuration(now, now.addSeconds(60)), Duration(1800s));
    EXPECT_EQ(continuousTimeshiftDuration(now, now.addSeconds(-1)), Duration(10800s));
    EXPECT_EQ(continuousTimeshiftDuration(now, now.addSeconds(-86400 * 3)), Duration(10800s));

    EXPECT_TRUE(shouldJoinLiveAfterTimeshift(2s));
    EXPECT_FALSE(shouldJoinLiveAfterTimeshift(2001ms));
}

TEST(TimeshiftWindow, SeeksInsideTheOpenClip) {
    struct Case {
        const char* name;
        milliseconds offset;
        OpenClip clip;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"negative", -1ms, {.hls = true}, false},
        {"hls of unknown length", 5h, {.hls = true}, true},
        {"hls before the end margin", 58s, {.hls = true, .duration = 60s}, true},
        {"hls in the end margin", 58001ms, {.hls = true, .duration = 60s}, false},
        {"plain, 20 s ahead with 30 s buffered", 120s, {.position = 100s, .buffer = 130s}, true},
        {"plain, 40 s ahead with 30 s buffered", 140s, {.position = 100s, .buffer = 130s}, false},
        {"plain, 12 s ahead", 112s, {.position = 100s}, true},
        {"plain, past the end margin", 59s, {.duration = 60s, .position = 58s, .buffer = 60s}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canSeekWithinTimeshiftClip(c.offset, c.clip), c.inside) << c.name;
}

} // namespace
} // namespace zelv
