/*
 * Answers for an item from the nearest branch root at or above it, found by walking up the parent
 * items. Writing the branch's active state or index turns an attached object into a branch root
 * for good. Other objects connect to the root they find when they are read or their item gets a
 * new parent, and pass its change signal on to bindings.
 */
#include "ui/widgets/shell_visibility.h"

namespace zelv {

ShellVisibility::ShellVisibility(QObject* parent) : QObject(parent) {
    if (auto* item = qobject_cast<QQuickItem*>(parent))
        connect(item, &QQuickItem::parentChanged, this, [this] {
            follow();
            Q_EMIT activeChanged();
        });
}

ShellVisibility* ShellVisibility::qmlAttachedProperties(QObject* object) {
    return new ShellVisibility(object);
}

ShellVisibility* ShellVisibility::branchOf(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem()) {
        // The false argument looks without creating, so the walk leaves no new attached objects
        // behind.
        auto* attached =
            qobject_cast<ShellVisibility*>(qmlAttachedPropertiesObject<ShellVisibility>(p, false));
        if (attached && attached->m_isBranch) return attached;
    }
    return nullptr;
}

void ShellVisibility::follow() {
    ShellVisibility* branch = m_isBranch ? this : branchOf(qobject_cast<QQuickItem*>(parent()));
    // This runs on each read of active or index, so an unchanged branch must not be connected a
    // second time.
    if (branch == m_followed || branch == this) return;
    if (m_followed) disconnect(m_followed, nullptr, this, nullptr);
    m_followed = branch;
    if (branch) connect(branch, &ShellVisibility::activeChanged, this, &ShellVisibility::activeChanged);
}

bool ShellVisibility::active() {
    follow();
    if (m_isBranch) return m_branchActive;
    return m_followed ? m_followed->m_branchActive : true;
}

int ShellVisibility::index() {
    follow();
    if (m_isBranch) return m_branchIndex;
    return m_followed ? m_followed->m_branchIndex : -1;
}

void ShellVisibility::setBranchActive(bool on) {
    // The first write counts as a change even if it equals the default, because it makes this
    // object a branch root.
    const bool changed = !m_isBranch || m_branchActive != on;
    m_isBranch = true;
    m_branchActive = on;
    if (changed) Q_EMIT activeChanged();
}

void ShellVisibility::setBranchIndex(int index) {
    const bool changed = !m_isBranch || m_branchIndex != index;
    m_isBranch = true;
    m_branchIndex = index;
    if (changed) Q_EMIT activeChanged();
}

namespace {
// Walks both the object tree and the visual tree, since an item shown here can have its QObject
// parent elsewhere. The parent test below keeps direct children from being visited twice.
void collectAnimations(QObject* object, QList<QPointer<QObject>>& out) {
    for (QObject* child : object->children()) {
        if (child->inherits("QQuickAbstractAnimation")) {
            // An animation that is already paused is left out, so a later release does not resume
            // what something else had paused.
            if (child->property("running").toBool() && !child->property("paused").toBool()) out.append(child);
            continue; // its own children are its parts
        }
        collectAnimations(child, out);
    }
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (QQuickItem* child : item->childItems())
            if (child->parent() != object) collectAnimations(child, out);
}
} // namespace

void ShellVisibility::holdAnimations(QQuickItem* branch, bool hold) {
    if (!branch) return;
    if (hold) {
        QList<QPointer<QObject>> running;
        collectAnimations(branch, running);
        for (const QPointer<QObject>& animation : running)
            animation->setProperty("paused", true);
        // A second hold adds to the list; animations held earlier are paused by now and are not
        // collected again.
        m_held += running;
        return;
    }
    // Animations destroyed while held have turned null and are passed over.
    for (const QPointer<QObject>& animation : std::as_const(m_held))
        if (animation) animation->setProperty("paused", false);
    m_held.clear();
}

bool ShellVisibility::isActiveOf(QQuickItem* item) {
    ShellVisibility* branch = branchOf(item);
    return branch ? branch->m_branchActive : true;
}

} // namespace zelv
