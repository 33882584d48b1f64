/*
 * Carries a flip through a chain of scheduler callbacks that ends in the delivered signal. Each
 * callback holds a liveness token and the generation it was queued with, and does nothing if the
 * object is gone or the generation has moved on. The owner's answer comes back through setValue,
 * which ends the pending state.
 */
#include "ui/widgets/settings_switch_delivery.h"

#include "foundation/async/frame_scheduler.h"

namespace zelv {

SettingsSwitchDelivery::SettingsSwitchDelivery(QObject* parent) : QObject(parent) {}

SettingsSwitchDelivery::~SettingsSwitchDelivery() {
    // Callbacks may still be queued in the scheduler; after this their tokens read as dead.
    m_liveness.kill();
}

void SettingsSwitchDelivery::setValue(bool value) {
    if (value == m_value) return;
    m_value = value;
    // Example: the owner has false and two quick flips leave false pending. If the owner then sets
    // true, the delivery of false is cancelled.
    if (m_pending) {
        // Caught up, or moved elsewhere: either way the owner's value shows; a delivery still on
        // its way to a value the owner left is dropped.
        if (*m_pending != value) ++m_generation;
        m_pending.reset();
    }
    Q_EMIT shownChanged();
}

void SettingsSwitchDelivery::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    Q_EMIT activeChanged();
}

void SettingsSwitchDelivery::setReduceMotion(bool reduce) {
    if (reduce == m_reduceMotion) return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

void SettingsSwitchDelivery::flip() {
    handleChanged(!effective());
}

void SettingsSwitchDelivery::handleChanged(bool value) {
    // Compared with the shown value, not the owner's, so a second flip during the delay still
    // counts.
    if (!m_active || value == effective()) return;
    m_pending = value;
    Q_EMIT shownChanged();
    // A handler of the immediate signal may destroy this object, so the token is taken before it
    // and checked before any member is used again.
    LivenessToken alive = m_liveness.token();
    Q_EMIT immediate(value);
    if (!alive) return;
    const int generation = ++m_generation;
    if (m_reduceMotion) {
        afterDelay(generation, value);
        return;
    }
    FrameScheduler::current().callAfter(std::chrono::milliseconds(kDelayMs),
                                        [this, alive, generation, value] {
                                            if (alive && generation == m_generation)
                                                afterDelay(generation, value);
                                        });
}

void SettingsSwitchDelivery::afterDelay(int generation, bool value) {
    LivenessToken alive = m_liveness.token();
    FrameScheduler::current().callAfterNextFrame([this, alive, generation, value] {
        if (alive && generation == m_generation) afterFrame(generation, value);
    });
}

void SettingsSwitchDelivery::afterFrame(int generation, bool value) {
    LivenessToken alive = m_liveness.token();
    // The pending value is not cleared on delivery; it stays shown until the owner's value
    // changes.
    FrameScheduler::current().callAtIdle([this, alive, generation, value] {
        if (alive && generation == m_generation) Q_EMIT delivered(value);
    });
}

} // namespace zelv
