#pragma once

// The pause between two polls of a device or PIN sign-in, on the injected timers. It sleeps in
// short steps and asks the cancel callback between them, so that a cancel ends the pause at once
// instead of after up to a minute.

#include "foundation/async/timer_source.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>

namespace zelv {

// True when the callback answered yes before or during the pause.
QCoro::Task<bool> signInPause(TimerSource& timers, int64_t seconds, std::function<bool()> isCancelled);

} // namespace zelv
