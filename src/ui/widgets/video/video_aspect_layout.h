#pragma once

// Where the picture stands in its view: the rectangle for the view's size, the aspect mode and
// the frame size the session reports.

#include "models/playback_preferences.h"

#include <QRectF>
#include <QSizeF>

namespace zelv {

struct VideoAspectLayout {
    // Width over height when both are positive, else 16:9.
    static double sourceRatio(int frameWidth, int frameHeight);
    // The picture's rectangle inside a view of this size; a view without a usable size is
    // filled.
    static QRectF destinationRect(VideoAspectMode mode, QSizeF view, int frameWidth, int frameHeight);
};

} // namespace zelv
