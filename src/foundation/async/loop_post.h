#pragma once

// Posting work to the event loop of the thread that created a LoopContext, from any thread.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace zelv {

class LoopContext {
public:
    // Binds to the calling thread's event loop.
    LoopContext();
    ~LoopContext();
    LoopContext(const LoopContext&) = delete;
    LoopContext& operator=(const LoopContext&) = delete;

    // Runs fn on the bound loop later; dropped when the context is gone. Thread-safe.
    void post(std::function<void()> fn) const;
    // Runs now the calls posted so far, when called on the bound thread (elsewhere: nothing), so
    // that an owner about to let the context go delivers what its workers posted before they ended.
    void runPosted() const;

private:
    QObject* m_object;
};

// Runs fn on the calling thread's loop, after the events already queued.
void postToCurrentLoop(std::function<void()> fn);

// Runs fn on the calling thread's loop at low event priority: after the events of normal
// priority queued before it is delivered.
void postToCurrentLoopAtLowPriority(std::function<void()> fn);

// Runs fn on the calling thread's loop after the events queued and after the timers that are
// due by then: a posted call runs before a timer that came due in the same pass.
void postToCurrentLoopAfterTimers(std::function<void()> fn);

// Resumes on the next pass of the calling thread's loop, after the events already queued.
QCoro::Task<> nextLoopPass();
// The same, also after the timers due by then.
QCoro::Task<> nextLoopPassAfterTimers();

} // namespace zelv
