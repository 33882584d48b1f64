#include "foundation/async/loop_post.h"

#include <QMetaObject>
#include <QThread>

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

} // namespace zelv
