#pragma once

// What an account read of a tracking service gives: its rows and how the read went. A failed
// read is not an empty list (its shelf and statuses stay as stored), and a refused token asks
// for a new sign-in instead of looking like an empty account.

#include <QList>
#include <QString>

namespace zelv {

enum class TrackerReadOutcome {
    ok,
    // No answer, a time-out, a server error or an unreadable answer.
    failed,
    // 401, or 403 for the token: the account has to be signed in again.
    refusedToken,
};

template <typename T> struct TrackerRows {
    QList<T> rows{};
    TrackerReadOutcome outcome = TrackerReadOutcome::ok;
    // Why it failed, for the log (never a secret).
    QString error{};

    bool ok() const { return outcome == TrackerReadOutcome::ok; }
};

// The worse of two outcomes: a refused token over a failure over success.
inline TrackerReadOutcome worseOutcome(TrackerReadOutcome a, TrackerReadOutcome b) {
    return int(a) >= int(b) ? a : b;
}

} // namespace zelv
