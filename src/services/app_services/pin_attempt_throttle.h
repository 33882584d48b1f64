#pragma once

// Slows down guessing of one kind of PIN for one profile: five wrong tries are free, then each
// further try waits 30 s after the last wrong one, doubling with every wrong try up to 15 min.
// The count and the time of the last wrong try are kept in the preference store, so a restart
// does not reset them; a right PIN does.

#include "base/date_time.h"
#include "base/zelv_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace zelv {

// A try made before the wait after the last wrong PIN is over; the PIN was not tested.
class PinAttemptsThrottledError : public ZelvError {
public:
    PinAttemptsThrottledError(int64_t waitMicros, DateTime retryAt);
    int64_t waitMicros() const { return m_waitMicros; }
    DateTime retryAt() const { return m_retryAt; }

private:
    int64_t m_waitMicros;
    DateTime m_retryAt;
};

class PinAttemptThrottle {
public:
    static constexpr int kFreeAttempts = 5;
    static constexpr int64_t kFirstWaitMicros = 30'000'000;
    static constexpr int64_t kMaxWaitMicros = 15 * 60'000'000LL;

    // The preference key that holds the count; the clock gives wall time (it survives restarts).
    PinAttemptThrottle(QString key, const Clock& clock);

    // Reads the stored count; damaged text reads as no wrong tries.
    QCoro::Task<> load();
    // Forgets the count in memory (before loading another profile's).
    void reset(QString key);

    int failures() const { return m_failures; }
    // How long a try must still wait; 0 when it may go ahead. A clock set back never makes the
    // wait longer than the full one.
    int64_t waitMicros() const;
    // PinAttemptsThrottledError while a try must wait.
    void check() const;
    QCoro::Task<> noteFailure();
    QCoro::Task<> noteSuccess();

    // The wait after the given number of wrong tries.
    static int64_t waitAfter(int failures);

private:
    QCoro::Task<> save();

    QString m_key;
    const Clock& m_clock;
    int m_failures = 0;
    int64_t m_lastFailureMicros = 0;
};

} // namespace zelv
