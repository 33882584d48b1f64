#pragma once

// Holds the scene changes that can wait a frame (the position labels, the statistics, the next
// video picture) while the window's render thread draws and swaps a frame. Asked for then, a
// change makes the window's next sync hold the loop until the swap is over, which waits for the
// display (up to two refreshes). What is held goes out once the frame is swapped: each key once,
// with its latest change. The window's own update requests (any item's change, an animation's
// step) wait the same way, so no sync begins while a frame is in flight.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <vector>

class QQuickWindow;
class QTimer;

namespace zelv {

class RenderPacer : public QObject {
    Q_OBJECT

public:
    // The window's pacer, made on first use; null without a window.
    static RenderPacer* of(QQuickWindow* window);

    // Runs apply now while no frame is in flight, else once that frame is swapped. A later call
    // with the same key replaces the change held for it; nothing runs for a key that is gone.
    void whenIdle(QObject* key, std::function<void()> apply);
    bool frameInFlight() const { return m_inFlight.load(); }
    int heldCount() const { return int(m_held.size()); }
    bool updateHeld() const { return m_updateHeld; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RenderPacer(QQuickWindow* window);
    void release();
    void holdFallback();

    struct Held {
        QPointer<QObject> key;
        std::function<void()> apply;
    };
    // Set by the render thread from the start of a frame's rendering until its swap.
    std::atomic<bool> m_inFlight{false};
    std::vector<Held> m_held;
    QPointer<QQuickWindow> m_window;
    // The window's identity for the event filter, never dereferenced.
    const QObject* m_windowObject = nullptr;
    // The window asked for a sync while a frame was in flight; it gets it after the swap.
    bool m_updateHeld = false;
    // Sending it: the fallback lets it through even while a frame is still in flight.
    bool m_delivering = false;
    // A frame that is drawn but never swapped (the window hidden meanwhile) still lets go.
    QTimer* m_fallback = nullptr;
};

} // namespace zelv
