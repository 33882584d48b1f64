#pragma once

// The delivery of a settings switch row: the row shows a flip at once and hands the value to
// its owner only after the switch animation (120 ms, none with reduced motion), the next painted
// frame and an idle task of the frame scheduler, so the owner's saving and notifying stay out of
// the animation. Each flip raises a generation that every later step checks; the owner catching
// up clears the pending value, and an owner moving elsewhere cancels the delivery.

#include "foundation/async/liveness.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelv {

class SettingsSwitchDelivery : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The owner's value.
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY shownChanged)
    // Whether the owner takes changes; a row without one ignores flips.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    // The shown value: the pending one while there is one.
    Q_PROPERTY(bool effective READ effective NOTIFY shownChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY shownChanged)

public:
    static constexpr int kDelayMs = 120;

    explicit SettingsSwitchDelivery(QObject* parent = nullptr);
    ~SettingsSwitchDelivery() override;

    bool value() const { return m_value; }
    void setValue(bool value);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    bool effective() const { return m_pending.value_or(m_value); }
    bool pending() const { return m_pending.has_value(); }
    int generation() const { return m_generation; }

    // A tap or the select key: the opposite of the shown value.
    Q_INVOKABLE void flip();
    Q_INVOKABLE void handleChanged(bool value);

Q_SIGNALS:
    void shownChanged();
    void activeChanged();
    void reduceMotionChanged();
    // At the flip itself.
    void immediate(bool value);
    // The owner's change, once the delivery has gone through.
    void delivered(bool value);

private:
    void afterDelay(int generation, bool value);
    void afterFrame(int generation, bool value);

    bool m_value = false;
    bool m_active = false;
    bool m_reduceMotion = false;
    std::optional<bool> m_pending;
    int m_generation = 0;
    Liveness m_liveness;
};

} // namespace zelv
