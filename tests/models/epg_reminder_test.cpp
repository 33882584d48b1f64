/*
 * Checks reminders as plain values: one is built from a programme, written to JSON and read back,
 * turned into a notification number, and kept in a capped list with the latest addition in front.
 * The JSON tests go through read(), the list tests through at() and idsOf(). The list functions
 * take the current time as an argument, so their results do not hang on the clock. ZoneGuard
 * changes the local zone DateTime uses and has to stay in scope while a test makes local times.
 */
#include "models/epg_reminder.h"

#include "base/json.h"
#include "models/epg_program.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// Holds the local zone for one scope. The destructor resets it even when an ASSERT returns early
// or something throws, so the next test does not inherit the zone.
struct ZoneGuard {
    explicit ZoneGuard(const QTimeZone& zone) { DateTime::setLocalZoneForTesting(zone); }
    ~ZoneGuard() { DateTime::resetLocalZone(); }
};

// The parsed document is a temporary that lives until the return expression is done, so the
// reminder is built while the JSON is still there. Exceptions pass through, which ReaderFailures
// relies on.
EpgReminder read(const char* json) {
    return EpgReminder::fromJson(JsonDocument::parse(json).root().toObject());
}

} // namespace

TEST(EpgReminder, FromProgram) {
    const EpgProgram p({.channelId = QStringLiteral("tf1.fr"),
                        .title = QStringLiteral("Journal"),
                        .start = DateTime::utc(2024, 5, 1, 18, 0),
                        .end = DateTime::utc(2024, 5, 1, 18, 30),
                        .description = QStringLiteral("News")});
    const EpgReminder r = EpgReminder::fromProgram(QStringLiteral("TF1"), QStringLiteral("item-9"), p);
    EXPECT_EQ(r.id(), EpgProgram::reminderKey(QStringLiteral("item-9"), p));
    EXPECT_EQ(r.mediaItemId(), QStringLiteral("item-9"));
    EXPECT_EQ(r.channelTitle(), QStringLiteral("TF1"));
    EXPECT_EQ(r.programTitle(), QStringLiteral("Journal"));
    EXPECT_EQ(r.start(), p.start());
    EXPECT_EQ(r.epgChannelId(), QStringLiteral("tf1.fr"));
    EXPECT_EQ(r.description(), QStringLiteral("News"));
    // Same programme, same channel: same key, same notification.
    const EpgReminder again = EpgReminder::fromProgram(QStringLiteral("TF1 HD"), QStringLiteral("item-9"), p);
    // Only the channel title differs between the two, so a renamed channel still finds the
    // reminder set under its old name.
    EXPECT_EQ(again.id(), r.id());
    EXPECT_EQ(again.notificationId(), r.notificationId());
}

TEST(EpgReminder, JsonRoundTripInUtc) {
    // A fixed offset of two hours makes local 20:00 come out as 18:00Z on every machine.
    const ZoneGuard zone(QTimeZone(2 * 3600));
    const EpgReminder r({.id = QStringLiteral("c|1|T"),
                         .mediaItemId = QStringLiteral("c"),
                         .channelTitle = QStringLiteral("Chan"),
                         .programTitle = QStringLiteral("T"),
                         .start = DateTime::local(2024, 5, 1, 20, 0),
                         .epgChannelId = QStringLiteral("e")});
    const std::string json = r.toJson();
    // The text is compared whole, which pins the key order and the three digits of milliseconds.
    // The unset description leaves no key at all, not an empty one.
    EXPECT_EQ(json, R"({"id":"c|1|T","mediaItemId":"c","channelTitle":"Chan","programTitle":"T",)"
                    R"("start":"2024-05-01T18:00:00.000Z","epgChannelId":"e"})");
    const EpgReminder back = read(json.c_str());
    EXPECT_EQ(back.id(), r.id());
    EXPECT_EQ(back.start(), r.start());
    EXPECT_TRUE(back.start().isUtc());
    EXPECT_EQ(back.epgChannelId(), QStringLiteral("e"));
    EXPECT_FALSE(back.description());
    EXPECT_EQ(back.toJson(), json);
}

TEST(EpgReminder, ReaderDefaultsAndOffsets) {
    // A null id reads like a missing one, as empty text. The start is moved to UTC: 20:00 at
    // +02:00 is 18:00Z.
    const EpgReminder r = read(R"({"id":null,"start":"2024-05-01T20:00:00+02:00","description":"d"})");
    EXPECT_TRUE(r.id().isEmpty());
    EXPECT_TRUE(r.mediaItemId().isEmpty());
    EXPECT_TRUE(r.channelTitle().isEmpty());
    EXPECT_TRUE(r.programTitle().isEmpty());
    EXPECT_EQ(r.start(), DateTime::utc(2024, 5, 1, 18, 0));
    EXPECT_TRUE(r.start().isUtc());
    EXPECT_EQ(r.description(), QStringLiteral("d"));
    EXPECT_FALSE(r.epgChannelId());
}

TEST(EpgReminder, ReaderFailures) {
    // The start has no default, so a missing, null, empty, unparsable or numeric one fails. A text
    // field may be absent, but a value of another type, such as the number 7 for the id, is an
    // error.
    const char* bad[] = {
        R"({"id":"x"})",
        R"({"id":"x","start":null})",
        R"({"id":"x","start":""})",
        R"({"id":"x","start":"tomorrow"})",
        R"({"id":"x","start":1714593600000})",
        R"({"id":7,"start":"2024-05-01T20:00:00Z"})",
        R"({"channelTitle":true,"start":"2024-05-01T20:00:00Z"})",
        R"({"start":"2024-05-01T20:00:00Z","epgChannelId":3})",
        R"({"start":"2024-05-01T20:00:00Z","description":["a"]})",
    };
    for (const char* json : bad)
        EXPECT_THROW(read(json), JsonFormatError) << json;
}

TEST(EpgReminder, NotificationIdIsStableAnd31Bit) {
    // Fixed values: a notification scheduled by one build must be cancellable by the next.
    struct Case {
        const char* id;
        int32_t expected;
    };
    const Case cases[] = {{"", 0x011c9dc5}, {"a", 0x640c292c}, {"ch|1714593600000|News", 0x24c81f63}};
    // Nothing but the id is set, so the number has to follow from the id. The three expected
    // values have the top bit clear and stay positive in an int32_t.
    for (const Case& c : cases)
        EXPECT_EQ(EpgReminder({.id = QString::fromUtf8(c.id)}).notificationId(), c.expected) << c.id;
    EXPECT_NE(EpgReminder({.id = QStringLiteral("a|1|x")}).notificationId(),
              EpgReminder({.id = QStringLiteral("a|1|y")}).notificationId());
}

TEST(EpgReminder, ListSkipsBadElements) {
    // Four elements: a good one, a bare number, an object without a start, and another good one.
    // The two in the middle are dropped without failing the list.
    const JsonDocument doc = JsonDocument::parse(
        R"([{"id":"a","start":"2024-05-01T20:00:00Z"},3,{"id":"b"},{"id":"c","start":"2024-05-02T20:00:00Z"}])");
    const QList<EpgReminder> list = EpgReminder::listFromJson(doc.root());
    // Has to be an ASSERT, since the indexes below would run past a shorter list.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id(), QStringLiteral("a"));
    EXPECT_EQ(list[1].id(), QStringLiteral("c"));
    EXPECT_EQ(
        EpgReminder::listToJson(list),
        R"([{"id":"a","mediaItemId":"","channelTitle":"","programTitle":"","start":"2024-05-01T20:00:00.000Z"},)"
        R"({"id":"c","mediaItemId":"","channelTitle":"","programTitle":"","start":"2024-05-02T20:00:00.000Z"}])");
    // A root that is an object, not an array, gives an empty list and no exception.
    EXPECT_TRUE(EpgReminder::listFromJson(JsonDocument::parse(R"({"id":"a"})").root()).isEmpty());
}

namespace {

EpgReminder at(const QString& id, const DateTime& start) {
    return EpgReminder({.id = id, .mediaItemId = QStringLiteral("ch"), .start = start});
}

QStringList idsOf(const QList<EpgReminder>& list) {
    QStringList out;
    for (const EpgReminder& r : list)
        out.append(r.id());
    return out;
}

} // namespace

TEST(EpgReminder, AddingKeepsNewestFirstReplacesTheSameAndDropsThePast) {
    const DateTime now = DateTime::utc(2024, 5, 1, 11, 0);
    // Deliberately not in order of start. A reminder is kept only if it starts strictly after now:
    // "c", one millisecond ahead, stays, while "edge" goes.
    const QList<EpgReminder> list{
        at(QStringLiteral("b"), now.addSeconds(600)), at(QStringLiteral("gone"), now.addSeconds(-60)),
        at(QStringLiteral("edge"), now), // starts right now: past
        at(QStringLiteral("a"), now.addSeconds(60)), at(QStringLiteral("c"), now.addMillis(1))};
    struct Case {
        const char* name;
        EpgReminder added;
        QStringList ids;
    };
    const Case cases[] = {
        {"new one goes first",
         at(QStringLiteral("n"), now.addSeconds(60)),
         {u"n"_qs, u"b"_qs, u"a"_qs, u"c"_qs}},
        {"same id again is not doubled",
         at(QStringLiteral("a"), now.addSeconds(60)),
         {u"a"_qs, u"b"_qs, u"c"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(EpgReminder::withAdded(list, c.added, now)), c.ids);
    }
    // The stored order survives: "b" stays first although "c" starts soonest.
    EXPECT_EQ(idsOf(EpgReminder::upcoming(list, now)), (QStringList{u"b"_qs, u"a"_qs, u"c"_qs}));
}

TEST(EpgReminder, FiftyAreKeptTheFiftyFirstPushesOutTheOldest) {
    const DateTime now = DateTime::utc(2024, 5, 1, 11, 0);
    QList<EpgReminder> full;
    for (int i = 0; i < EpgReminder::kMaxReminders; ++i)
        full.append(at(QString::number(i), now.addSeconds(3600 + i)));
    // The new entry goes in front and makes 51, so the cut falls on the last one, "49", and "48"
    // ends the list. Position decides, not the start time: "new" is the soonest of all.
    const QList<EpgReminder> after =
        EpgReminder::withAdded(full, at(QStringLiteral("new"), now.addSeconds(60)), now);
    ASSERT_EQ(after.size(), EpgReminder::kMaxReminders);
    EXPECT_EQ(after.first().id(), QStringLiteral("new"));
    EXPECT_EQ(after.last().id(), QStringLiteral("48"));
    // A stored list that grew past the cap (another device's) is cut at start too.
    full.append(at(QStringLiteral("50"), now.addSeconds(7200)));
    const QList<EpgReminder> kept = EpgReminder::upcoming(full, now);
    ASSERT_EQ(kept.size(), EpgReminder::kMaxReminders);
    EXPECT_EQ(kept.last().id(), QStringLiteral("49"));
}
