#include "ui/widgets/route_scope.h"

namespace zelv {

void RouteScope::setRouteId(int id) {
    if (m_routeId == id) return;
    m_routeId = id;
    Q_EMIT routeIdChanged();
}

int RouteScope::routeIdOf(const QQuickItem* item) {
    // An attached object is a child of its item, whether QML or mark() made it.
    for (const QQuickItem* p = item; p; p = p->parentItem()) {
        const auto* scope = p->findChild<RouteScope*>(QString(), Qt::FindDirectChildrenOnly);
        if (scope && scope->m_routeId != 0) return scope->m_routeId;
    }
    return 0;
}

void RouteScope::mark(QQuickItem* pageRoot, int routeId) {
    auto* scope = qobject_cast<RouteScope*>(qmlAttachedPropertiesObject<RouteScope>(pageRoot, true));
    // Outside a QML engine's types (a router's own tests) the object is made by hand.
    if (!scope) scope = pageRoot->findChild<RouteScope*>(QString(), Qt::FindDirectChildrenOnly);
    if (!scope) scope = new RouteScope(pageRoot);
    scope->setRouteId(routeId);
}

} // namespace zelv
