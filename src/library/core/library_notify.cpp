// Notification of the library: the quiet gate, idle notifications, the end of a shell thaw.

#include "foundation/async/frame_scheduler.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_provider.h"

namespace zelv {

void LibraryCore::noteDelivered() {
    ++m_delivered;
    ZelvLog::noteNotify();
}

void LibraryCore::enterQuiet() {
    ++m_quietDepth;
}

void LibraryCore::leaveQuiet() {
    if (m_quietDepth == 0) return;
    // The bulk work that kept the screens still has changed them: one notification for all of it.
    if (--m_quietDepth == 0) notifyListeners();
}

void LibraryCore::leaveQuietSilently() {
    if (m_quietDepth > 0) --m_quietDepth;
}

void LibraryCore::notifyListenersAfterIdle() {
    if (isDisposed()) return;
    if (m_shellThawing) {
        m_notifyAfterThaw = true;
        return;
    }
    if (m_idleNotifyScheduled) return;
    m_idleNotifyScheduled = true;
    LivenessToken alive = m_liveness.token();
    FrameScheduler::current().callAtIdle([this, alive] {
        if (!alive) return;
        m_idleNotifyScheduled = false;
        if (isDisposed() || uiQuiet()) return;
        if (m_shellThawing) {
            m_notifyAfterThaw = true;
            return;
        }
        notifyListeners();
    });
}

void LibraryCore::endShellThaw() {
    if (!m_shellThawing) return;
    m_shellThawing = false;
    if (!m_notifyAfterThaw || isDisposed()) return;
    m_notifyAfterThaw = false;
    notifyListeners();
    m_syncStatusTick->tick();
}

} // namespace zelv
