/*
 * Holds one process-wide router pointer, which starts null and is not owned.
 */
#include "ui/widgets/router_port.h"

namespace zelv {

namespace {
RouterPort* s_current = nullptr;
} // namespace

RouterPort* RouterPort::current() {
    return s_current;
}

void RouterPort::setCurrent(RouterPort* router) {
    s_current = router;
}

} // namespace zelv
