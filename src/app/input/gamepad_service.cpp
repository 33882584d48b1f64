#include "app/input/gamepad_service.h"

namespace zelv {

GamepadService::GamepadService(std::unique_ptr<GamepadInputSource> source, QObject* parent)
    : GamepadSource(parent), m_source(std::move(source)) {}

GamepadService::~GamepadService() {
    stop();
}

GamepadService& GamepadService::instance() {
    static GamepadService* service = new GamepadService();
    return *service;
}

int GamepadService::addHandler(Handler handler) {
    const int id = m_nextId++;
    m_handlers.append({id, std::move(handler)});
    return id;
}

void GamepadService::removeHandler(int id) {
    for (qsizetype i = 0; i < m_handlers.size(); ++i) {
        if (m_handlers[i].first == id) {
            m_handlers.removeAt(i);
            return;
        }
    }
}

void GamepadService::start() {
    if (m_disposed) return;
    m_decoder.reset();
    if (m_listening || !m_source) return;
    m_listening = true;
    m_source->start([this](GamepadAction action) { deliver(action); }, [this](bool on) { setConnected(on); });
}

void GamepadService::stop() {
    if (m_listening && m_source) m_source->stop();
    m_listening = false;
    m_decoder.reset();
}

void GamepadService::dispose() {
    stop();
    setConnected(false);
    m_handlers.clear();
    m_disposed = true;
}

bool GamepadService::deliver(GamepadAction action) {
    if (!m_listening) return false;
    // A copy: a handler may add or remove handlers.
    const auto handlers = m_handlers;
    for (auto it = handlers.crbegin(); it != handlers.crend(); ++it)
        if (it->second && it->second(static_cast<int>(action))) return true;
    return false;
}

void GamepadService::setConnected(bool on) {
    if (m_connected == on) return;
    m_connected = on;
    Q_EMIT connectionChanged();
}

} // namespace zelv
