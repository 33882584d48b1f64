/*
 * Supplies fixed page margins in which only the bottom varies.
 */
#include "foundation/host/app_layout.h"

namespace zelv {

QMarginsF AppLayout::pagePadding(double bottom) {
    return QMarginsF(16, 8, 16, bottom);
}

} // namespace zelv
