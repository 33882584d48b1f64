#pragma once

// Counting semaphore for coroutines on the event loop (slots for background requests …).
// Waiters are served in the order they asked.

#include <coroutine>
#include <deque>

namespace zelv {

class AsyncSemaphore {
public:
    explicit AsyncSemaphore(int count) : m_free(count) {}

    int available() const { return m_free; }
    int waiting() const { return int(m_waiters.size()); }
    bool tryAcquire() {
        if (m_free <= 0 || !m_waiters.empty()) return false;
        --m_free;
        return true;
    }
    // Hands the slot to the longest waiter, or returns it.
    void release() {
        if (!m_waiters.empty()) {
            auto h = m_waiters.front();
            m_waiters.pop_front();
            h.resume();
            return;
        }
        ++m_free;
    }

    struct Awaiter {
        AsyncSemaphore& sem;
        bool await_ready() { return sem.tryAcquire(); }
        void await_suspend(std::coroutine_handle<> h) { sem.m_waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter acquire() { return Awaiter{*this}; }

private:
    int m_free;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace zelv
