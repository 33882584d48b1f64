#pragma once

// One instant type for the whole system: microseconds since the Unix epoch and whether the
// value is held as UTC or as local time (as the stored forms distinguish them).

#include <QString>

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>

class QTimeZone;
class QDateTime;

namespace zelv {

// Durations are held in microseconds; stored forms use whole milliseconds ("…Ms" keys).
using Duration = std::chrono::microseconds;
inline Duration millisToDuration(int64_t ms) {
    return Duration(ms * 1000);
}
inline int64_t durationToMillis(Duration d) {
    return d.count() / 1000;
} // truncated

struct CivilTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int microsecond = 0;
};

class DateTime {
public:
    DateTime() = default;
    static DateTime fromMicros(int64_t micros, bool utc) { return DateTime(micros, utc); }
    static DateTime fromMillis(int64_t millis, bool utc) { return DateTime(millis * 1000, utc); }
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);
    // Local wall-clock time in the local zone.
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);

    int64_t micros() const { return m_micros; }
    int64_t millis() const;  // floor
    int64_t seconds() const; // floor
    bool isUtc() const { return m_utc; }
    DateTime toUtc() const { return DateTime(m_micros, true); }
    DateTime toLocal() const { return DateTime(m_micros, false); }
    // Broken-down fields in the value's own zone (UTC, or the local zone).
    CivilTime civil() const;
    int utcOffsetSeconds() const; // 0 for UTC values

    DateTime addMicros(int64_t us) const { return DateTime(m_micros + us, m_utc); }
    DateTime addMillis(int64_t ms) const { return addMicros(ms * 1000); }
    DateTime addSeconds(int64_t s) const { return addMicros(s * 1000000); }

    // Instants compare by time only; the zone flag does not take part.
    bool operator==(const DateTime& o) const { return m_micros == o.m_micros; }
    std::strong_ordering operator<=>(const DateTime& o) const { return m_micros <=> o.m_micros; }
    bool isBefore(const DateTime& o) const { return m_micros < o.m_micros; }
    bool isAfter(const DateTime& o) const { return m_micros > o.m_micros; }
    // Same instant and same zone flag.
    bool identical(const DateTime& o) const { return m_micros == o.m_micros && m_utc == o.m_utc; }

    // "2024-05-01T10:20:30.123Z"; microseconds appended when not zero; no designator for local.
    QString toIsoString() const;
    // Lenient ISO-8601 reading: a date alone, "T" or a blank before the time, optional seconds
    // and fraction, "Z" or a numeric offset (+hh, +hhmm, +hh:mm); without a zone the text is
    // local time. nullopt for an empty or unparsable text.
    static std::optional<DateTime> parse(const QString& text);
    static std::optional<DateTime> parse(const std::optional<QString>& text) {
        return text ? parse(*text) : std::nullopt;
    }

    QDateTime toQDateTime() const; // the UI edge only (QDateTime drops microseconds)
    static DateTime fromQDateTime(const QDateTime& dt);

    // The zone that "local" means; the system zone unless a test set another.
    static QTimeZone localZone();
    static void setLocalZoneForTesting(const QTimeZone& zone);
    static void resetLocalZone();

private:
    DateTime(int64_t micros, bool utc) : m_micros(micros), m_utc(utc) {}
    int64_t m_micros = 0;
    bool m_utc = true;
};

// "2024-05-01": four digits of year, two of month and two of day.
QString formatCalendarDate(int year, int month, int day);

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);
void civilFromDays(int64_t z, int& y, int& m, int& d);

// Injected source of the current time; nothing reads the wall clock directly.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0; // local time
    DateTime nowUtc() const { return now().toUtc(); }
    // Monotonic microseconds for measuring durations.
    virtual int64_t monotonicMicros() const = 0;

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    DateTime now() const override;
    int64_t monotonicMicros() const override;
};

// A clock that moves only when told to.
class FakeClock final : public Clock {
public:
    explicit FakeClock(DateTime start = DateTime::utc(2024, 1, 1)) : m_now(start.micros()) {}
    DateTime now() const override { return DateTime::fromMicros(m_now, false); }
    int64_t monotonicMicros() const override { return m_mono; }
    void set(DateTime t) { m_now = t.micros(); }
    void advanceMicros(int64_t us) {
        m_now += us;
        m_mono += us;
    }
    void advanceMillis(int64_t ms) { advanceMicros(ms * 1000); }
    void advanceSeconds(int64_t s) { advanceMicros(s * 1000000); }

private:
    int64_t m_now;
    int64_t m_mono = 0;
};

} // namespace zelv
