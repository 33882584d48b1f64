/*
 * Fixes how DateTime writes, reads and converts instants, including the offsets around a clock
 * change, and how FakeClock moves. Results that involve local time depend on the zone, so those
 * tests install a named one through ZoneGuard and do not rely on the machine's. Most checks
 * compare ISO text, in which a trailing Z marks UTC and its absence local time.
 */
#include "base/date_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;

namespace {
// The local zone is shared by the whole process, so the destructor resets it even when an ASSERT
// ends a test early.
struct ZoneGuard {
    explicit ZoneGuard(const char* id) { DateTime::setLocalZoneForTesting(QTimeZone(QByteArray(id))); }
    ~ZoneGuard() { DateTime::resetLocalZone(); }
};
} // namespace

TEST(DateTime, WritesMillisAlwaysAndMicrosWhenPresent) {
    EXPECT_EQ(DateTime::utc(2024, 5, 1, 10, 20, 30).toIsoString(),
              QStringLiteral("2024-05-01T10:20:30.000Z"));
    EXPECT_EQ(DateTime::utc(2024, 5, 1, 10, 20, 30, 123, 456).toIsoString(),
              QStringLiteral("2024-05-01T10:20:30.123456Z"));
    // One millisecond before the epoch, so the count is negative. The fields must be rounded down,
    // not towards zero, to give 999 ms of the previous day.
    EXPECT_EQ(DateTime::utc(1969, 12, 31, 23, 59, 59, 999).toIsoString(),
              QStringLiteral("1969-12-31T23:59:59.999Z"));
}

TEST(DateTime, LocalTimesCarryNoDesignator) {
    ZoneGuard zone("Europe/Paris");
    const DateTime local = DateTime::local(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(local.toIsoString(), QStringLiteral("2024-07-01T12:00:00.000"));
    // Paris is two hours ahead in July and one in January, so noon becomes 10:00 and then 11:00
    // UTC.
    EXPECT_EQ(local.toUtc().toIsoString(), QStringLiteral("2024-07-01T10:00:00.000Z"));
    EXPECT_EQ(DateTime::local(2024, 1, 15, 12).toUtc().toIsoString(),
              QStringLiteral("2024-01-15T11:00:00.000Z"));
}

TEST(DateTime, ParsesTheLenientForms) {
    ZoneGuard zone("Europe/Paris");
    struct Case {
        const char* in;
        const char* utcOut; // nullptr: unparsable
        // A text with any offset yields a UTC value: 10:20:30+02:00 is 08:20:30Z. Without one it
        // is local, so 1 May in Paris starts at 22:00Z the day before. A seventh decimal is cut,
        // not rounded, and 30 February runs on into 1 March.
        bool utc;
    } cases[] = {
        {"2024-05-01T10:20:30.123Z", "2024-05-01T10:20:30.123Z", true},
        {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30.000Z", true},
        {"2024-05-01 10:20:30+02:00", "2024-05-01T08:20:30.000Z", true},
        {"2024-05-01T10:20:30+0200", "2024-05-01T08:20:30.000Z", true},
        {"2024-05-01T10:20:30-05", "2024-05-01T15:20:30.000Z", true},
        {"20240501T102030Z", "2024-05-01T10:20:30.000Z", true},
        {"2024-05-01T10:20:30.1234567Z", "2024-05-01T10:20:30.123456Z", true},
        {"2024-05-01", "2024-04-30T22:00:00.000Z", false},
        {"2024-05-01T10:20", "2024-05-01T08:20:00.000Z", false},
        {"2024-02-30T00:00:00Z", "2024-03-01T00:00:00.000Z", true},
        {"", nullptr, false},
        {"yesterday", nullptr, false},
        {"2024-5-1", nullptr, false},
        {"2024-05-01T10:20:30Zjunk", nullptr, false},
        {" 2024-05-01", nullptr, false},
        // Far years: kept while the microsecond count holds them, refused past it.
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z", true},
        {"+275760-09-13T00:00:00Z", "+275760-09-13T00:00:00.000Z", true},
        {"-271821-04-20T00:00:00Z", "-271821-04-20T00:00:00.000Z", true},
        {"+275760-09-14T00:00:00Z", nullptr, false},
        {"+292278-01-01T00:00:00Z", nullptr, false},
        {"+999999-12-31T23:59:59Z", nullptr, false},
        {"-999999-01-01T00:00:00Z", nullptr, false},
        {"+999999-12-31", nullptr, false},
    };
    for (const auto& c : cases) {
        auto dt = DateTime::parse(QString::fromUtf8(c.in));
        if (!c.utcOut) {
            EXPECT_FALSE(dt) << c.in;
            // Nothing was parsed, so dt must not be dereferenced below.
            continue;
        }
        ASSERT_TRUE(dt) << c.in;
        EXPECT_EQ(dt->toUtc().toIsoString().toStdString(), c.utcOut) << c.in;
        EXPECT_EQ(dt->isUtc(), c.utc) << c.in;
    }
}

TEST(DateTime, RoundTripKeepsInstantAndZoneFlag) {
    // The local text carries no designator and is read back in the zone of the moment, so the same
    // zone must stay installed for both directions.
    ZoneGuard zone("America/New_York");
    for (const DateTime& t :
         {DateTime::utc(2030, 3, 10, 6, 59, 59, 1, 2), DateTime::local(2021, 11, 7, 12, 30)}) {
        auto back = DateTime::parse(t.toIsoString());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->identical(t)) << t.toIsoString().toStdString();
    }
}

TEST(DateTime, CalendarDateText) {
    EXPECT_EQ(formatCalendarDate(2024, 3, 9), QStringLiteral("2024-03-09"));
}

TEST(FakeClock, MovesOnlyWhenTold) {
    FakeClock clock(DateTime::utc(2024, 1, 1));
    const auto t0 = clock.now();
    EXPECT_EQ(clock.now(), t0);
    clock.advanceSeconds(90);
    EXPECT_EQ(clock.now().micros() - t0.micros(), 90'000'000);
    // The monotonic count starts at zero and moves with the wall time: 90 s is 90,000,000 µs.
    EXPECT_EQ(clock.monotonicMicros(), 90'000'000);
}

// The offsets are kept per hour: instants asked in turn on both sides of a change, and hours
// that share a place in the table, still get their own offset; a new zone is followed at once.
TEST(DateTime, OffsetsOfInterleavedHoursAcrossAChange) {
    ZoneGuard zone("Europe/Paris");
    const DateTime summer = DateTime::utc(2024, 10, 27, 0, 30).toLocal(); // 02:30 CEST
    const DateTime winter = DateTime::utc(2024, 10, 27, 1, 30).toLocal(); // 02:30 CET
    // 64 hours on is 29 October, 16:30 UTC: the same place in the table as summer, but winter
    // time.
    const DateTime sameSlot = DateTime::utc(2024, 10, 27, 0, 30).addSeconds(64 * 3600).toLocal();
    // Repeated because each look-up may displace another's entry; later rounds must find the right
    // offset again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(summer.utcOffsetSeconds(), 7200);
        EXPECT_EQ(winter.utcOffsetSeconds(), 3600);
        EXPECT_EQ(sameSlot.utcOffsetSeconds(), 3600);
    }
    EXPECT_EQ(DateTime::local(2024, 10, 27, 12).toUtc().toIsoString(),
              QStringLiteral("2024-10-27T11:00:00.000Z"));
    DateTime::setLocalZoneForTesting(QTimeZone(QByteArray("America/New_York")));
    // The same instant follows the new zone, so no offset may be kept from Paris. New York is
    // still on summer time that day, hence four hours.
    EXPECT_EQ(summer.utcOffsetSeconds(), -4 * 3600);
    EXPECT_EQ(DateTime::local(2024, 10, 27, 12).toUtc().toIsoString(),
              QStringLiteral("2024-10-27T16:00:00.000Z"));
}
