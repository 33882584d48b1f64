/*
 * Turns select and menu keys, taps and long presses into the activated and longActivated signals.
 * Without a long action or an open mini player, select acts on key-down; otherwise keyEvent starts
 * a hold timer, and either a release before it fires activates or onHoldFired runs the long
 * action. A long select then marks the hold consumed, and activate stays silent until
 * stillConsumingHold clears that mark.
 */
#include "ui/widgets/tv/tv_select_activation.h"

#include "ui/widgets/tv/mini_player_hooks.h"
#include "ui/widgets/tv/tv_keys.h"
#include "ui/widgets/ui_clock.h"

namespace zelv {

TvSelectActivation::TvSelectActivation(QObject* parent) : QObject(parent) {
    // A timer made on the old source would never fire once tests swap the clock.
    connect(&UiClock::instance(), &UiClock::sourceChanged, this, [this] { m_holdTimer.reset(); });
}

TvSelectActivation::~TvSelectActivation() = default;

void TvSelectActivation::setEnabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    if (!on) cancelHold();
    Q_EMIT enabledChanged();
}

void TvSelectActivation::setActions(bool select, bool longSelect) {
    m_hasSelect = select;
    m_hasLong = longSelect;
    Q_EMIT actionsChanged();
}

bool TvSelectActivation::deferSelect() const {
    return m_hasLong || MiniPlayerHooks::isOpen();
}

// Also ends the consumed state: the first call made with no select key down and the time window
// over clears the flags, so a check can change what later events do.
bool TvSelectActivation::stillConsumingHold() {
    if (!m_holdConsumed) return false;
    if (PressedKeys::instance().anySelectKeyPressed()) return true;
    if (UiClock::instance().nowMillis() < m_consumedUntil) return true;
    m_holdConsumed = false;
    m_longFired = false;
    m_consumedUntil = 0;
    return false;
}

void TvSelectActivation::markHoldConsumed() {
    m_holdConsumed = true;
    m_consumedUntil = UiClock::instance().nowMillis() + kConsumedMs;
}

void TvSelectActivation::activate() {
    if (m_enabled && m_hasSelect && !stillConsumingHold()) Q_EMIT activated();
}

void TvSelectActivation::longActivate(bool fromMenuKey) {
    if (!m_enabled) return;
    // The mini player may take a long select first, even when this element has no long action. The
    // menu key skips it and leaves no consumed hold, as no select press needs swallowing.
    if (!fromMenuKey && MiniPlayerHooks::consumeLongSelect()) {
        markHoldConsumed();
        return;
    }
    if (m_hasLong) Q_EMIT longActivated();
    if (!fromMenuKey) markHoldConsumed();
}

void TvSelectActivation::onHoldFired() {
    m_holdTimer.reset();
    m_longFired = true;
    // Marked before the long action runs, so code it triggers already finds the hold consumed.
    markHoldConsumed();
    longActivate(false);
}

void TvSelectActivation::cancelHold() {
    // Stopped but kept, so the next key-down can start the same timer again.
    if (m_holdTimer) m_holdTimer->stop();
}

bool TvSelectActivation::keyEvent(int key, KeyPhase phase) {
    const bool select = isTvSelectKey(key);
    // The pressed-key record sees this event first: a key-down counts as pressed.
    if (select && phase == KeyPhase::Down) PressedKeys::instance().notePress(key);
    if (select && phase == KeyPhase::Up) PressedKeys::instance().noteRelease(key);

    if (!m_enabled) return false;
    if (isTvMenuKey(key)) {
        if (!m_hasLong) return false;
        if (phase == KeyPhase::Down) longActivate(true);
        return true;
    }
    if (!select) return false;

    // A consumed hold takes the deferred path even if deferral has just ended, say because the
    // long select closed the mini player; its remaining repeats are swallowed there instead of
    // activating.
    if (!deferSelect() && !stillConsumingHold()) {
        // The select shortcut: key-down and each repeat activate. A select held while the focus
        // moved here (the press opened this screen) runs nothing: one press, one action.
        if (phase == KeyPhase::Up) {
            m_downHere = false;
            return false;
        }
        if (phase == KeyPhase::Down) m_downHere = true;
        if (m_downHere) activate();
        return true;
    }
    if (phase == KeyPhase::Up) m_downHere = false;
    switch (phase) {
    case KeyPhase::Down:
        if (!stillConsumingHold() && !holdRunning() && !m_longFired) {
            m_longFired = false;
            cancelHold();
            if (!m_holdTimer) m_holdTimer = UiClock::instance().newTimer([this] { onHoldFired(); });
            m_holdTimer->start(std::chrono::milliseconds(kHoldMs), false);
        }
        return true;
    case KeyPhase::Repeat:
        return true;
    case KeyPhase::Up:
        if (stillConsumingHold()) return true;
        if (!holdRunning() && !m_longFired) return true; // its press went to another element
        cancelHold();
        if (!m_longFired) activate();
        m_longFired = false;
        return true;
    }
    return false;
}

void TvSelectActivation::tap() {
    if (m_enabled) activate();
}

void TvSelectActivation::longPress() {
    if (m_enabled && m_hasLong) longActivate(false);
}

bool TvSelectActivation::activateFromOutside() {
    // With deferral on, only a key release can tell a short select from a long one, so the caller
    // gets false and nothing runs.
    if (!m_enabled || stillConsumingHold() || deferSelect()) return false;
    activate();
    return true;
}

void TvSelectActivation::focusLost() {
    cancelHold();
    m_downHere = false;
}

} // namespace zelv
