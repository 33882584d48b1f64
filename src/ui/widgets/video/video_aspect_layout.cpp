/*
 * Turns the frame size into a ratio for the free destinationRect(), so 1280 by 720 and a 0 by 0
 * frame both give 16:9.
 */
#include "ui/widgets/video/video_aspect_layout.h"

namespace zelv {

double VideoAspectLayout::sourceRatio(int frameWidth, int frameHeight) {
    if (frameWidth > 0 && frameHeight > 0) return double(frameWidth) / double(frameHeight);
    return 16.0 / 9.0;
}

QRectF VideoAspectLayout::destinationRect(VideoAspectMode mode, QSizeF view, int frameWidth,
                                          int frameHeight) {
    // Qualified, since the member of the same name hides the free function.
    return zelv::destinationRect(mode, view, sourceRatio(frameWidth, frameHeight));
}

} // namespace zelv
