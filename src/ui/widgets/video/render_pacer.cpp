#include "ui/widgets/video/render_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QTimer>

namespace zelv {

namespace {
constexpr int kFallbackMs = 100;
}

RenderPacer* RenderPacer::of(QQuickWindow* window) {
    if (!window) return nullptr;
    if (auto* pacer = window->findChild<RenderPacer*>(QString(), Qt::FindDirectChildrenOnly)) return pacer;
    return new RenderPacer(window);
}

RenderPacer::RenderPacer(QQuickWindow* window)
    : QObject(window), m_window(window), m_windowObject(window), m_fallback(new QTimer(this)) {
    m_fallback->setSingleShot(true);
    m_fallback->setInterval(kFallbackMs);
    connect(m_fallback, &QTimer::timeout, this, &RenderPacer::release);
    // Both on the render thread (the threaded loop), or on this one (the basic loop).
    connect(
        window, &QQuickWindow::beforeRendering, this, [this] { m_inFlight.store(true); },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            m_inFlight.store(false);
            QMetaObject::invokeMethod(this, &RenderPacer::release, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    window->installEventFilter(this);
}

bool RenderPacer::eventFilter(QObject* watched, QEvent* event) {
    // The threaded render loop syncs on the update request, and the sync waits until the render
    // thread has finished the frame it draws: the loop would stand still through a swap.
    // Compared as the object it was made with: the window sends its last events while it is no
    // longer a QQuickWindow (in QWindow's destructor), where reading it through the QPointer
    // would cast it to one.
    if (watched == m_windowObject && event->type() == QEvent::UpdateRequest && m_inFlight.load() &&
        !m_delivering) {
        m_updateHeld = true;
        holdFallback();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void RenderPacer::holdFallback() {
    if (!m_fallback->isActive()) m_fallback->start();
}

void RenderPacer::whenIdle(QObject* key, std::function<void()> apply) {
    if (!m_inFlight.load() && m_held.empty()) {
        apply();
        return;
    }
    for (Held& held : m_held)
        if (held.key == key) {
            held.apply = std::move(apply);
            return;
        }
    m_held.push_back({key, std::move(apply)});
    holdFallback();
}

void RenderPacer::release() {
    if (m_held.empty() && !m_updateHeld) return;
    // A frame that started since the swap holds them for its own.
    if (m_inFlight.load() && m_fallback->isActive()) return;
    m_fallback->stop();
    QPointer<RenderPacer> self(this);
    for (Held& held : std::exchange(m_held, {})) {
        if (held.key) held.apply();
        if (!self) return;
    }
    // The held request goes out now, with the changes just made: the render thread is idle, so
    // the sync takes only its own time.
    if (std::exchange(m_updateHeld, false) && m_window) {
        QEvent request(QEvent::UpdateRequest);
        m_delivering = true;
        QCoreApplication::sendEvent(m_window, &request);
        if (self) m_delivering = false;
    }
}

} // namespace zelv
