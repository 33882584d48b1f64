/*
 * Counts every tick made before disposal, and notifies only while something is connected to the
 * changed signal.
 */
#include "library/core/library_sync_status_tick.h"

#include <QMetaMethod>

namespace zelv {

void LibrarySyncStatusTick::tick() {
    if (isDisposed()) return;
    ++m_ticks;
    if (isSignalConnected(QMetaMethod::fromSignal(&ChangeNotifier::changed))) notifyListeners();
}

} // namespace zelv
