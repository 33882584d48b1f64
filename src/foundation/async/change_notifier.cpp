/*
 * Emits changed() at once, or, while a frame is being built, defers it until after the next frame
 * and merges further calls into that one. Disposal is checked again when the deferred call fires.
 */
#include "foundation/async/change_notifier.h"

#include "foundation/async/frame_scheduler.h"

#include <QPointer>

namespace zelv {

ChangeNotifier::ChangeNotifier(QObject* parent) : QObject(parent) {}

ChangeNotifier::~ChangeNotifier() = default;

void ChangeNotifier::notifyListeners() {
    if (m_disposed) return;
    if (quietGateClosed()) return; // dropped, not remembered
    notifyNowOrDefer(true);
}

void ChangeNotifier::notifyListenersIgnoringGate() {
    if (m_disposed) return;
    notifyNowOrDefer(false);
}

void ChangeNotifier::disposeNotifier() {
    m_disposed = true;
}

void ChangeNotifier::notifyNowOrDefer(bool respectGate) {
    if (m_disposed) return;
    if (respectGate && quietGateClosed()) return;
    FrameScheduler& scheduler = FrameScheduler::current();
    if (!scheduler.isBuildingFrame()) {
        deliver();
        return;
    }
    if (m_notifyScheduled) {
        // One call that ignores the gate lifts it for the whole pending notification; later gated
        // calls don't bring it back.
        if (!respectGate) m_deferredRespectsGate = false;
        return;
    }
    m_notifyScheduled = true;
    m_deferredRespectsGate = respectGate;
    // The notifier may be destroyed before the callback runs.
    QPointer<ChangeNotifier> self(this);
    scheduler.callAfterNextFrame([self] {
        if (self) self->fireDeferred();
    });
}

void ChangeNotifier::fireDeferred() {
    // Cleared before delivery, so that a listener notifying again can schedule anew.
    m_notifyScheduled = false;
    const bool respectGate = m_deferredRespectsGate;
    m_deferredRespectsGate = true;
    if (m_disposed) return;
    if (respectGate && quietGateClosed()) return;
    deliver();
}

void ChangeNotifier::deliver() {
    noteDelivered();
    Q_EMIT changed();
}

} // namespace zelv
