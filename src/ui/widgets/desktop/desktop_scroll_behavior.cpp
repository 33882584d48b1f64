#include "ui/widgets/desktop/desktop_scroll_behavior.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

#include <cmath>

namespace zelv {

namespace {

QInputDevice::DeviceType typeOf(const QPointerEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return device ? device->type() : QInputDevice::DeviceType::Unknown;
}

// The item that holds the pointer's grab: the grabbing item, or the item of a grabbing handler.
QQuickItem* grabbingItem(const QPointerEvent* event) {
    if (event->pointCount() == 0) return nullptr;
    QObject* grabber = event->exclusiveGrabber(event->points().first());
    if (auto* item = qobject_cast<QQuickItem*>(grabber)) return item;
    return grabber ? qobject_cast<QQuickItem*>(grabber->parent()) : nullptr;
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
        m_holdingMoves = !dragsWith(typeOf(mouse), desktop);
        return false;
    }
    case QEvent::MouseMove: {
        // Whether the press landed on a list shows in who holds it (a row of the list, or the
        // list itself); a hit test of the window would miss the items' stacking order. The press
        // and the release still reach the rows, so a click selects; a press that moved as far as
        // a drag is let go of, so that its release picks nothing.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_holdingMoves || mouse->buttons() == Qt::NoButton || !insideList(grabbingItem(mouse)))
            return false;
        const QEventPoint& point = mouse->points().first();
        const QPointF moved = point.scenePosition() - point.scenePressPosition();
        const int slop = QGuiApplication::styleHints()->startDragDistance();
        if (std::abs(moved.x()) > slop || std::abs(moved.y()) > slop)
            mouse->setExclusiveGrabber(point, nullptr);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) m_holdingMoves = false;
        return false;
    default:
        return false;
    }
}

} // namespace zelv
