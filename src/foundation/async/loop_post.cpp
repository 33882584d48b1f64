#include "foundation/async/loop_post.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

#include <coroutine>

namespace zelv {

LoopContext::LoopContext() : m_object(new QObject) {}

LoopContext::~LoopContext() {
    // While the application tears down its posted events it holds their lock: a context
    // released by one of them must not post again (that deadlocks the exit). The process is
    // ending; the object is left to it.
    if (QCoreApplication::closingDown() || !QCoreApplication::instance()) return;
    // On its own thread the object goes at once: a deferred deletion stays queued, and is lost
    // with the object, when the loop never runs again (the end of a test, of the program).
    if (m_object->thread() == QThread::currentThread())
        delete m_object;
    else
        m_object->deleteLater();
}

void LoopContext::post(std::function<void()> fn) const {
    QMetaObject::invokeMethod(m_object, std::move(fn), Qt::QueuedConnection);
}

void LoopContext::runPosted() const {
    if (m_object->thread() != QThread::currentThread()) return;
    QCoreApplication::sendPostedEvents(m_object, QEvent::MetaCall);
}

void postToCurrentLoop(std::function<void()> fn) {
    // An object living on this thread carries the call; it deletes itself afterwards.
    auto* carrier = new QObject;
    QMetaObject::invokeMethod(
        carrier,
        [carrier, fn = std::move(fn)] {
            fn();
            carrier->deleteLater();
        },
        Qt::QueuedConnection);
}

namespace {
// Carries one call as a posted event, so that the event's priority orders it.
class LowPriorityCall final : public QObject {
public:
    explicit LowPriorityCall(std::function<void()> fn) : m_fn(std::move(fn)) {}
    static QEvent::Type eventType() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    bool event(QEvent* e) override {
        if (e->type() != eventType()) return QObject::event(e);
        auto fn = std::move(m_fn);
        deleteLater();
        if (fn) fn();
        return true;
    }

private:
    std::function<void()> m_fn;
};
} // namespace

void postToCurrentLoopAtLowPriority(std::function<void()> fn) {
    auto* carrier = new LowPriorityCall(std::move(fn));
    QCoreApplication::postEvent(carrier, new QEvent(LowPriorityCall::eventType()), Qt::LowEventPriority);
}

namespace {
// Carries one call on a zero timer. The loop delivers posted events before timers in a pass,
// so work resumed by a posted event after each slice kept a timer that came due meanwhile
// waiting for one more slice; a zero timer runs after the timers already due.
class AfterTimersCall final : public QObject {
public:
    explicit AfterTimersCall(std::function<void()> fn) : m_fn(std::move(fn)) {
        startTimer(0, Qt::PreciseTimer);
    }

protected:
    void timerEvent(QTimerEvent* e) override {
        killTimer(e->timerId());
        auto fn = std::move(m_fn);
        deleteLater();
        if (fn) fn();
    }

private:
    std::function<void()> m_fn;
};
} // namespace

void postToCurrentLoopAfterTimers(std::function<void()> fn) {
    new AfterTimersCall(std::move(fn)); // deletes itself once it has run
}

namespace {
struct NextPass {
    bool afterTimers = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        if (afterTimers)
            postToCurrentLoopAfterTimers([h] { h.resume(); });
        else
            postToCurrentLoop([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<> nextLoopPass() {
    co_await NextPass{};
}

QCoro::Task<> nextLoopPassAfterTimers() {
    co_await NextPass{.afterTimers = true};
}

} // namespace zelv
