#include "foundation/async/loop_post.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELV_THREAD_SANITIZER 1
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif
#endif

namespace zelv {

namespace {

// A call posted to a context's loop. ThreadSanitizer does not see the lock under which Qt hands
// a posted event to its thread (Qt's mutexes are futexes inside an uninstrumented library), so
// the hand-over is told to it here: what the poster wrote before posting happens before the
// call runs, or is dropped, on the loop's thread.
class LoopCall final : public QEvent {
public:
    explicit LoopCall(std::function<void()> fn) : QEvent(eventType()), m_fn(std::move(fn)) {}
    ~LoopCall() override { takenOver(); }
    static QEvent::Type eventType() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    void handOver() {
#ifdef ZELV_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }
    void run() {
        takenOver();
        if (m_fn) m_fn();
    }

private:
    void takenOver() {
#ifdef ZELV_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
    }
    std::function<void()> m_fn;
};

class LoopCarrier final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != LoopCall::eventType()) return QObject::event(e);
        static_cast<LoopCall*>(e)->run();
        return true;
    }
};

} // namespace

LoopContext::LoopContext() : m_object(new LoopCarrier) {}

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

namespace {

// One answer on its way to a loop, and what to do when that loop can no longer take it. It is
// in the registry until one of the two has been chosen, so that the application's end can still
// choose for the answers left queued: past that point Qt drops its queue without running it.
struct Answer {
    std::function<void()> fn;
    std::function<void()> undeliverable;
    QThread* thread = nullptr;
    uint64_t seq = 0;
    std::atomic<bool> taken{false};

    bool take() { return !taken.exchange(true, std::memory_order_acq_rel); }
    ~Answer();
};

struct AnswerRegistry {
    std::mutex mutex;
    std::map<uint64_t, std::weak_ptr<Answer>> queued; // in the order posted
    uint64_t nextSeq = 0;
    bool routineArmed = false;
};

AnswerRegistry& answers() {
    // Never destroyed: answers may end after the statics (a worker's last post).
    static auto* registry = new AnswerRegistry;
    return *registry;
}

void forget(const Answer& a) {
    auto& r = answers();
    std::lock_guard lock(r.mutex);
    r.queued.erase(a.seq);
}

void runUndeliverable(std::function<void()> undeliverable, std::function<void()> fn) {
    // The answer's captures go here too, while posting still works: dropped by Qt's own teardown
    // they would end under its queue's lock.
    try {
        if (undeliverable) undeliverable();
    } catch (...) {
    }
    fn = {};
    undeliverable = {};
}

// Runs at the application's end, before Qt drops the events still queued: every answer queued
// for this thread is refused, in the order posted, until none is left (a refusal may lead to
// new work that posts again).
void refuseQueuedAnswers() {
    auto& r = answers();
    QThread* here = QThread::currentThread();
    for (;;) {
        std::vector<std::shared_ptr<Answer>> due;
        {
            std::lock_guard lock(r.mutex);
            r.routineArmed = false;
            for (auto it = r.queued.begin(); it != r.queued.end();) {
                std::shared_ptr<Answer> a = it->second.lock();
                if (!a) {
                    it = r.queued.erase(it);
                } else if (a->thread == here && a->take()) {
                    due.push_back(std::move(a));
                    it = r.queued.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (due.empty()) return;
        for (const auto& a : due)
            runUndeliverable(std::move(a->undeliverable), std::move(a->fn));
    }
}

Answer::~Answer() {
    if (taken.load(std::memory_order_acquire)) return;
    forget(*this);
    // Dropped unrun while its loop still works (its carrier went first): refused here, on its
    // thread. During Qt's own teardown the queue's lock is held, and nothing may post: left.
    if (thread != QThread::currentThread() || QCoreApplication::closingDown()) return;
    runUndeliverable(std::move(undeliverable), std::move(fn));
}

// The call that carries an answer to its loop.
std::function<void()> carryAnswer(std::function<void()> fn, std::function<void()> undeliverable,
                                  QThread* thread) {
    auto a = std::make_shared<Answer>();
    a->fn = std::move(fn);
    a->undeliverable = std::move(undeliverable);
    a->thread = thread;
    auto& r = answers();
    {
        std::lock_guard lock(r.mutex);
        a->seq = r.nextSeq++;
        r.queued.emplace(a->seq, a);
        if (!r.routineArmed) {
            r.routineArmed = true;
            qAddPostRoutine(&refuseQueuedAnswers);
        }
    }
    return [a] {
        if (!a->take()) return;
        forget(*a);
        // Run in place: the captures end with the carrier, after its delivery, as a plain post's do.
        if (a->fn) a->fn();
    };
}

} // namespace

void LoopContext::post(std::function<void()> fn) const {
    auto* call = new LoopCall(std::move(fn));
    call->handOver();
    QCoreApplication::postEvent(m_object, call);
}

void LoopContext::post(std::function<void()> fn, std::function<void()> undeliverable) const {
    post(carryAnswer(std::move(fn), std::move(undeliverable), m_object->thread()));
}

void LoopContext::runPosted() const {
    if (m_object->thread() != QThread::currentThread()) return;
    QCoreApplication::sendPostedEvents(m_object, LoopCall::eventType());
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

void postToCurrentLoop(std::function<void()> fn, std::function<void()> undeliverable) {
    postToCurrentLoop(carryAnswer(std::move(fn), std::move(undeliverable), QThread::currentThread()));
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
    // On the application's thread the application holds it: a call still waiting at its end goes
    // with it, rather than staying with its captures to the exit.
    explicit AfterTimersCall(std::function<void()> fn) : QObject(applicationHere()), m_fn(std::move(fn)) {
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
    static QObject* applicationHere() {
        QCoreApplication* app = QCoreApplication::instance();
        return app && app->thread() == QThread::currentThread() ? app : nullptr;
    }

    std::function<void()> m_fn;
};
} // namespace

void postToCurrentLoopAfterTimers(std::function<void()> fn) {
    new AfterTimersCall(std::move(fn)); // deletes itself once it has run
}

void postToCurrentLoopAfterTimers(std::function<void()> fn, std::function<void()> undeliverable) {
    postToCurrentLoopAfterTimers(
        carryAnswer(std::move(fn), std::move(undeliverable), QThread::currentThread()));
}

namespace {
struct NextPass {
    bool afterTimers = false;
    bool gone = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        auto resume = [h] { h.resume(); };
        auto refuse = [h, gone = &gone] {
            *gone = true;
            h.resume();
        };
        if (afterTimers)
            postToCurrentLoopAfterTimers(resume, refuse);
        else
            postToCurrentLoop(resume, refuse);
    }
    void await_resume() const {
        if (gone) throw LoopGone();
    }
};
} // namespace

QCoro::Task<> nextLoopPass() {
    co_await NextPass{};
}

QCoro::Task<> nextLoopPassAfterTimers() {
    co_await NextPass{.afterTimers = true};
}

} // namespace zelv
