#pragma once

// The small notifier that sync status lines listen to, so that a status change rebuilds those
// lines and not every screen of the library.

#include "foundation/async/change_notifier.h"

namespace zelv {

class LibrarySyncStatusTick final : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    // Notifies the listeners when there are any.
    void tick();
    int ticks() const { return m_ticks; }
    void dispose() { disposeNotifier(); }

private:
    int m_ticks = 0;
};

} // namespace zelv
