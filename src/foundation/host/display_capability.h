#pragma once

#include <QSize>

#include <optional>

namespace zelv {

// Whether the display can show UHD pictures, judged by the physical pixel size of the main view.
class DisplayCapability {
public:
    static bool supportsUhd();
    // Long side at least 3840 and short side at least 2160; no size or an empty one is false.
    static bool supportsUhd(std::optional<QSize> physicalSize);
    // The main window's size in device pixels (else the first window's); nullopt without a
    // window or a GUI application.
    static std::optional<QSize> physicalSize();
};

} // namespace zelv
