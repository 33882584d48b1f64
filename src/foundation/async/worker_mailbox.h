#pragma once

// The worker's own port: the loop posts messages without ever blocking, the worker thread
// waits for them. Pairs with Channel<T>, which carries the worker's messages back.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace zelv {

template <typename T> class Mailbox {
public:
    void post(T message) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return;
            m_items.push_back(std::move(message));
        }
        m_ready.notify_one();
    }
    // Waits for the next message; nullopt once stopped or closed and drained.
    std::optional<T> receive(std::stop_token stop) {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, stop, [&] { return !m_items.empty() || m_closed; });
        if (m_items.empty() || stop.stop_requested()) return std::nullopt;
        T out = std::move(m_items.front());
        m_items.pop_front();
        return out;
    }
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_ready;
    std::deque<T> m_items;
    bool m_closed = false;
};

} // namespace zelv
