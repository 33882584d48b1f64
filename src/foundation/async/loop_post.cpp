#include "foundation/async/loop_post.h"

#include <QMetaObject>
#include <QThread>

#include <coroutine>

namespace zelv {

LoopContext::LoopContext() : m_object(new QObject) {}

LoopContext::~LoopContext() {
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
