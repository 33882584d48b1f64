// The output pin: the largest variant, the engine's size when variants have none, growth only
// while a stream plays, even sides, and the television cap.

#include "models/playback/video_output_size.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using Size = std::optional<VideoOutputSize>;

// Size is judged by area, not by one side: 1920x1080 beats 1280x720, while 1000x500 and 500x1000
// both cover 500000 pixels and the earlier entry wins. An odd side loses one pixel, so 853 becomes
// 852. With no widths, the tallest height gives the width: 720 * 16 / 9 = 1280.
TEST(VideoOutputSize, LargestOfTheVariants) {
    const struct {
        const char* name;
        QList<PartialVideoSize> sizes;
        Size want;
    } cases[] = {
        {"three variants", {{640, 360}, {1920, 1080}, {1280, 720}}, VideoOutputSize{1920, 1080}},
        {"equal areas keep the first", {{1000, 500}, {500, 1000}}, VideoOutputSize{1000, 500}},
        {"odd sides made even", {{853, 480}}, VideoOutputSize{852, 480}},
        {"heights only: 16:9 of the tallest",
         {{std::nullopt, 720}, {std::nullopt, 480}},
         VideoOutputSize{1280, 720}},
        {"no resolution at all", {{}, {}}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(largestVideoSize(c.sizes), c.want) << c.name;
}

// Growing swaps the whole size instead of taking the larger of each side: 1440x1080 (1555200
// pixels) replaces 1920x800 (1536000), and the result is not 1920x1080. The cap keeps the shape:
// 4096x1716 is scaled by 1920 / 4096, which gives a height of 804.375, then 804.
TEST(VideoOutputSize, ThePinOnlyGrows) {
    const struct {
        const char* name;
        bool cap;
        std::optional<int> w, h, pinnedW, pinnedH;
        Size want;
    } cases[] = {
        {"first size", false, 1920, 1080, std::nullopt, std::nullopt, VideoOutputSize{1920, 1080}},
        {"a smaller picture keeps the pin", false, 1280, 720, 1920, 1080, VideoOutputSize{1920, 1080}},
        {"a larger one grows it", false, 1920, 1080, 1280, 720, VideoOutputSize{1920, 1080}},
        {"wider but lower gives way to taller and narrower", false, 1440, 1080, 1920, 800,
         VideoOutputSize{1440, 1080}},
        {"odd size", false, 853, 480, std::nullopt, std::nullopt, VideoOutputSize{852, 480}},
        {"no size keeps the pin", false, std::nullopt, std::nullopt, 1280, 720, VideoOutputSize{1280, 720}},
        {"no size, no pin", false, 0, 0, std::nullopt, std::nullopt, std::nullopt},
        {"television: 4K held to 1080p", true, 3840, 2160, std::nullopt, std::nullopt,
         VideoOutputSize{1920, 1080}},
        {"television: scope", true, 4096, 1716, std::nullopt, std::nullopt, VideoOutputSize{1920, 804}},
        {"desktop: 4K at full size", false, 3840, 2160, std::nullopt, std::nullopt,
         VideoOutputSize{3840, 2160}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pinVideoOutputSize(c.cap, c.h, c.w, c.pinnedH, c.pinnedW), c.want) << c.name;
    // Two is the floor for a side, since rounding 1 down to an even number would leave a surface
    // without pixels.
    EXPECT_EQ(evenVideoSize(1, 0), (VideoOutputSize{2, 2}));
    // 1920x1080 sits exactly on the limit, so there is nothing to cap.
    EXPECT_FALSE(capTvVideoSurface(1920, 1080));
}

} // namespace
} // namespace zelv::test
