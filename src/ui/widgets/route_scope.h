#pragma once

// Which route page holds an item: the router writes RouteScope.routeId on the root item of each
// page it shows; every item below reads the nearest one (0 outside any page).

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace zelv {

class RouteScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(RouteScope)
    QML_UNCREATABLE("RouteScope is an attached property")
    Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)

public:
    using QObject::QObject;
    static RouteScope* qmlAttachedProperties(QObject* object) { return new RouteScope(object); }

    int routeId() const { return m_routeId; }
    void setRouteId(int id);

    // The nearest page id set on the item or above it; 0 when it is in no page.
    static int routeIdOf(const QQuickItem* item);
    // Marks an item as the root of a page (for routers written in C++).
    static void mark(QQuickItem* pageRoot, int routeId);

Q_SIGNALS:
    void routeIdChanged();

private:
    int m_routeId = 0;
};

} // namespace zelv
