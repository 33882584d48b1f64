#pragma once

// The one place game-controller actions are delivered to whoever wants them (the focus
// navigator, the player controls). Without an input source (the Linux host has none yet) the
// service starts and stops as usual and delivers nothing.

#include "ui/widgets/gamepad_source.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

namespace zelv {

// The 14 actions, handled by position.
enum class GamepadAction {
    up,
    down,
    left,
    right,
    activate,
    back,
    mute,
    cinema,
    slower,
    faster,
    jumpBack,
    jumpForward,
    settings,
    exit
};

// The decoding state of one controller connection.
struct GamepadDecoder {
    QSet<GamepadAction> held;
    QSet<GamepadAction> repeated;
    QMap<GamepadAction, std::chrono::milliseconds> pressedAt;

    void reset() {
        held.clear();
        repeated.clear();
        pressedAt.clear();
    }
    bool isEmpty() const { return held.isEmpty() && repeated.isEmpty() && pressedAt.isEmpty(); }
};

// A platform's controller reports, already decoded into actions.
class GamepadInputSource {
public:
    virtual ~GamepadInputSource() = default;
    virtual void start(std::function<void(GamepadAction)> onAction,
                       std::function<void(bool)> onConnection) = 0;
    virtual void stop() = 0;
};

class GamepadService final : public GamepadSource {
    Q_OBJECT

public:
    explicit GamepadService(std::unique_ptr<GamepadInputSource> source = nullptr, QObject* parent = nullptr);
    ~GamepadService() override;

    static GamepadService& instance();

    int addHandler(Handler handler) override;
    void removeHandler(int id) override;
    // Begins listening; again does no harm.
    void start() override;
    // Drops the subscription and resets the decoder, so that no action stays pressed.
    void stop();
    void dispose();

    // Asks the handlers, the most recently added first, until one uses the action.
    bool deliver(GamepadAction action);

    bool connected() const { return m_connected; }
    bool listening() const { return m_listening; }
    int handlerCount() const { return static_cast<int>(m_handlers.size()); }
    GamepadDecoder& decoder() { return m_decoder; }

private:
    void setConnected(bool on);

    std::unique_ptr<GamepadInputSource> m_source;
    GamepadDecoder m_decoder;
    QList<std::pair<int, Handler>> m_handlers;
    int m_nextId = 1;
    bool m_listening = false;
    bool m_connected = false;
    bool m_disposed = false;
};

} // namespace zelv
