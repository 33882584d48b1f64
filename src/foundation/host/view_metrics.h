#pragma once

namespace zelv {

// What the layout metrics read from a screen's view: its logical size and the text scale.
struct ViewMetrics {
    double width = 0;
    double height = 0;
    double textScale = 1.0;
};

} // namespace zelv
