/*
 * Coroutine actions that note their name and fake start time in a RunLog, then finish, wait for a
 * promise, sleep or throw. The entry is written before any suspension, so it marks the start even
 * of an action that never completes. The log and timers are passed as raw pointers and must
 * outlive the action.
 */
#pragma once

// Small actions shared by the background scheduler tests.

#include "foundation/async/promise.h"
#include "foundation/async/timer_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>
#include <vector>

namespace zelv::test {

// Start times (fake monotonic milliseconds) of the actions that ran, in run order.
struct RunLog {
    std::vector<std::pair<QString, int64_t>> runs;
    QStringList names() const {
        QStringList out;
        for (const auto& r : runs)
            out.append(r.first);
        return out;
    }
    // Gives the first run of that name, even if it ran again later, and -1 if it never ran.
    int64_t startOf(const QString& name) const {
        for (const auto& r : runs)
            if (r.first == name) return r.second;
        return -1;
    }
};

inline QCoro::Task<> recordRun(RunLog* log, QString name, const FakeTimerSource* timers) {
    log->runs.emplace_back(std::move(name), timers->nowMillis());
    co_return;
}

inline QCoro::Task<> recordThenWait(RunLog* log, QString name, const FakeTimerSource* timers,
                                    Promise<> until) {
    log->runs.emplace_back(std::move(name), timers->nowMillis());
    co_await until.future();
}

inline QCoro::Task<> recordThenSleep(RunLog* log, QString name, FakeTimerSource* timers, int ms) {
    log->runs.emplace_back(std::move(name), timers->nowMillis());
    co_await timers->sleep(std::chrono::milliseconds(ms));
}

inline QCoro::Task<> recordThenThrow(RunLog* log, QString name, const FakeTimerSource* timers) {
    log->runs.emplace_back(std::move(name), timers->nowMillis());
    throw std::runtime_error("boom");
    // Never reached, but its presence makes this a coroutine, so the throw is stored in the task
    // instead of leaving the call.
    co_return;
}

} // namespace zelv::test
