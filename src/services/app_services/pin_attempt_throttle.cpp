/*
 * Counts wrong PINs in memory and mirrors the count to one preference entry as "failures,time of
 * the last one in microseconds". check() throws while the wait worked out from the count and the
 * clock is running; noteFailure() and noteSuccess() change memory first and then save. The key
 * says whose count it is, so load() and save() copy it before they suspend.
 */
#include "services/app_services/pin_attempt_throttle.h"

#include "storage/stores/preference_store.h"

#include <QStringList>

#include <algorithm>

namespace zelv {

namespace {

QString waitText(int64_t waitMicros) {
    // Rounds up, so one microsecond left reads as 1 s, not 0 s.
    const int64_t seconds = (waitMicros + 999'999) / 1'000'000;
    return QStringLiteral("Too many wrong PINs. Try again in %1 s.").arg(seconds);
}

} // namespace

PinAttemptsThrottledError::PinAttemptsThrottledError(int64_t waitMicros, DateTime retryAt)
    : ZelvError(waitText(waitMicros)), m_waitMicros(waitMicros), m_retryAt(retryAt) {}

PinAttemptThrottle::PinAttemptThrottle(QString key, const Clock& clock)
    : m_key(std::move(key)), m_clock(clock) {}

void PinAttemptThrottle::reset(QString key) {
    m_key = std::move(key);
    m_failures = 0;
    m_lastFailureMicros = 0;
}

int64_t PinAttemptThrottle::waitAfter(int failures) {
    if (failures < kFreeAttempts) return 0;
    int64_t wait = kFirstWaitMicros;
    // Five failures give 30 s, six 60 s, nine 480 s; ten would give 960 s and are cut to 900 s.
    // Stopping at the maximum also keeps a huge stored count from overflowing the product.
    for (int n = kFreeAttempts; n < failures && wait < kMaxWaitMicros; ++n)
        wait *= 2;
    return std::min(wait, kMaxWaitMicros);
}

int64_t PinAttemptThrottle::waitMicros() const {
    const int64_t full = waitAfter(m_failures);
    if (full == 0) return 0;
    const int64_t left = m_lastFailureMicros + full - m_clock.nowUtc().micros();
    return std::clamp<int64_t>(left, 0, full);
}

void PinAttemptThrottle::check() const {
    const int64_t wait = waitMicros();
    if (wait > 0) throw PinAttemptsThrottledError(wait, m_clock.nowUtc().addMicros(wait));
}

QCoro::Task<> PinAttemptThrottle::load() {
    const QString key = m_key;
    std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
    if (key != m_key) co_return; // another profile's count was asked for meanwhile
    m_failures = 0;
    m_lastFailureMicros = 0;
    const QStringList parts = store->getString(key).value_or(QString()).split(u',');
    if (parts.size() != 2) co_return;
    bool countOk = false;
    bool timeOk = false;
    const int failures = parts.at(0).toInt(&countOk);
    const qlonglong last = parts.at(1).toLongLong(&timeOk);
    if (!countOk || !timeOk || failures < 0) co_return;
    m_failures = failures;
    m_lastFailureMicros = last;
}

QCoro::Task<> PinAttemptThrottle::noteFailure() {
    ++m_failures;
    m_lastFailureMicros = m_clock.nowUtc().micros();
    co_await save();
}

QCoro::Task<> PinAttemptThrottle::noteSuccess() {
    if (m_failures == 0) co_return;
    m_failures = 0;
    m_lastFailureMicros = 0;
    co_await save();
}

QCoro::Task<> PinAttemptThrottle::save() {
    // Copies, because a reset() during the wait would otherwise pair one profile's count with
    // another's key.
    const QString key = m_key;
    const int failures = m_failures;
    const int64_t last = m_lastFailureMicros;
    std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
    // No entry stands for a zero count: load() then splits an empty text into one part and stays
    // at 0.
    if (failures == 0) {
        co_await store->remove(key);
        co_return;
    }
    co_await store->setString(key, QString::number(failures) + u',' + QString::number(last));
}

} // namespace zelv
