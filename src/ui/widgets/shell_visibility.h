#pragma once

// Whether the shell branch that holds an item is the visible one (true outside any branch), as
// the attached property ShellVisibility.active. ShellBranchHost marks each branch root.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace zelv {

class ShellVisibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(ShellVisibility)
    QML_UNCREATABLE("ShellVisibility is an attached property")
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(int index READ index NOTIFY activeChanged)
    // Written by the branch host on each branch root.
    Q_PROPERTY(bool branchActive READ branchActive WRITE setBranchActive NOTIFY activeChanged)
    Q_PROPERTY(int branchIndex READ branchIndex WRITE setBranchIndex NOTIFY activeChanged)

public:
    explicit ShellVisibility(QObject* parent = nullptr);
    static ShellVisibility* qmlAttachedProperties(QObject* object);

    // Follows the nearest branch above and is told when it changes.
    bool active();
    int index();
    bool branchActive() const { return m_branchActive; }
    void setBranchActive(bool on);
    int branchIndex() const { return m_branchIndex; }
    void setBranchIndex(int index);

    // The same answer without following changes (timers, callbacks).
    static bool isActiveOf(QQuickItem* item);
    // Pauses the running animations under a branch that goes hidden, and resumes those it paused
    // when it shows again.
    Q_INVOKABLE void holdAnimations(QQuickItem* branch, bool hold);

Q_SIGNALS:
    void activeChanged();

private:
    static ShellVisibility* branchOf(QQuickItem* item);
    void follow();

    bool m_isBranch = false;
    bool m_branchActive = true;
    int m_branchIndex = -1;
    QPointer<ShellVisibility> m_followed;
    QList<QPointer<QObject>> m_held;
};

} // namespace zelv
