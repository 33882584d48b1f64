/*
 * Checks a programme guide entry: whether it is on air at a moment and how far along, its times as
 * shown to the viewer, the key a reminder is stored under, and its JSON form. Times are compared
 * as instants, shown in the local zone and written in UTC, so the tests that need a certain local
 * zone set it through a guard.
 */
#include "models/epg_program.h"
#include "models/live_channel_program.h" // compiled here: the channel-with-programme pair

#include "base/json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// Holds the local zone for one test and resets it on the way out, so later tests don't run in it.
struct ZoneGuard {
    explicit ZoneGuard(const QTimeZone& zone) { DateTime::setLocalZoneForTesting(zone); }
    ~ZoneGuard() { DateTime::resetLocalZone(); }
};

EpgProgram program(DateTime start, DateTime end, QString title = QStringLiteral("News")) {
    return EpgProgram(
        {.channelId = QStringLiteral("bbc1.uk"), .title = std::move(title), .start = start, .end = end});
}

} // namespace

TEST(EpgProgram, AiringAndProgress) {
    const EpgProgram p = program(DateTime::utc(2024, 5, 1, 20, 0), DateTime::utc(2024, 5, 1, 21, 0));
    struct Case {
        DateTime at;
        bool airing;
        double progress;
    };
    // The start belongs to the programme and the end doesn't, so back-to-back programmes are never
    // both on air. Progress counts whole milliseconds: the last microsecond before 21:00 gives
    // 3599999 of 3600000. After the end it is 0 again, not 1.
    const Case cases[] = {
        {DateTime::utc(2024, 5, 1, 19, 59), false, 0},
        {DateTime::utc(2024, 5, 1, 20, 0), true, 0},
        {DateTime::utc(2024, 5, 1, 20, 15), true, 0.25},
        {DateTime::utc(2024, 5, 1, 20, 59, 59, 999, 999), true, 3599999.0 / 3600000.0},
        {DateTime::utc(2024, 5, 1, 21, 0), false, 0},
        // A local value of the same instant compares equal.
        {DateTime::utc(2024, 5, 1, 20, 30).toLocal(), true, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.isAiringAt(c.at), c.airing) << c.at.toIsoString().toStdString();
        EXPECT_DOUBLE_EQ(p.progressAt(c.at), c.progress) << c.at.toIsoString().toStdString();
    }
    EXPECT_EQ(p.duration(), std::chrono::hours(1));
}

TEST(EpgProgram, ZeroLengthProgrammeHasNoProgress) {
    const DateTime t = DateTime::utc(2024, 5, 1, 20, 0);
    const EpgProgram empty = program(t, t);
    // With the start equal to the end no moment lies inside, not even the start itself.
    for (const DateTime& at : {t.addSeconds(-1), t, t.addSeconds(1)}) {
        EXPECT_FALSE(empty.isAiringAt(at));
        EXPECT_EQ(empty.progressAt(at), 0);
    }
    // Under a millisecond long: airing, but its whole-millisecond length is 0.
    const EpgProgram tiny = program(t, t.addMicros(500));
    EXPECT_TRUE(tiny.isAiringAt(t.addMicros(100)));
    // Progress divides by the length in milliseconds, so a length of 0 needs its own answer
    // although the programme is airing.
    EXPECT_EQ(tiny.progressAt(t.addMicros(100)), 0);
}

TEST(EpgProgram, TimeWindowInLocalTime) {
    const ZoneGuard zone(QTimeZone(2 * 3600));
    // Stored in UTC, shown in the local zone (UTC+2).
    const EpgProgram p = program(DateTime::utc(2024, 5, 1, 7, 5), DateTime::utc(2024, 5, 1, 8, 30));
    EXPECT_EQ(p.timeWindow(), QStringLiteral("09:05\u201310:30"));
    EXPECT_EQ(EpgProgram::clockOf(DateTime::local(2024, 1, 2, 0, 7)), QStringLiteral("00:07"));
    // Two hours on from 22:59 UTC crosses midnight, and the clock shows the next day's 00:59.
    EXPECT_EQ(EpgProgram::clockOf(DateTime::utc(2024, 1, 2, 22, 59)), QStringLiteral("00:59"));
}

TEST(EpgProgram, ReminderKey) {
    const DateTime start = DateTime::utc(2024, 5, 1, 20, 0);
    const EpgProgram a = program(start, start.addSeconds(3600), QStringLiteral("A | B"));
    // The end and the form of the start differ from the first programme, but the instant and title
    // are the same, so both must give one key.
    const EpgProgram b = program(start.toLocal(), start.addSeconds(1800), QStringLiteral("A | B"));
    // The channel part is the id passed in, not the programme's own channelId. A bar in the title
    // isn't escaped, so the key can't be split on bars alone.
    const QString key = EpgProgram::reminderKey(QStringLiteral("ch-1"), a);
    EXPECT_EQ(key, QStringLiteral("ch-1|%1|A | B").arg(start.millis()));
    // The literal fixes the unit as milliseconds since 1970, independently of millis().
    EXPECT_TRUE(key.startsWith(QStringLiteral("ch-1|1714593600000|")));
    EXPECT_EQ(EpgProgram::reminderKey(QStringLiteral("ch-1"), b), key);
}

TEST(EpgProgram, JsonFormKeysAndUtcTimes) {
    const ZoneGuard zone(QTimeZone(3600));
    const EpgProgram bare = program(DateTime::local(2024, 5, 1, 21, 0), DateTime::utc(2024, 5, 1, 21, 0));
    // The text is compared whole, so key order and the three millisecond digits matter. Local
    // 21:00 at UTC+1 is written as 20:00Z. Optional fields that weren't set are left out, while
    // hasArchive is written even when false.
    EXPECT_EQ(bare.toJson(), R"({"channelId":"bbc1.uk","title":"News","start":"2024-05-01T20:00:00.000Z",)"
                             R"("end":"2024-05-01T21:00:00.000Z","hasArchive":false})");

    const EpgProgram full({.channelId = QStringLiteral("c"),
                           .title = QStringLiteral("T\"q"),
                           .start = DateTime::utc(2024, 5, 1, 20, 0, 0, 5),
                           .end = DateTime::utc(2024, 5, 1, 21, 0),
                           .description = QString(),
                           .imageUrl = QStringLiteral("http://i/p.png"),
                           .catchupId = QStringLiteral("77"),
                           .hasArchive = true});
    EXPECT_EQ(full.toJson(),
              R"({"channelId":"c","title":"T\"q","start":"2024-05-01T20:00:00.005Z",)"
              R"("end":"2024-05-01T21:00:00.000Z","description":"","imageUrl":"http://i/p.png",)"
              R"("catchupId":"77","hasArchive":true})");
}

TEST(EpgProgram, DefaultIsEmpty) {
    const EpgProgram p;
    EXPECT_TRUE(p.channelId().isEmpty());
    EXPECT_FALSE(p.description());
    EXPECT_FALSE(p.hasArchive());
}
