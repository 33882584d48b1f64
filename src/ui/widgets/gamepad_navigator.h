#pragma once

// Turns game-pad actions into focus moves, activation and Back. In the desktop layout it moves
// the focus itself; on the television shell it hands each action to the focused element as the
// remote's key (arrows, Select, Back), so the pad takes the very paths of the remote: the rail's
// rules, the deferred keyboard, a slider's steps, the back gate.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class GamepadSource;
class RouterPort;

class GamepadNavigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool registered READ registered NOTIFY registeredChanged)

public:
    explicit GamepadNavigator(QQuickItem* parent = nullptr);
    ~GamepadNavigator() override;

    // The game-pad service the navigators use and the router (RouterPort::current), set by the
    // application.
    static void setServices(GamepadSource* source, RouterPort* router);
    // The game-pad service (null when the application set none).
    static GamepadSource* source();

    bool registered() const { return m_handlerId != 0; }
    // The handler: true when the action was used.
    Q_INVOKABLE bool handle(int action);

Q_SIGNALS:
    void registeredChanged();

protected:
    void componentComplete() override;

private:
    bool move(int direction);
    bool activate();
    bool back();
    // Television: the action as a key press and release at the window's focus.
    bool sendKey(int key);

    int m_handlerId = 0;
};

} // namespace zelv
