#pragma once

// The change notification of the state objects: listeners connect to changed(). A request is
// delivered at once when no frame is being built, else once after the frame, however many
// requests the frame saw. Subclasses may close a quiet gate that drops ordinary requests, and
// count what they deliver. Loop only.

#include <QObject>

namespace zelv {

class ChangeNotifier : public QObject {
    Q_OBJECT

public:
    explicit ChangeNotifier(QObject* parent = nullptr);
    ~ChangeNotifier() override;

    // Dropped after dispose and while the quiet gate is closed.
    void notifyListeners();
    // Delivered even while the quiet gate is closed (never after dispose).
    void notifyListenersIgnoringGate();

    bool isDisposed() const { return m_disposed; }
    bool notifyScheduled() const { return m_notifyScheduled; }
    // Ends notification for good.
    virtual void disposeNotifier();

Q_SIGNALS:
    void changed();

protected:
    virtual bool quietGateClosed() const { return false; }
    // Called once per delivered notification, before the listeners.
    virtual void noteDelivered() {}
    void markDisposed() { m_disposed = true; }

private:
    void notifyNowOrDefer(bool respectGate);
    void fireDeferred();
    void deliver();

    bool m_disposed = false;
    bool m_notifyScheduled = false;
    // The pending deferred delivery honours the gate only when every request of its frame did.
    bool m_deferredRespectsGate = true;
};

} // namespace zelv
