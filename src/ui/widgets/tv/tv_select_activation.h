#pragma once

// The select, long-select and menu keys of one focus stop. Without a long action select runs on
// key-down and on every repeat; with one (or while the mini player is open) a press shorter
// than 500 ms runs it on release and a 500 ms hold runs the long action once. After a long
// action the hold stays consumed while a select key is down and for 250 ms after, so its
// release and bounces run nothing. Times come from UiClock.

#include "foundation/async/timer_source.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace zelv {

class TvSelectActivation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool hasSelectAction MEMBER m_hasSelect NOTIFY actionsChanged)
    Q_PROPERTY(bool hasLongAction MEMBER m_hasLong NOTIFY actionsChanged)

public:
    enum class KeyPhase { Down, Repeat, Up };
    Q_ENUM(KeyPhase)

    static constexpr int kHoldMs = 500;
    static constexpr int kConsumedMs = 250;

    explicit TvSelectActivation(QObject* parent = nullptr);
    ~TvSelectActivation() override;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    void setActions(bool select, bool longSelect);

    // One key event at the focus stop; true when it is handled here (the caller stops it).
    Q_INVOKABLE bool keyEvent(int key, KeyPhase phase);
    // A pointer tap and a pointer long press.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void longPress();
    // The activate action invoked from outside (the game-pad navigator).
    Q_INVOKABLE bool activateFromOutside();
    Q_INVOKABLE void focusLost();

    bool holdRunning() const { return m_holdTimer && m_holdTimer->isActive(); }

Q_SIGNALS:
    void activated();
    void longActivated();
    void enabledChanged();
    void actionsChanged();

private:
    bool deferSelect() const;
    bool stillConsumingHold();
    void markHoldConsumed();
    void activate();
    void longActivate(bool fromMenuKey);
    void onHoldFired();
    void cancelHold();

    bool m_enabled = true;
    bool m_hasSelect = false;
    bool m_hasLong = false;
    bool m_longFired = false;
    // This element saw the held select's key-down (a repeat of a press made elsewhere runs nothing).
    bool m_downHere = false;
    bool m_holdConsumed = false;
    int64_t m_consumedUntil = 0;
    std::unique_ptr<LoopTimer> m_holdTimer;
};

} // namespace zelv
