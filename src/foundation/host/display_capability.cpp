/*
 * Judges UHD support from the size of one application window in device pixels, not from the
 * screen's own data.
 */
#include "foundation/host/display_capability.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zelv {

bool DisplayCapability::supportsUhd() {
    return supportsUhd(physicalSize());
}

bool DisplayCapability::supportsUhd(std::optional<QSize> size) {
    if (!size || size->isEmpty()) return false;
    // Sorting the sides makes rotation irrelevant: 2160 by 3840 passes like 3840 by 2160.
    const int longSide = std::max(size->width(), size->height());
    const int shortSide = std::min(size->width(), size->height());
    return longSide >= 3840 && shortSide >= 2160;
}

std::optional<QSize> DisplayCapability::physicalSize() {
    // The cast gives null both without an application object and with a non-GUI one, where there
    // are no windows to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty()) return std::nullopt;
    // The visible top-level window is the application's own view; hidden helpers come after.
    QWindow* view = windows.first();
    for (QWindow* w : windows) {
        if (w->isVisible()) {
            view = w;
            break;
        }
    }
    const qreal ratio = view->devicePixelRatio();
    const QSize logical = view->size();
    if (logical.isEmpty()) return std::nullopt;
    // Rounded, not truncated, so that a fractional ratio cannot lose a pixel and miss the limit:
    // 2560 by 1440 at 1.5 must give 3840 by 2160.
    return QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                 static_cast<int>(std::lround(logical.height() * ratio)));
}

} // namespace zelv
