#pragma once

// The application's one message bar: one message at a time. Showing a message first clears the
// bar (the message on screen leaves with its exit animation, queued ones are dropped), then
// shows the new one once the old has left. Each closes by itself after the display time.
// Times run on UiClock.

#include "foundation/async/timer_source.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class AppMessenger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY stateChanged)
    // Where the action goes ("/downloads"); empty: the action only closes the message.
    Q_PROPERTY(QString actionRoute READ actionRoute NOTIFY stateChanged)
    // A message is on screen (showing or leaving).
    Q_PROPERTY(bool visible READ visible NOTIFY stateChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY stateChanged)
    Q_PROPERTY(int currentId READ currentId NOTIFY stateChanged)
    Q_PROPERTY(int exitMs READ exitMs CONSTANT)

public:
    static constexpr int kDisplayMs = 4000;
    static constexpr int kExitMs = 250;

    // The application's, the one QML sees.
    static AppMessenger& instance();
    static AppMessenger* create(QQmlEngine*, QJSEngine*);
    // A messenger of its own (tests). No default constructor: with one, QML would make a
    // singleton of its own instead of asking create().
    explicit AppMessenger(QObject* parent);
    ~AppMessenger() override;

    // Returns the message's id (its controller's handle).
    Q_INVOKABLE int showMessage(const QString& text, const QString& actionLabel = {},
                                const QString& actionRoute = {});
    // The close button or the action: the message leaves.
    Q_INVOKABLE void dismiss();
    // Drops everything at once (tests, screen teardown).
    Q_INVOKABLE void clearNow();

    QString text() const { return m_current ? m_current->text : QString(); }
    QString actionLabel() const { return m_current ? m_current->action : QString(); }
    QString actionRoute() const { return m_current ? m_current->route : QString(); }
    bool visible() const { return m_current.has_value(); }
    bool leaving() const { return m_leaving; }
    int currentId() const { return m_current ? m_current->id : 0; }
    int exitMs() const { return kExitMs; }

Q_SIGNALS:
    void stateChanged();
    void shown(int id);
    void closed(int id);

private:
    struct Message {
        int id = 0;
        QString text;
        QString action;
        QString route;
    };
    void present(Message message);
    void startLeaving();
    void finishLeaving();
    LoopTimer& timer();

    std::optional<Message> m_current;
    std::optional<Message> m_queued;
    bool m_leaving = false;
    int m_nextId = 1;
    std::unique_ptr<LoopTimer> m_timer;
};

} // namespace zelv
