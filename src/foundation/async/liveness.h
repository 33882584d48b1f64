#pragma once

// A token that tells a coroutine whether its owner is still there after a co_await.

#include <atomic>
#include <memory>

namespace zelv {

class LivenessToken {
public:
    LivenessToken() = default;
    bool isAlive() const { return m_flag && m_flag->load(std::memory_order_acquire); }
    explicit operator bool() const { return isAlive(); }

private:
    friend class Liveness;
    explicit LivenessToken(std::shared_ptr<std::atomic<bool>> f) : m_flag(std::move(f)) {}
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// Held by the owner; tokens report false once it is killed or destroyed.
class Liveness {
public:
    Liveness() : m_flag(std::make_shared<std::atomic<bool>>(true)) {}
    ~Liveness() { kill(); }
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    LivenessToken token() const { return LivenessToken(m_flag); }
    bool isAlive() const { return m_flag->load(std::memory_order_acquire); }
    void kill() { m_flag->store(false, std::memory_order_release); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace zelv
