#pragma once

#include <QMarginsF>

namespace zelv {

class AppLayout {
public:
    // 16 left and right, 8 at the top, `bottom` at the bottom (room for the bottom bar).
    static QMarginsF pagePadding(double bottom = 88);
};

} // namespace zelv
