/*
 * Tests how a user profile is written to JSON, read back and copied with changes. A fixture fixes
 * the local time zone and the clock, and its read helper parses a text and hands the root object
 * to Profile::tryFromJson. Reading has three outcomes that the tests keep apart: a profile, no
 * profile when the id or name is missing or blank, and an exception when a field has the wrong
 * JSON type.
 */
#include "models/profile.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // The offset is in seconds, two hours east of UTC. Without a fixed zone the expected times
    // would depend on the machine. The setting is not tied to the fixture object, so TearDown must
    // reset it, or later tests in the same process would run at +02:00.
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone(2 * 3600)); }
    void TearDown() override { DateTime::resetLocalZone(); }

    // The parsed document goes into a member, not a local variable, so it still exists after read
    // returns. The next call replaces it.
    std::optional<Profile> read(const char* json) {
        m_doc = JsonDocument::parse(json);
        return Profile::tryFromJson(m_doc.root().toObject(), m_clock);
    }

    FakeClock m_clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    JsonDocument m_doc;
};

} // namespace

TEST_F(ProfileTest, WritesKeysInOrderAndReadsThemBack) {
    // 4282339765 is above 2147483647, the largest signed 32-bit number, so the colour needs 64
    // bits. The avatar time is given as 09:00 local and must be written as 07:00 UTC.
    const Profile p(QStringLiteral("p1"), QStringLiteral("Ana"), DateTime::local(2024, 5, 1, 10, 20, 30, 123),
                    int64_t(4282339765), QStringLiteral("🐢"), QStringLiteral("0123456789ab"),
                    DateTime::local(2024, 6, 1, 9, 0, 0));
    const std::string json = p.toJson();
    EXPECT_EQ(
        json,
        R"({"id":"p1","name":"Ana","createdAt":"2024-05-01T10:20:30.123","colorValue":4282339765,)"
        R"("avatarEmoji":"🐢","avatarToken":"0123456789ab","avatarUpdatedAt":"2024-06-01T07:00:00.000Z"})");

    const auto back = read(json.c_str());
    ASSERT_TRUE(back);
    // Writing the profile that was read must give the same text again, so a field lost in either
    // direction shows up.
    EXPECT_EQ(back->toJson(), json);
    // A text without a zone suffix is read as local time, while the Z on the avatar time makes it
    // UTC.
    EXPECT_FALSE(back->createdAt().isUtc());
    ASSERT_TRUE(back->avatarUpdatedAt());
    EXPECT_TRUE(back->avatarUpdatedAt()->isUtc());
    EXPECT_TRUE(back->hasAvatar());
}

TEST_F(ProfileTest, ProfileWithoutPictureWritesNullsButNoAvatarKeys) {
    const Profile p(QStringLiteral("default"), QStringLiteral("Main"), DateTime::local(2024, 1, 2, 3, 4, 5));
    // A missing colour or emoji is written as null, but the avatar keys are left out altogether.
    // Milliseconds keep three digits even when they are zero.
    EXPECT_EQ(p.toJson(), R"({"id":"default","name":"Main","createdAt":"2024-01-02T03:04:05.000",)"
                          R"("colorValue":null,"avatarEmoji":null})");
    EXPECT_TRUE(p.isDefault());
    EXPECT_FALSE(p.hasAvatar());
    // The id is compared with its case, so "Default" is an ordinary profile.
    EXPECT_FALSE(Profile(QStringLiteral("Default"), QStringLiteral("x"), DateTime()).isDefault());
}

TEST_F(ProfileTest, ReadsIdAndNameTrimmedOrRejectsTheRecord) {
    struct Case {
        const char* json;
        const char* id; // nullptr: no profile
        const char* name;
    };
    static const Case cases[] = {
        {R"({"id":"a"})", nullptr, nullptr},
        {R"({"name":"A"})", nullptr, nullptr},
        {R"({"id":"   ","name":"A"})", nullptr, nullptr},
        {R"({"id":"a","name":"\u00a0"})", nullptr, nullptr},
        {R"({"id":null,"name":"A"})", nullptr, nullptr},
        {R"({"id":"  a1 ","name":" Ana "})", "a1", "Ana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto p = read(c.json);
        if (!c.id) {
            EXPECT_FALSE(p);
            // A rejected record has no fields to compare, and the ASSERT below would fail for it.
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->id(), QString::fromUtf8(c.id));
        EXPECT_EQ(p->name(), QString::fromUtf8(c.name));
    }
}

// A wrong type is treated more strictly than an unusable value: a createdAt of 12 throws, while
// the text "yesterday" is replaced by the clock's time.
TEST_F(ProfileTest, WrongJsonTypesFailTheRecord) {
    for (const char* json :
         {R"({"id":5,"name":"A"})", R"({"id":"a","name":true})",
          R"({"id":"a","name":"A","colorValue":"red"})", R"({"id":"a","name":"A","avatarEmoji":1})",
          R"({"id":"a","name":"A","avatarToken":[]})", R"({"id":"a","name":"A","createdAt":12})",
          R"({"id":"a","name":"A","avatarUpdatedAt":false})",
          // a wrong type fails even when the record would be rejected anyway
          R"({"name":"A","colorValue":"red"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), JsonFormatError);
    }
}

TEST_F(ProfileTest, MissingOrUnparsableCreatedAtTakesTheCurrentLocalTime) {
    for (const char* json : {R"({"id":"a","name":"A"})", R"({"id":"a","name":"A","createdAt":"yesterday"})",
                             R"({"id":"a","name":"A","createdAt":""})"}) {
        SCOPED_TRACE(json);
        const auto p = read(json);
        ASSERT_TRUE(p);
        // This equality needs a clock that stands still, since now() is asked again after the
        // profile was read.
        EXPECT_EQ(p->createdAt(), m_clock.now());
        EXPECT_FALSE(p->createdAt().isUtc());
        // 12:00 UTC in the +02:00 test zone, written without a zone suffix.
        EXPECT_NE(p->toJson().find(R"("createdAt":"2024-03-01T14:00:00.000")"), std::string::npos);
    }
}

TEST_F(ProfileTest, ReadsOptionalFields) {
    const auto p =
        read(R"({"id":"a","name":"A","createdAt":"2024-01-01T10:00:00Z","colorValue":12.9,)"
             R"("avatarEmoji":"  ","avatarToken":"  abc  ","avatarUpdatedAt":"2024-01-01T10:00:00"})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->createdAt(), DateTime::utc(2024, 1, 1, 10));
    // The fraction is cut off, not rounded: 12.9 gives 12 and not 13.
    EXPECT_EQ(p->colorValue(), 12);
    EXPECT_EQ(p->avatarEmoji(), QString()); // trimmed, an empty text stays
    EXPECT_EQ(p->avatarToken(), QStringLiteral("abc"));
    // A text without zone is local (+02:00), held as UTC.
    ASSERT_TRUE(p->avatarUpdatedAt());
    EXPECT_TRUE(p->avatarUpdatedAt()->identical(DateTime::utc(2024, 1, 1, 8)));
}

TEST_F(ProfileTest, EmptyOrBadAvatarValuesReadAsAbsent) {
    const auto p = read(R"({"id":"a","name":"A","avatarToken":"","avatarUpdatedAt":"not a date"})");
    ASSERT_TRUE(p);
    // An empty token counts as no token, unlike the emoji, where an empty text is kept. Otherwise
    // hasAvatar would report a picture that has no token.
    EXPECT_FALSE(p->avatarToken());
    EXPECT_FALSE(p->hasAvatar());
    // An unreadable avatar time is dropped without a substitute, whereas an unreadable creation
    // time takes the current one.
    EXPECT_FALSE(p->avatarUpdatedAt());
}

TEST_F(ProfileTest, CopyWithReplacesGivenFieldsAndClearsTheAvatar) {
    const DateTime created = DateTime::local(2024, 1, 1);
    const DateTime t1 = DateTime::utc(2024, 2, 1);
    const DateTime t2 = DateTime::utc(2024, 3, 1);
    const Profile p(QStringLiteral("p"), QStringLiteral("Ana"), created, int64_t(7), QStringLiteral("x"),
                    QStringLiteral("tok"), t1);

    // A field left out of the argument keeps its old value. Leaving out the token therefore cannot
    // remove it, which is why there is a separate clearAvatar flag.
    const Profile renamed = p.copyWith({.name = QStringLiteral("Bea")});
    EXPECT_EQ(renamed.name(), QStringLiteral("Bea"));
    EXPECT_EQ(renamed.avatarToken(), QStringLiteral("tok"));
    EXPECT_EQ(renamed.avatarUpdatedAt(), t1);

    const Profile newPicture = p.copyWith({.avatarToken = QStringLiteral("new"), .avatarUpdatedAt = t2});
    EXPECT_EQ(newPicture.avatarToken(), QStringLiteral("new"));
    EXPECT_EQ(newPicture.avatarUpdatedAt(), t2);

    // The flag wins over a token given in the same call, but the new time is still applied, so a
    // removal can carry its own date.
    const Profile cleared =
        p.copyWith({.avatarToken = QStringLiteral("ignored"), .avatarUpdatedAt = t2, .clearAvatar = true});
    EXPECT_FALSE(cleared.avatarToken());
    EXPECT_FALSE(cleared.hasAvatar());
    EXPECT_EQ(cleared.avatarUpdatedAt(), t2);
    // With no new time given, clearing the avatar leaves the old time in place.
    EXPECT_EQ(p.copyWith({.clearAvatar = true}).avatarUpdatedAt(), t1);

    // Fields that none of the three calls named must come through unchanged.
    for (const Profile& c : {renamed, newPicture, cleared}) {
        EXPECT_EQ(c.id(), QStringLiteral("p"));
        EXPECT_TRUE(c.createdAt().identical(created));
        EXPECT_EQ(c.colorValue(), 7);
        EXPECT_EQ(c.avatarEmoji(), QStringLiteral("x"));
    }
    EXPECT_EQ(p.avatarToken(), QStringLiteral("tok")); // the original is untouched
}
