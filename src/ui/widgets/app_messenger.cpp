/*
 * Shows one short message at a time and holds at most one more in waiting. A message passes from
 * shown to leaving to closed, and a single timer drives both steps, with m_leaving telling its
 * callback which one has ended. A new message hastens the current one's exit and is presented once
 * that exit finishes.
 */
#include "ui/widgets/app_messenger.h"

#include "ui/widgets/ui_clock.h"

#include <QJSEngine>

namespace zelv {

AppMessenger& AppMessenger::instance() {
    static AppMessenger* messenger = new AppMessenger(nullptr); // process lifetime; QML never owns it
    return *messenger;
}

AppMessenger* AppMessenger::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AppMessenger::AppMessenger(QObject* parent) : QObject(parent) {
    // The timer came from the old clock source; dropping it makes timer() create a new one on next
    // use.
    connect(&UiClock::instance(), &UiClock::sourceChanged, this, [this] { m_timer.reset(); });
}

AppMessenger::~AppMessenger() = default;

LoopTimer& AppMessenger::timer() {
    if (!m_timer)
        m_timer = UiClock::instance().newTimer([this] {
            if (m_leaving)
                finishLeaving();
            else
                startLeaving();
        });
    return *m_timer;
}

int AppMessenger::showMessage(const QString& text, const QString& actionLabel, const QString& actionRoute) {
    Message message{m_nextId++, text, actionLabel, actionLabel.isEmpty() ? QString() : actionRoute};
    const int id = message.id;
    // The newest message wins the waiting place. If A is shown and B then C arrive, A leaves, C
    // follows, and B is dropped without a shown or closed signal.
    m_queued.reset();
    if (!m_current) {
        present(std::move(message));
        return id;
    }
    m_queued = std::move(message);
    if (!m_leaving) startLeaving();
    return id;
}

void AppMessenger::dismiss() {
    if (m_current && !m_leaving) startLeaving();
}

// Skips the exit phase and drops the waiting message too. The timer stops first, so no pending
// callback runs against the cleared state.
void AppMessenger::clearNow() {
    if (m_timer) m_timer->stop();
    const int id = currentId();
    m_current.reset();
    m_queued.reset();
    m_leaving = false;
    if (id) Q_EMIT closed(id);
    Q_EMIT stateChanged();
}

void AppMessenger::present(Message message) {
    m_current = std::move(message);
    m_leaving = false;
    timer().start(std::chrono::milliseconds(kDisplayMs), false);
    Q_EMIT stateChanged();
    Q_EMIT shown(m_current->id);
}

void AppMessenger::startLeaving() {
    m_leaving = true;
    timer().start(std::chrono::milliseconds(kExitMs), false);
    Q_EMIT stateChanged();
}

void AppMessenger::finishLeaving() {
    const int id = currentId();
    m_current.reset();
    m_leaving = false;
    Q_EMIT closed(id);
    if (m_queued) {
        // Moved out and the slot emptied before present(), whose signals may lead a handler to
        // call showMessage() again.
        Message next = std::move(*m_queued);
        m_queued.reset();
        present(std::move(next));
    } else {
        Q_EMIT stateChanged();
    }
}

} // namespace zelv
