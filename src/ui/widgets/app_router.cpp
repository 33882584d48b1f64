/*
 * Forwards navigation calls from QML to whichever RouterPort is current at the time of the call,
 * so replacing the port needs no change here.
 */
#include "ui/widgets/app_router.h"

#include "ui/widgets/router_port.h"

#include <QJSEngine>

namespace zelv {

AppRouter* AppRouter::create(QQmlEngine*, QJSEngine*) {
    static AppRouter* router = new AppRouter(); // process lifetime; QML never owns it
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    return router;
}

void AppRouter::push(const QString& location, const QVariant& extra) {
    if (RouterPort* router = RouterPort::current()) router->push(location, extra);
}

void AppRouter::go(const QString& location) {
    if (RouterPort* router = RouterPort::current()) router->go(location);
}

void AppRouter::back() {
    // canPop() is asked first, so pop() is not called when nothing can be popped.
    if (RouterPort* router = RouterPort::current(); router && router->canPop()) router->pop();
}

} // namespace zelv
