#include "foundation/async/loop_post.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

#include <coroutine>

namespace zelv {

LoopContext::LoopContext() : m_object(new QObject) {}

LoopContext::~LoopContext() {
    // While the application object is being destroyed, its undelivered events are dropped under
    // the post lock: a context released by one of them must not post again (it would wait on
    // that lock for ever). The carrier is left to the process's end.
    if (QCoreApplication::closingDown()) return;
    m_object->deleteLater();
}

void LoopContext::post(std::function<void()> fn) const {
    QMetaObject::invokeMethod(m_object, std::move(fn), Qt::QueuedConnection);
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
struct NextPass {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        postToCurrentLoop([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<> nextLoopPass() {
    co_await NextPass{};
}

} // namespace zelv
