#pragma once

// One Back press reaches a television screen on two paths (the key at the focused controls and
// the route's pop request). The gate refuses a press within 120 ms of the last one and swallows
// the next press for 400 ms after one that closed something; the dispatcher routes both paths
// through one gate and remembers a key-path press that nothing consumed. Times are UiClock's.

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

class QQuickItem;

namespace zelv {

// Whether the route page that holds the view is the topmost of its page stack (true when the
// view is in no page, or there is no router). Back at a player's controls counts only then.
bool tvRouteIsCurrent(const QQuickItem* view);

class TvBackGate : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr int kClaimMs = 120;
    static constexpr int kAbsorbMs = 400;

    using QObject::QObject;

    Q_INVOKABLE bool claim();
    Q_INVOKABLE void armAbsorbLeave();
    Q_INVOKABLE bool takeAbsorbLeave();
    Q_INVOKABLE void reset();

private:
    std::optional<int64_t> m_lastClaim;
    std::optional<int64_t> m_absorbUntil;
};

class TvBackDispatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A QML function answering true when it closed something.
    Q_PROPERTY(QJSValue handler READ jsHandler WRITE setJsHandler NOTIFY handlerChanged)

public:
    using Handler = std::function<bool()>;

    explicit TvBackDispatcher(QObject* parent = nullptr);

    TvBackGate& gate() { return *m_gate; }
    void setHandler(Handler handler);
    QJSValue jsHandler() const { return m_jsHandler; }
    void setJsHandler(const QJSValue& handler);

    // The key path: true when the press is swallowed or consumed.
    Q_INVOKABLE bool handleKey();
    // The route path: true when the screen stays.
    Q_INVOKABLE bool handle();
    Q_INVOKABLE bool takeLeavePending();
    Q_INVOKABLE void detach();

    bool leavePending() const { return m_leavePending; }

Q_SIGNALS:
    void handlerChanged();

private:
    bool callHandler();

    TvBackGate* m_gate;
    Handler m_handler;
    QJSValue m_jsHandler;
    bool m_leavePending = false;
};

} // namespace zelv
