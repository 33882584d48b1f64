#pragma once

// Posting work to the event loop of the thread that created a LoopContext, from any thread.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>

namespace zelv {

// An answer posted to a loop that can no longer run it: the application ended with it still
// queued, or its queue went with the object that carried it.
class LoopGone : public std::exception {
public:
    const char* what() const noexcept override { return "the event loop to answer on is gone"; }
};

class LoopContext {
public:
    // Binds to the calling thread's event loop.
    LoopContext();
    ~LoopContext();
    LoopContext(const LoopContext&) = delete;
    LoopContext& operator=(const LoopContext&) = delete;

    // Runs fn on the bound loop later; dropped when the context is gone. Thread-safe.
    void post(std::function<void()> fn) const;
    // The same for an answer that something waits for: exactly one of the two runs, on the bound
    // thread. fn when the loop delivers it; undeliverable instead when it can no longer be
    // delivered (the application ends with it queued, the context's queue goes first), so that a
    // coroutine waiting for the answer ends with an error rather than staying parked for good.
    void post(std::function<void()> fn, std::function<void()> undeliverable) const;
    // Runs now the calls posted so far, when called on the bound thread (elsewhere: nothing), so
    // that an owner about to let the context go delivers what its workers posted before they ended.
    void runPosted() const;

private:
    QObject* m_object;
};

// Runs fn on the calling thread's loop, after the events already queued.
void postToCurrentLoop(std::function<void()> fn);
// The same with undeliverable run instead when the loop can no longer run fn (LoopContext::post).
void postToCurrentLoop(std::function<void()> fn, std::function<void()> undeliverable);

// Runs fn on the calling thread's loop at low event priority: after the events of normal
// priority queued before it is delivered.
void postToCurrentLoopAtLowPriority(std::function<void()> fn);

// Runs fn on the calling thread's loop after the events queued and after the timers that are
// due by then: a posted call runs before a timer that came due in the same pass.
void postToCurrentLoopAfterTimers(std::function<void()> fn);
void postToCurrentLoopAfterTimers(std::function<void()> fn, std::function<void()> undeliverable);

// Resumes on the next pass of the calling thread's loop, after the events already queued; fails
// with LoopGone when that pass never comes.
QCoro::Task<> nextLoopPass();
// The same, also after the timers due by then.
QCoro::Task<> nextLoopPassAfterTimers();

} // namespace zelv
