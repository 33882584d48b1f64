#pragma once

// The size the video output is rendered at: pinned to the largest picture the stream can
// deliver (the HLS variants', else the engine's current one), growing only while a stream
// plays, so a switch between variants never has to resize the output. On a television device
// the pin is held within 1920×1080.

#include <QList>

#include <optional>

namespace zelv {

struct VideoOutputSize {
    int width = 0;
    int height = 0;
    bool operator==(const VideoOutputSize&) const = default;
};

// A size as a variant or the engine knows it: either part may be missing.
struct PartialVideoSize {
    std::optional<int> width{};
    std::optional<int> height{};
};

// Each side above 1 rounded down to even; 1 or less becomes 2.
VideoOutputSize evenVideoSize(int width, int height);
// The largest area among complete sizes (the first on equal areas), even; else a 16:9 size of
// the greatest height; none when no height is known.
std::optional<VideoOutputSize> largestVideoSize(const QList<PartialVideoSize>& sizes);
// Within 1920×1080, keeping the aspect; none when the size already fits.
std::optional<VideoOutputSize> capTvVideoSurface(int width, int height);
// The pin for a wanted size against the current pin: it grows with every wider picture, and
// with every taller one that is not narrower.
std::optional<VideoOutputSize> pinVideoOutputSize(bool cap, std::optional<int> height,
                                                  std::optional<int> width, std::optional<int> pinnedHeight,
                                                  std::optional<int> pinnedWidth);

} // namespace zelv
