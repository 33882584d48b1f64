#include "ui/widgets/desktop/desktop_scroll_behavior.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>

namespace zelv {

namespace {

QInputDevice::DeviceType typeOf(const QPointerEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return device ? device->type() : QInputDevice::DeviceType::Unknown;
}

// The deepest visible, enabled item at the window point.
QQuickItem* itemAt(QQuickItem* root, QPointF windowPos) {
    QQuickItem* at = root;
    for (;;) {
        QQuickItem* next = nullptr;
        const QList<QQuickItem*> children = at->childItems();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            QQuickItem* child = *it;
            if (!child->isVisible() || !child->isEnabled()) continue;
            const QPointF local = child->mapFromScene(windowPos);
            if (child->contains(local)) {
                next = child;
                break;
            }
        }
        if (!next) return at;
        at = next;
    }
}

} // namespace

QList<QInputDevice::DeviceType> DesktopScrollBehavior::dragDevices(bool desktopLayout) {
    using T = QInputDevice::DeviceType;
    QList<T> out{T::TouchScreen, T::TouchPad, T::Stylus, T::Airbrush, T::Puck, T::Unknown};
    if (desktopLayout) out.insert(1, T::Mouse);
    return out;
}

bool DesktopScrollBehavior::dragsWith(QInputDevice::DeviceType type, bool desktopLayout) {
    return dragDevices(desktopLayout).contains(type);
}

DesktopScrollBehavior::DesktopScrollBehavior(QQuickWindow* window, std::function<bool()> desktopLayout)
    : m_window(window), m_desktopLayout(std::move(desktopLayout)) {
    if (m_window) m_window->installEventFilter(this);
}

DesktopScrollBehavior::~DesktopScrollBehavior() {
    if (m_window) m_window->removeEventFilter(this);
}

bool DesktopScrollBehavior::insideList(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->inherits("QQuickFlickable") && p->property("interactive").toBool()) return true;
    return false;
}

bool DesktopScrollBehavior::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Touch turned into mouse events keeps its own rules.
        if (mouse->source() != Qt::MouseEventNotSynthesized) return false;
        const bool desktop = !m_desktopLayout || m_desktopLayout();
        m_holdingMoves = !dragsWith(typeOf(mouse), desktop) && m_window->contentItem() &&
                         insideList(itemAt(m_window->contentItem(), mouse->scenePosition()));
        return false;
    }
    case QEvent::MouseMove:
        // The press and the release still reach the list's rows, so a click selects.
        return m_holdingMoves && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) m_holdingMoves = false;
        return false;
    default:
        return false;
    }
}

} // namespace zelv
