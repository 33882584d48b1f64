/*
 * Follows one pointer from press to release and ends it as a tap, a context action or nothing.
 * press records the start and arms the timer; a move too far or a fired hold each sets a flag, and
 * release taps only if both are clear.
 */
#include "ui/widgets/desktop/hold_gesture.h"

#include "ui/widgets/ui_clock.h"

#include <QLineF>

namespace zelv {

HoldGesture::HoldGesture(QObject* parent) : QObject(parent) {}

HoldGesture::~HoldGesture() = default;

void HoldGesture::setHasContextAction(bool has) {
    if (has == m_hasContext) return;
    m_hasContext = has;
    Q_EMIT hasContextActionChanged();
}

void HoldGesture::press(int pointerId, int buttons, QPointF local, QPointF global) {
    // The mask is compared for equality, so both buttons down (3) starts nothing and leaves a
    // tracked press as it is.
    if (buttons == kSecondaryMask) {
        if (m_hasContext) Q_EMIT contextAction(global);
        return;
    }
    if (buttons != kPrimaryMask) return;
    stopHold();
    m_pointer = pointerId;
    m_downLocal = local;
    m_downGlobal = global;
    m_moved = false;
    m_holdFired = false;
    if (!m_hasContext) return;
    // The timer is the gesture's own: a tile that goes takes it along, so a late hold never fires.
    m_hold = UiClock::instance().newTimer([this, pointerId] {
        if (m_pointer != pointerId || m_moved) return;
        m_holdFired = true;
        Q_EMIT contextAction(m_downGlobal);
    });
    m_hold->start(kHold, false);
}

void HoldGesture::move(int pointerId, QPointF local) {
    if (m_pointer != pointerId) return;
    // Straight-line distance: a move of (12, 14) is about 18.4 and ends the tap. Coming back does
    // not restore it.
    if (QLineF(m_downLocal, local).length() > kSlop) {
        m_moved = true;
        stopHold();
    }
}

void HoldGesture::release(int pointerId) {
    if (m_pointer != pointerId) return;
    stopHold();
    const bool tap = !m_moved && !m_holdFired;
    // Cleared before the signal, so a slot on tapped already finds tracking() false.
    m_pointer.reset();
    if (tap) Q_EMIT tapped();
}

void HoldGesture::cancel(int pointerId) {
    if (m_pointer != pointerId) return;
    stopHold();
    m_pointer.reset();
}

void HoldGesture::stopHold() {
    if (m_hold) m_hold->stop();
    m_hold.reset();
}

} // namespace zelv
