#pragma once

// The pointer rule of a desktop hover tile: a primary press that stays within 18 px and is
// released before the hold taps; held 500 ms it runs the context action at the press point
// instead (the release then does not tap); a secondary press runs it at once. Only the pointer
// that went down is tracked. The hold runs on UiClock.

#include "foundation/async/timer_source.h"

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zelv {

class HoldGesture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A context action exists: without one no hold runs and a long press taps.
    Q_PROPERTY(
        bool hasContextAction READ hasContextAction WRITE setHasContextAction NOTIFY hasContextActionChanged)

public:
    static constexpr double kSlop = 18;
    static constexpr std::chrono::milliseconds kHold{500};
    static constexpr int kPrimaryMask = 1;
    static constexpr int kSecondaryMask = 2;

    explicit HoldGesture(QObject* parent = nullptr);
    ~HoldGesture() override;

    bool hasContextAction() const { return m_hasContext; }
    void setHasContextAction(bool has);

    // buttons: the mask of the buttons down (1 primary, 2 secondary); local and global positions.
    Q_INVOKABLE void press(int pointerId, int buttons, QPointF local, QPointF global);
    Q_INVOKABLE void move(int pointerId, QPointF local);
    Q_INVOKABLE void release(int pointerId);
    Q_INVOKABLE void cancel(int pointerId);
    bool tracking() const { return m_pointer.has_value(); }

Q_SIGNALS:
    void hasContextActionChanged();
    void tapped();
    // At the global position of the press.
    void contextAction(QPointF global);

private:
    void stopHold();

    bool m_hasContext = false;
    std::optional<int> m_pointer;
    QPointF m_downLocal;
    QPointF m_downGlobal;
    bool m_moved = false;
    bool m_holdFired = false;
    std::unique_ptr<LoopTimer> m_hold;
};

} // namespace zelv
