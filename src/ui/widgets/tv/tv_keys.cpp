/*
 * Sorts key codes into back, select and menu keys and keeps a list of the keys now held down. An
 * event filter on the application feeds that list from presses and releases and passes the events
 * on. Views read it through anySelectKeyPressed.
 */
#include "ui/widgets/tv/tv_keys.h"

#include "ui/widgets/tv/tv_back_gate.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace zelv {

bool isTvBackKey(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_Back;
}

bool isTvSelectKey(int key) {
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

bool isTvMenuKey(int key) {
    return key == Qt::Key_Menu;
}

PressedKeys& PressedKeys::instance() {
    static PressedKeys* keys = new PressedKeys(); // process lifetime
    return *keys;
}

void PressedKeys::notePress(int key) {
    // One press can pass the filter several times as it is delivered to one object after another,
    // so a key is listed once at most.
    if (!m_pressed.contains(key)) m_pressed.append(key);
}

void PressedKeys::noteRelease(int key) {
    m_pressed.removeAll(key);
}

bool PressedKeys::anySelectKeyPressed() const {
    // With Enter and Space both held, releasing one still leaves this true.
    for (int key : m_pressed)
        if (isTvSelectKey(key)) return true;
    return false;
}

void PressedKeys::clear() {
    m_pressed.clear();
}

void PressedKeys::installOnApplication() {
    // Without an application object nothing is installed, so this has to run after the application
    // is created.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool PressedKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key can produce repeated releases and presses; counting those would make it look
        // released in between.
        if (!key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress)
                notePress(key->key());
            else
                noteRelease(key->key());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TvKeys::routeIsCurrent(QQuickItem* view) const {
    return tvRouteIsCurrent(view);
}

} // namespace zelv
