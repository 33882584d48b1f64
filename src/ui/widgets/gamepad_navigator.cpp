/*
 * Registers one handler with the shared service once the item is complete, then turns each
 * numbered action into key events on the television shell or direct focus calls elsewhere. The
 * services must be set first: an item completed without a source returns early and stays
 * unregistered. The handler's result tells the source whether the action was used.
 */
#include "ui/widgets/gamepad_navigator.h"

#include "ui/widgets/gamepad_source.h"
#include "ui/widgets/router_port.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/ui_environment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickWindow>

namespace zelv {

namespace {
// A guarded pointer, so a navigator that outlives the service finds null in its destructor and
// skips the removal.
QPointer<GamepadSource> s_source;
} // namespace

GamepadNavigator::GamepadNavigator(QQuickItem* parent) : QQuickItem(parent) {}

GamepadNavigator::~GamepadNavigator() {
    if (m_handlerId && s_source) s_source->removeHandler(m_handlerId);
}

void GamepadNavigator::setServices(GamepadSource* source, RouterPort* router) {
    s_source = source;
    RouterPort::setCurrent(router);
}

GamepadSource* GamepadNavigator::source() {
    return s_source;
}

void GamepadNavigator::componentComplete() {
    QQuickItem::componentComplete();
    if (!s_source) return;
    // The source holds the handler as a plain function, so the guarded pointer makes a call after
    // the item's death answer false.
    QPointer<GamepadNavigator> self(this);
    m_handlerId = s_source->addHandler([self](int action) { return self && self->handle(action); });
    s_source->start();
    Q_EMIT registeredChanged();
}

bool GamepadNavigator::handle(int action) {
    if (UiEnvironment::instance().tvShell()) {
        switch (action) {
        case 0:
            return sendKey(Qt::Key_Up);
        case 1:
            return sendKey(Qt::Key_Down);
        case 2:
            return sendKey(Qt::Key_Left);
        case 3:
            return sendKey(Qt::Key_Right);
        case 4:
            return sendKey(Qt::Key_Select);
        case 5:
        case 13:
            return sendKey(Qt::Key_Back);
        default:
            return false;
        }
    }
    switch (action) {
    case 0:
        return move(int(FocusDirection::Up));
    case 1:
        return move(int(FocusDirection::Down));
    case 2:
        return move(int(FocusDirection::Left));
    case 3:
        return move(int(FocusDirection::Right));
    case 4:
        return activate();
    case 5:
    case 13:
        return back();
    default:
        return false;
    }
}

// Both events are delivered synchronously, so they can live on the stack and the press already
// carries its verdict on return. The release is sent even when the press was refused, and does not
// affect the result.
bool GamepadNavigator::sendKey(int key) {
    QQuickWindow* win = window();
    if (!win) return false;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QGuiApplication::sendEvent(win, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QGuiApplication::sendEvent(win, &release);
    return press.isAccepted();
}

bool GamepadNavigator::move(int direction) {
    QQuickItem* focus = window() ? window()->activeFocusItem() : nullptr;
    // The focus may sit inside its stop (a text field's editor).
    while (focus && !focus->property("tvFocusStop").toBool())
        focus = focus->parentItem();
    const bool isStop = focus != nullptr;
    if (!focus || !isStop) {
        // Nothing focused: the first stop in the navigator's scope.
        const QList<QQuickItem*> stops = FocusNavigator::focusStops(this);
        if (stops.isEmpty()) return false;
        stops.first()->forceActiveFocus(Qt::TabFocusReason);
        return true;
    }
    FocusNavigator navigator;
    return navigator.move(focus, direction);
}

bool GamepadNavigator::activate() {
    QQuickItem* focus = window() ? window()->activeFocusItem() : nullptr;
    // Climbs from the focused item outwards, testing an item for the method before testing whether
    // it is a stop. The stop itself may therefore answer, but nothing that contains it can be
    // activated by accident.
    for (QQuickItem* item = focus; item; item = item->parentItem()) {
        if (item->metaObject()->indexOfMethod("activate()") >= 0) {
            QMetaObject::invokeMethod(item, "activate");
            return true;
        }
        if (item->property("tvFocusStop").toBool()) break; // the focus stop itself offers no activate action
    }
    return false;
}

bool GamepadNavigator::back() {
    RouterPort* router = RouterPort::current();
    // With nothing to pop the action counts as unused.
    if (!router || !router->canPop()) return false;
    router->pop();
    return true;
}

} // namespace zelv
