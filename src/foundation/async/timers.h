#pragma once

// Awaitable waits on the event loop.

#include <QCoro/QCoroTask>

#include <chrono>

namespace zelv {

// Resumes after the given time (a single-shot timer on the current thread's loop).
QCoro::Task<> delay(std::chrono::milliseconds ms);
// Resumes on the next pass of the event loop, after the events already queued.
QCoro::Task<> nextLoopPass();

} // namespace zelv
