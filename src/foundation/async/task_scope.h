#pragma once

// Owns the work that an object starts "without waiting": the tasks run on, but once the scope
// is disposed, a task that checks its token after a co_await stops without touching its owner.

#include "foundation/async/liveness.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zelv {

class TaskScope {
public:
    TaskScope() = default;
    ~TaskScope() { dispose(); }
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    LivenessToken token() const { return m_liveness.token(); }
    bool isDisposed() const { return !m_liveness.isAlive(); }
    int running() const { return *m_running; }

    // Starts (or adopts) a task; its errors are handed to onError (never rethrown into the loop).
    void start(QCoro::Task<> task, std::function<void(std::exception_ptr)> onError = {});

    void dispose() { m_liveness.kill(); }

private:
    Liveness m_liveness;
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
};

} // namespace zelv
