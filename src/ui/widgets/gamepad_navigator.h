#pragma once

// Turns game-pad actions into focus moves, activation and Back in the desktop layout; in the
// television layout it registers nothing (the focus stops take the pad's keys themselves).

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

    int m_handlerId = 0;
};

} // namespace zelv
