#pragma once

// The game-pad service as the interface sees it: an ordered list of handlers, each answering
// whether it used an action, told of connection changes. Actions are read by position: 0–3 up,
// down, left, right; 4 confirm; 5 and 13 back.

#include <QObject>

#include <functional>

namespace zelv {

class GamepadSource : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(int action)>;
    using QObject::QObject;

    // Appends a handler; the id removes it.
    virtual int addHandler(Handler handler) = 0;
    // Nothing when it is not there.
    virtual void removeHandler(int id) = 0;
    // Clears pending input; may be called repeatedly.
    virtual void start() = 0;

Q_SIGNALS:
    void connectionChanged();
};

} // namespace zelv
