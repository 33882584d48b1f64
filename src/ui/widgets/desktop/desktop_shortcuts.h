#pragma once

// The desktop layout's application-wide shortcuts. The item wraps the application's content and
// is a focus scope: keys that no focused element inside handled propagate up to it. In the
// television layout it binds nothing.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class RouterPort;

class DesktopShortcuts : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    enum class Intent { none, openSearch, openSettings, goBack };

    explicit DesktopShortcuts(QQuickItem* parent = nullptr);

    // Exactly the listed modifiers (the keypad flag aside): Control+K and Control+F open the
    // search, Control+Comma the settings, Escape and Alt+Left go back.
    static Intent intentFor(int key, Qt::KeyboardModifiers modifiers);

    // Steps back: hides the message showing, else pops the router, else leaves "/player" or
    // "/cast" for "/home". Dialogs and sheets close themselves first (they hold the focus and
    // take the key). False when nothing applied.
    static bool goBack(RouterPort& router);

    // What the key did; false (not taken) in the television layout or for any other key.
    bool handle(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zelv
