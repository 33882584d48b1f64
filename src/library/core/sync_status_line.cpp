/*
 * Answers with the last source in the status order; the guide progress is asked for only when that
 * order is empty.
 */
#include "library/core/sync_status_line.h"

#include "library/core/library_core.h"

namespace zelv {

std::optional<QString> syncStatusLine(const LibraryCore& library) {
    const QStringList order = library.syncStatusOrder();
    if (!order.isEmpty()) return library.syncStatusFor(order.last());
    return library.epgReloadProgress();
}

} // namespace zelv
