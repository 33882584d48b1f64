/*
 * Turns key presses into navigation. keyPressEvent hands the key to handle, which checks the
 * layout, maps the key with intentFor and drives the current router. The event is accepted only
 * when handle took it, and is otherwise ignored so that it can travel on to the parent items.
 */
#include "ui/widgets/desktop/desktop_shortcuts.h"

#include "foundation/host/desktop_ui.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/ui_environment.h"

#include <QKeyEvent>

namespace zelv {

DesktopShortcuts::DesktopShortcuts(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemIsFocusScope);
    // Holds the focus when no element inside does, so that the keys reach it.
    setFocus(true);
}

DesktopShortcuts::Intent DesktopShortcuts::intentFor(int key, Qt::KeyboardModifiers modifiers) {
    // Modifiers are compared as a whole below, so Control+Shift+K matches nothing. The keypad flag
    // is masked because macOS also sets it for arrow keys, which would break Alt+Left.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_K || key == Qt::Key_F) return Intent::openSearch;
        if (key == Qt::Key_Comma) return Intent::openSettings;
        return Intent::none;
    }
    if (mods == Qt::NoModifier && key == Qt::Key_Escape) return Intent::goBack;
    if (mods == Qt::AltModifier && key == Qt::Key_Left) return Intent::goBack;
    return Intent::none;
}

bool DesktopShortcuts::goBack(RouterPort& router) {
    AppMessenger& messenger = AppMessenger::instance();
    // One press takes one step: with a message showing over a route that can pop, the first Escape
    // hides the message and the second pops.
    if (messenger.visible()) {
        messenger.dismiss();
        return true;
    }
    if (router.canPop()) {
        router.pop();
        return true;
    }
    const QString path = router.currentPath();
    // Reached only with nothing left to pop, where these two screens would otherwise offer no way
    // back by key.
    if (path == QLatin1String("/player") || path == QLatin1String("/cast")) {
        router.go(QStringLiteral("/home"));
        return true;
    }
    return false;
}

bool DesktopShortcuts::handle(int key, Qt::KeyboardModifiers modifiers) {
    if (!UiEnvironment::instance().desktopUi() || !DesktopUi::enabled()) return false;
    const Intent intent = intentFor(key, modifiers);
    RouterPort* router = RouterPort::current();
    if (intent == Intent::none || !router) return false;
    switch (intent) {
    case Intent::openSearch:
        router->push(QStringLiteral("/search"));
        return true;
    case Intent::openSettings:
        router->go(QStringLiteral("/settings"));
        return true;
    case Intent::goBack:
        // The result is dropped on purpose of the key, not the step: Escape counts as taken even
        // when there was nowhere to go back to.
        goBack(*router);
        return true;
    case Intent::none:
        break;
    }
    return false;
}

void DesktopShortcuts::keyPressEvent(QKeyEvent* event) {
    if (handle(event->key(), event->modifiers()))
        event->accept();
    else
        event->ignore();
}

} // namespace zelv
