/*
 * Keeps a moment as microseconds since the Unix epoch plus a flag for UTC or local reading, and
 * converts it to and from calendar fields, ISO text and QDateTime. Building a date and parsing one
 * both go through civilToMicros, directly for UTC and after an offset search for local time;
 * reading fields back adds the offset and splits the sum. Local offsets come from a per-thread
 * cache, which falls back to a mutex-guarded zone that tests can replace. A generation counter
 * ties the two together: replacing the zone bumps it, and a thread drops its offsets at its next
 * lookup.
 */
#include "base/date_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace zelv {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;
// The widest span the stored texts are written for (±100,000,000 days around the epoch): far
// inside int64 microseconds, so offsets and later arithmetic on a read date can't overflow.
constexpr int64_t kMaxDaysFromEpoch = 100'000'000;

// Rounds towards negative infinity where plain division rounds towards zero, so moments before
// 1970 land in the right unit: floorDiv(-1, 1000) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::mutex g_zoneMutex;
// Touch the returned optional only with g_zoneMutex held, as localZone and the two setters do.
std::optional<QTimeZone>& testZone() {
    static std::optional<QTimeZone> zone;
    return zone;
}
std::atomic<int> g_zoneGeneration{0};

// Asking the system for its zone reads the zone file's name each time, and bulk work (a guide's
// boxes, a page of dates) would ask thousands of times a frame. A system zone changed while the
// program runs is seen within this long.
constexpr auto kZoneRecheck = std::chrono::seconds(1);

// Offsets rarely change: each thread keeps the offsets of the last hours asked, direct-mapped by
// hour, so a run of dates over a day or two doesn't ask the zone for each.
struct OffsetCache {
    static constexpr int kSlots = 64;
    int generation = -1;
    std::chrono::steady_clock::time_point filledAt;
    int64_t hourBucket[kSlots];
    int offset[kSlots];
};

int offsetAtUtcMicros(int64_t micros) {
    thread_local OffsetCache cache;
    // Loaded before the zone is read. If the zone is replaced in between, the new offset is stored
    // under the old generation and is thrown away by the next call, so no stale entry survives.
    const int gen = g_zoneGeneration.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now();
    if (cache.generation != gen || now - cache.filledAt >= kZoneRecheck) {
        // INT64_MIN marks an empty slot. No real hour number can equal it, because buckets are
        // microseconds divided by 3.6e9.
        std::fill(std::begin(cache.hourBucket), std::end(cache.hourBucket), INT64_MIN);
        cache.generation = gen;
        cache.filledAt = now;
    }
    const int64_t bucket = floorDiv(micros, 3600 * kMicrosPerSecond);
    // The unsigned cast keeps the slot in range for hours before 1970: bucket -1 goes to slot 63,
    // and 64 consecutive hours still fill 64 different slots.
    const int slot = int(uint64_t(bucket) % OffsetCache::kSlots);
    if (cache.hourBucket[slot] == bucket) return cache.offset[slot];
    const QTimeZone zone = DateTime::localZone();
    const int offset = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::UTC));
    cache.hourBucket[slot] = bucket;
    cache.offset[slot] = offset;
    return offset;
}

// Only the month is normalised; day and time fields are simply added, so excess values carry over.
// Month 14 of 2023 becomes February 2024, month 0 becomes December of the year before, and 30
// February 2024 becomes 1 March.
int64_t civilToMicros(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s, int64_t us) {
    // Months outside 1..12 roll into the year, as the lenient reader allows.
    const int64_t m0 = mo - 1;
    y += floorDiv(m0, 12);
    const unsigned m = unsigned(m0 - floorDiv(m0, 12) * 12 + 1);
    const int64_t days = daysFromCivil(y, m, 1) + (d - 1);
    return days * kMicrosPerDay + ((h * 60 + mi) * 60 + s) * kMicrosPerSecond + us;
}

int64_t localCivilToMicros(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s, int64_t us) {
    const int64_t asUtc = civilToMicros(y, mo, d, h, mi, s, us);
    // Two passes find the offset in force at that wall-clock time (also across a DST change).
    int offset = offsetAtUtcMicros(asUtc);
    int64_t guess = asUtc - int64_t(offset) * kMicrosPerSecond;
    // The first offset was looked up as if the wall time were UTC, which can fall on the wrong
    // side of a change. Take a zone going from +1 to +2 at 01:00 UTC and a wall time of 01:30 that
    // day: the first pass finds +2 and guesses 23:30 UTC, where +1 holds, so the result is
    // corrected to 00:30 UTC.
    const int offset2 = offsetAtUtcMicros(guess);
    if (offset2 != offset) guess = asUtc - int64_t(offset2) * kMicrosPerSecond;
    return guess;
}

void append2(QString& out, int v) {
    out.append(QChar(u'0' + (v / 10) % 10));
    out.append(QChar(u'0' + v % 10));
}

// The width counts digits only, with the sign in front of the padding: -5 at width 4 gives
// "-0005".
void appendDigits(QString& out, int v, int width) {
    QString digits = QString::number(v < 0 ? -v : v);
    if (v < 0) out.append(u'-');
    for (int i = int(digits.size()); i < width; ++i)
        out.append(u'0');
    out.append(digits);
}

} // namespace

// Counts years from March, so a leap day comes last and needs no special case, in eras of 400
// years or 146097 days. For 1970-01-01 the shifted year is 1969, era 4, year 369 of the era, day
// 306 of the year; that totals 719468, and the final subtraction makes it 0. The month must be 1
// to 12, which callers ensure beforehand.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out leap days so the year of the era stays within 0 to 399. On the last
    // day, 146096, the sum is 146096 - 100 + 4 - 1 = 145999, which divided by 365 gives 399 rather
    // than 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they get one year added back.
    y = int(yy + (m <= 2));
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
    return DateTime(
        civilToMicros(year, month, day, hour, minute, second, int64_t(millisecond) * 1000 + microsecond),
        true);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
    return DateTime(
        localCivilToMicros(year, month, day, hour, minute, second, int64_t(millisecond) * 1000 + microsecond),
        false);
}

int64_t DateTime::millis() const {
    return floorDiv(m_micros, 1000);
}
int64_t DateTime::seconds() const {
    return floorDiv(m_micros, kMicrosPerSecond);
}

int DateTime::utcOffsetSeconds() const {
    return m_utc ? 0 : offsetAtUtcMicros(m_micros);
}

CivilTime DateTime::civil() const {
    const int64_t wall = m_micros + int64_t(utcOffsetSeconds()) * kMicrosPerSecond;
    const int64_t days = floorDiv(wall, kMicrosPerDay);
    // Never negative, because the day was rounded down. One microsecond before the epoch in UTC is
    // day -1 with 86399999999 left, which reads as 23:59:59.999999 on 31 December 1969.
    int64_t rest = wall - days * kMicrosPerDay;
    CivilTime c;
    civilFromDays(days, c.year, c.month, c.day);
    c.microsecond = int(rest % kMicrosPerSecond);
    rest /= kMicrosPerSecond;
    c.second = int(rest % 60);
    rest /= 60;
    c.minute = int(rest % 60);
    c.hour = int(rest / 60);
    return c;
}

QString DateTime::toIsoString() const {
    const CivilTime c = civil();
    QString out;
    out.reserve(28);
    if (c.year >= 0 && c.year <= 9999) {
        appendDigits(out, c.year, 4);
    } else {
        // Years outside four digits carry a sign and six digits.
        out.append(c.year < 0 ? u'-' : u'+');
        // The sign is already written, so the magnitude is passed; a negative value would get a
        // second minus.
        appendDigits(out, c.year < 0 ? -c.year : c.year, 6);
    }
    out.append(u'-');
    append2(out, c.month);
    out.append(u'-');
    append2(out, c.day);
    out.append(u'T');
    append2(out, c.hour);
    out.append(u':');
    append2(out, c.minute);
    out.append(u':');
    append2(out, c.second);
    out.append(u'.');
    appendDigits(out, c.microsecond / 1000, 3);
    // Microseconds appear only when they aren't zero: 5000 gives ".005" and 5020 gives ".005020".
    if (c.microsecond % 1000 != 0) appendDigits(out, c.microsecond % 1000, 3);
    // Local times get no suffix, and parse reads text without a zone as local, so the flag
    // survives a round trip.
    if (m_utc) out.append(u'Z');
    return out;
}

// Walks the text once with i as the cursor and gives nullopt at the first thing that doesn't fit.
// Field values aren't range-checked, so "2024-13-01" reads as January 2025.
std::optional<DateTime> DateTime::parse(const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isDigit = [&](qsizetype at) { return at < n && p[at] >= u'0' && p[at] <= u'9'; };
    auto digits = [&](qsizetype count, int64_t& out) {
        out = 0;
        for (qsizetype k = 0; k < count; ++k) {
            if (!isDigit(i)) return false;
            out = out * 10 + (p[i++] - u'0');
        }
        return true;
    };
    if (n == 0) return std::nullopt;

    int sign = 1;
    if (p[0] == u'+' || p[0] == u'-') {
        sign = p[0] == u'-' ? -1 : 1;
        ++i;
    }
    const qsizetype yearStart = i;
    qsizetype run = 0;
    while (isDigit(yearStart + run))
        ++run;
    // "2024-05-01" or the compact "20240501": without a dash the month and day share the run.
    const qsizetype yearDigits = (yearStart + run < n && p[yearStart + run] == u'-') ? run : run - 4;
    if (yearDigits < 4 || yearDigits > 6) return std::nullopt;
    int64_t year = 0;
    if (!digits(yearDigits, year)) return std::nullopt;
    year *= sign;
    if (i < n && p[i] == u'-') ++i;
    int64_t month = 0, day = 0;
    if (!digits(2, month)) return std::nullopt;
    if (i < n && p[i] == u'-') ++i;
    if (!digits(2, day)) return std::nullopt;

    int64_t hour = 0, minute = 0, second = 0, micro = 0;
    bool hasZone = false;
    int64_t offsetMinutes = 0;
    // A date alone skips this block and means local midnight.
    if (i < n) {
        if (p[i] != u'T' && p[i] != u' ') return std::nullopt;
        ++i;
        if (!digits(2, hour)) return std::nullopt;
        if (i < n && (p[i] == u':' || isDigit(i))) {
            if (p[i] == u':') ++i;
            if (!digits(2, minute)) return std::nullopt;
            if (i < n && (p[i] == u':' || isDigit(i))) {
                if (p[i] == u':') ++i;
                if (!digits(2, second)) return std::nullopt;
                if (i < n && (p[i] == u'.' || p[i] == u',')) {
                    ++i;
                    if (!isDigit(i)) return std::nullopt;
                    int count = 0;
                    while (isDigit(i)) {
                        // Digits past the sixth are dropped without rounding, while shorter
                        // fractions are scaled up: ".5" becomes 500000.
                        if (count < 6) micro = micro * 10 + (p[i] - u'0');
                        ++count;
                        ++i;
                    }
                    for (; count < 6; ++count)
                        micro *= 10;
                }
            }
        }
        if (i < n) {
            if (p[i] == u' ') ++i;
            if (i < n && (p[i] == u'Z' || p[i] == u'z')) {
                hasZone = true;
                ++i;
            } else if (i < n && (p[i] == u'+' || p[i] == u'-')) {
                const int s = p[i] == u'-' ? -1 : 1;
                ++i;
                int64_t oh = 0, om = 0;
                if (!digits(2, oh)) return std::nullopt;
                if (i < n) {
                    if (p[i] == u':') ++i;
                    if (!digits(2, om)) return std::nullopt;
                }
                hasZone = true;
                // The sign covers the minutes too: "-03:30" is -210. The offset is subtracted
                // below, so 12:00+02:00 is stored as 10:00 UTC and the written offset isn't kept.
                offsetMinutes = s * (oh * 60 + om);
            } else {
                return std::nullopt;
            }
            if (i != n) return std::nullopt;
        }
    }
    // Six-digit years reach past what the microsecond count holds: such a date is unreadable.
    const int64_t m0 = month - 1;
    const int64_t days =
        daysFromCivil(year + floorDiv(m0, 12), unsigned(m0 - floorDiv(m0, 12) * 12 + 1), 1) + (day - 1);
    // Must come before the day count is multiplied into microseconds. The limit gives 8.64e18,
    // just under the 9.22e18 an int64 holds.
    if (days < -kMaxDaysFromEpoch || days > kMaxDaysFromEpoch) return std::nullopt;
    if (hasZone) {
        const int64_t us = civilToMicros(year, month, day, hour, minute, second, micro) -
                           offsetMinutes * 60 * kMicrosPerSecond;
        return DateTime(us, true);
    }
    return DateTime(localCivilToMicros(year, month, day, hour, minute, second, micro), false);
}

// QDateTime counts milliseconds, so the last three microsecond digits are lost.
QDateTime DateTime::toQDateTime() const {
    const QDateTime utcTime = QDateTime::fromMSecsSinceEpoch(millis(), Qt::UTC);
    return m_utc ? utcTime : utcTime.toTimeZone(localZone());
}

// Keeps the instant, but any spec other than Qt::UTC, a fixed offset included, becomes a local
// time.
DateTime DateTime::fromQDateTime(const QDateTime& dt) {
    return DateTime(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
}

// Returns a copy, so callers use the zone after the lock is released.
QTimeZone DateTime::localZone() {
    std::lock_guard lock(g_zoneMutex);
    if (testZone()) return *testZone();
    static std::optional<QTimeZone> system;
    static std::chrono::steady_clock::time_point askedAt;
    const auto now = std::chrono::steady_clock::now();
    if (!system || now - askedAt >= kZoneRecheck) {
        system = QTimeZone::systemTimeZone();
        askedAt = now;
    }
    return *system;
}

void DateTime::setLocalZoneForTesting(const QTimeZone& zone) {
    std::lock_guard lock(g_zoneMutex);
    testZone() = zone;
    // Bumped after the zone is stored, so a thread that sees the new number also finds the new
    // zone. Without it, cached offsets would outlive the change until their recheck.
    g_zoneGeneration.fetch_add(1, std::memory_order_release);
}

void DateTime::resetLocalZone() {
    std::lock_guard lock(g_zoneMutex);
    testZone().reset();
    g_zoneGeneration.fetch_add(1, std::memory_order_release);
}

// Unlike toIsoString, a year beyond 9999 is written without a plus sign or six-digit padding.
QString formatCalendarDate(int year, int month, int day) {
    QString out;
    appendDigits(out, year, 4);
    out.append(u'-');
    append2(out, month);
    out.append(u'-');
    append2(out, day);
    return out;
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

DateTime SystemClock::now() const {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The false flag makes the result a local time.
    return DateTime::fromMicros(us, false);
}

// Its zero point is arbitrary, so only differences between two readings mean anything; unlike
// now(), it doesn't jump when the system time is set.
int64_t SystemClock::monotonicMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace zelv
