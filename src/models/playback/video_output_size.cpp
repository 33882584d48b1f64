/*
 * Works out even-sided picture sizes for the video output and decides when a pinned size gives way
 * to a new one. A wanted size passes through the optional television cap, then through rounding to
 * even sides, and only then meets the current pin. No state is kept here: the pin comes in as
 * arguments and the outcome goes back as the return value.
 */
#include "models/playback/video_output_size.h"

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

int evenSide(int v) {
    return v <= 1 ? 2 : v - (v % 2);
}

} // namespace

VideoOutputSize evenVideoSize(int width, int height) {
    return {evenSide(width), evenSide(height)};
}

std::optional<VideoOutputSize> largestVideoSize(const QList<PartialVideoSize>& sizes) {
    std::optional<VideoOutputSize> best;
    int64_t bestArea = 0;
    int tallest = 0;
    for (const PartialVideoSize& s : sizes) {
        tallest = std::max(tallest, s.height.value_or(0));
        // An incomplete size is passed over only after its height has counted towards the fallback
        // below.
        if (!s.width || !s.height || *s.width <= 0 || *s.height <= 0) continue;
        const int64_t area = int64_t(*s.width) * *s.height;
        if (!best || area > bestArea) {
            best = VideoOutputSize{*s.width, *s.height};
            bestArea = area;
        }
    }
    if (best) return evenVideoSize(best->width, best->height);
    if (tallest < 1) return std::nullopt;
    // A height of 480 gives 853.33, rounded to 853 and then evened to 852×480.
    return VideoOutputSize{evenSide(int(std::lround(tallest * 16.0 / 9.0))), evenSide(tallest)};
}

std::optional<VideoOutputSize> capTvVideoSurface(int width, int height) {
    if (width <= 0 || height <= 0 || (width <= 1920 && height <= 1080)) return std::nullopt;
    // The smaller factor makes both sides fit: 3840×1600 gives min(0.5, 0.675), so 1920×800.
    const double scale = std::min(1920.0 / width, 1080.0 / height);
    const VideoOutputSize capped{evenSide(int(std::lround(width * scale))),
                                 evenSide(int(std::lround(height * scale)))};
    if (capped.width < width || capped.height < height) return capped;
    return std::nullopt;
}

std::optional<VideoOutputSize> pinVideoOutputSize(bool cap, std::optional<int> height,
                                                  std::optional<int> width, std::optional<int> pinnedHeight,
                                                  std::optional<int> pinnedWidth) {
    std::optional<VideoOutputSize> wanted;
    if (width && height && *width >= 1 && *height >= 1) wanted = VideoOutputSize{*width, *height};
    if (wanted && cap)
        if (const std::optional<VideoOutputSize> capped = capTvVideoSurface(wanted->width, wanted->height))
            wanted = capped;
    std::optional<VideoOutputSize> current;
    if (pinnedWidth && pinnedHeight && *pinnedWidth >= 1 && *pinnedHeight >= 1)
        current = VideoOutputSize{*pinnedWidth, *pinnedHeight};
    // Without a usable wanted size the pin is handed back as it is, neither capped nor rounded.
    if (!wanted) return current;
    const VideoOutputSize even = evenVideoSize(wanted->width, wanted->height);
    // Width is judged first, so a wider picture replaces the pin whatever its height.
    if (!current || current->width < even.width) return even;
    if (current->height >= even.height) return current;
    return even;
}

} // namespace zelv
