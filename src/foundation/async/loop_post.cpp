#include "foundation/async/loop_post.h"

#include "foundation/async/dropped_calls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace zelv {

namespace {

bool applicationEnding() {
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

struct DroppedCalls {
    std::mutex mutex;
    std::vector<std::function<void()>> calls;
    std::vector<QObject*> carriers;
    QStringList names;
    std::set<QObject*> waitingTimers; // AfterTimersCall below
};

// Never destroyed: what it keeps stays reachable up to the leak check at the very end.
DroppedCalls& droppedCalls() {
    static auto* calls = new DroppedCalls;
    return *calls;
}

QString callName(const std::function<void()>& fn) {
    const char* mangled = fn.target_type().name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

#ifdef ZELV_SANITIZED
QString callsNote();
// Beside the leak check's report, which runs after it.
void printDroppedCalls() {
    const QString note = callsNote();
    if (!note.isEmpty()) std::fputs(note.toUtf8().constData(), stderr);
}
[[maybe_unused]] const bool kPrintsDroppedCallsAtExit = (std::atexit(printDroppedCalls), true);
#endif

// A call dropped unrun: kept while the application ends (see dropped_calls.h), otherwise let go.
void keepDropped(std::function<void()> fn, QObject* carrier) {
    if (!applicationEnding()) return;
    DroppedCalls& dropped = droppedCalls();
    std::lock_guard lock(dropped.mutex);
    dropped.names.append(callName(fn));
    dropped.calls.push_back(std::move(fn));
    if (carrier) dropped.carriers.push_back(carrier);
}

// A call on its way to the loop; destroyed before it ran, it goes to keepDropped. The carrier,
// when there is one, is the object the call was posted to, deleted once the call has run.
class PostedCall {
public:
    explicit PostedCall(std::function<void()> fn, QObject* carrier = nullptr)
        : m_fn(std::move(fn)), m_carrier(carrier) {}
    PostedCall(PostedCall&& other) noexcept
        : m_fn(std::exchange(other.m_fn, nullptr)), m_carrier(other.m_carrier) {}
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;
    PostedCall& operator=(PostedCall&&) = delete;
    ~PostedCall() {
        if (m_fn) keepDropped(std::move(m_fn), m_carrier);
    }

    void operator()() {
        const std::function<void()> fn = std::exchange(m_fn, nullptr);
        if (fn) fn();
        if (m_carrier) m_carrier->deleteLater();
    }

private:
    std::function<void()> m_fn;
    QObject* m_carrier;
};

} // namespace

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
    QMetaObject::invokeMethod(m_object, PostedCall(std::move(fn)), Qt::QueuedConnection);
}

void LoopContext::runPosted() const {
    if (m_object->thread() != QThread::currentThread()) return;
    QCoreApplication::sendPostedEvents(m_object, QEvent::MetaCall);
}

void postToCurrentLoop(std::function<void()> fn) {
    // An object living on this thread carries the call; it deletes itself afterwards.
    auto* carrier = new QObject;
    QMetaObject::invokeMethod(carrier, PostedCall(std::move(fn), carrier), Qt::QueuedConnection);
}

namespace {
// Carries one call as a posted event, so that the event's priority orders it. The event holds
// the call: one dropped unrun goes where every dropped call goes.
class LowPriorityEvent final : public QEvent {
public:
    LowPriorityEvent(std::function<void()> fn, QObject* carrier)
        : QEvent(eventType()), call(std::move(fn), carrier) {}
    static QEvent::Type eventType() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    PostedCall call;
};

class LowPriorityCall final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != LowPriorityEvent::eventType()) return QObject::event(e);
        static_cast<LowPriorityEvent*>(e)->call(); // deletes this object later
        return true;
    }
};
} // namespace

void postToCurrentLoopAtLowPriority(std::function<void()> fn) {
    auto* carrier = new LowPriorityCall;
    QCoreApplication::postEvent(carrier, new LowPriorityEvent(std::move(fn), carrier), Qt::LowEventPriority);
}

namespace {
// Carries one call on a zero timer. The loop delivers posted events before timers in a pass,
// so work resumed by a posted event after each slice kept a timer that came due meanwhile
// waiting for one more slice; a zero timer runs after the timers already due. Until it runs it
// is in the list of waiting timer calls: one still waiting at the end stays reachable there
// after the event dispatcher and its timers are gone, and counts as dropped.
class AfterTimersCall final : public QObject {
public:
    explicit AfterTimersCall(std::function<void()> fn) : m_fn(std::move(fn)) {
        {
            DroppedCalls& dropped = droppedCalls();
            std::lock_guard lock(dropped.mutex);
            dropped.waitingTimers.insert(this);
        }
        startTimer(0, Qt::PreciseTimer);
    }
    QString name() const { return callName(m_fn); }

protected:
    void timerEvent(QTimerEvent* e) override {
        killTimer(e->timerId());
        {
            DroppedCalls& dropped = droppedCalls();
            std::lock_guard lock(dropped.mutex);
            dropped.waitingTimers.erase(this);
        }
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

#ifdef ZELV_SANITIZED
namespace {
QString callsNote() {
    const QStringList names = callsDroppedAtExit();
    if (names.isEmpty()) return {};
    QString note = QStringLiteral("zelv: %1 call(s) posted to the loop were still waiting at the "
                                  "application's end, kept unrun:\n")
                       .arg(names.size());
    for (const QString& name : names)
        note += u"  " + name + u'\n';
    return note;
}
} // namespace
#endif

QStringList callsDroppedAtExit() {
    DroppedCalls& dropped = droppedCalls();
    std::lock_guard lock(dropped.mutex);
    QStringList names = dropped.names;
    // A timer call still waiting once the application ends never runs.
    if (applicationEnding())
        for (QObject* call : dropped.waitingTimers)
            names.append(static_cast<AfterTimersCall*>(call)->name());
    return names;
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
