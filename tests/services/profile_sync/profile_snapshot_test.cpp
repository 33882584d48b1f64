/*
 * Checks profile snapshots as plain values, with no store or remote: how they are read from JSON,
 * slimmed for the wire and merged. Most tests build a local and a remote snapshot from short JSON
 * literals, combine them by mergedWith, seededWith or adopt, and compare the resulting sections or
 * header. Section times, history watch times and tombstone times decide who wins, so the literals
 * lie seconds or a single microsecond apart. Where key order or number form matters, the encoded
 * text is compared instead of the parsed value.
 */
#include "services/profile_sync/profile_snapshot.h"

#include "base/zelv_error.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

SyncJson J(const char* text) {
    return SyncJson::parse(text);
}

// Times share the minute 2024-05-06T07:08, so T(5) equals "2024-05-06T07:08:05Z" in the JSON
// literals, and T(1, 1) is one microsecond after T(1).
DateTime T(int second, int micro = 0) {
    return DateTime::utc(2024, 5, 6, 7, 8, second, 0, micro);
}

// Sections keep the order they are given in, which the merge tests rely on when they look at
// sections by index. The device id and the avatar time stay unset.
ProfileSnapshot snap(std::initializer_list<std::pair<const char*, SnapshotSection>> sections,
                     DateTime at = T(0)) {
    ProfileSnapshot s;
    s.profileId = QStringLiteral("p");
    s.profileName = QStringLiteral("Name");
    s.updatedAt = at;
    for (const auto& [name, section] : sections)
        s.sections.emplace_back(QString::fromLatin1(name), section);
    return s;
}

TEST(ProfileSnapshotText, HashAndTimes) {
    // A literal hash: a change in the compact text or in the hash function shows up here.
    EXPECT_EQ(syncJsonHash(J("[]")), QStringLiteral("9612b07b5ecb5a5"));
    // Reals keep their decimal point, integers stay integers.
    EXPECT_EQ(encodeSyncJson(J(R"({"b":1,"a":0.0,"c":0.5})")), R"({"b":1,"a":0.0,"c":0.5})");
    // Three decimals are written when there are no microseconds and six when there are, so no
    // precision is lost and whole milliseconds have one spelling.
    EXPECT_EQ(syncTimeText(DateTime::utc(2024, 5, 6, 7, 8, 9, 123)),
              QStringLiteral("2024-05-06T07:08:09.123Z"));
    EXPECT_EQ(syncTimeText(DateTime::utc(2024, 5, 6, 7, 8, 9, 123, 456)),
              QStringLiteral("2024-05-06T07:08:09.123456Z"));
}

TEST(ProfileSnapshotText, ReadingDocuments) {
    struct Case {
        const char* doc;
        bool reads;
        const char* name; // the profile name read, when it reads
    };
    // A missing schema is accepted and 1.9 still reads, while 2 and the text "1" are refused. An
    // id of blanks counts as missing. A wrong type anywhere, even in one section's time, refuses
    // the whole document. A missing name becomes "Profile", and a given one is trimmed.
    const Case cases[] = {
        {R"({"schema":2,"profileId":"p"})", false, nullptr},
        {R"({"profileId":"p"})", true, "Profile"},
        {R"({"schema":1.9,"profileId":"p","profileName":" A "})", true, "A"},
        {R"({"profileId":"  "})", false, nullptr},
        {R"({"schema":"1","profileId":"p"})", false, nullptr},
        {R"({"profileId":"p","deviceId":5})", false, nullptr},
        {R"({"profileId":"p","sections":{"x":{"updatedAt":7}}})", false, nullptr},
        {R"([1])", false, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<ProfileSnapshot> s = ProfileSnapshot::tryFromJson(J(c.doc));
        EXPECT_EQ(s.has_value(), c.reads) << c.doc;
        if (s && c.name) EXPECT_EQ(s->profileName, QString::fromLatin1(c.name)) << c.doc;
    }
    // A section without a time is dropped; one without data reads as null; unknown names stay.
    const auto s = ProfileSnapshot::tryFromJson(J(R"({"profileId":"p","sections":{
        "a":{"data":[1]},"b":{"updatedAt":"2024-05-06T07:08:09.000Z"},"zz":{"updatedAt":"2024-05-06T07:08:09Z","data":3}}})"));
    ASSERT_TRUE(s);
    // "a" has data but no time, so nothing could decide a merge for it. With it gone, "b" moves up
    // to index 0.
    ASSERT_EQ(s->sections.size(), 2u);
    EXPECT_EQ(s->sections[0].first, QStringLiteral("b"));
    EXPECT_TRUE(s->sections[0].second.data.is_null());
    EXPECT_EQ(s->sections[1].first, QStringLiteral("zz"));
}

TEST(ProfileSnapshotText, AvatarFieldsAndRoundTrip) {
    ProfileSnapshot s = snap({{"favoriteChannels", {T(1), J(R"(["a"])")}}});
    // Without an avatar time the field is left out entirely, so the document says nothing about an
    // avatar.
    EXPECT_FALSE(s.toJson().contains("avatarUpdatedAt"));
    s.avatarUpdatedAt = T(2);
    const SyncJson doc = s.toJson();
    // Once there is a time, a missing photo is written as an empty string. That is how a removed
    // avatar travels, as the Avatars test shows for the merge.
    EXPECT_EQ(doc["avatarPhoto"], "");
    const std::string text = encodeSyncJson(doc);
    const auto back = ProfileSnapshot::tryFromJson(SyncJson::parse(text));
    ASSERT_TRUE(back);
    // Comparing the text rather than the values also covers key order and the form of numbers and
    // times.
    EXPECT_EQ(encodeSyncJson(back->toJson()), text);
}

TEST(ProfileSnapshotWire, SlimsHistoryCategoriesAndTrackerStatuses) {
    // The history item mixes fields the wire form drops with ones it must keep or fill in.
    const ProfileSnapshot s = snap({
        {"categories", {T(1), J(R"([{"id":"c"}])")}},
        {"history",
         {T(1), J(R"([{"id":"1","title":"F","playUrl":"u","posterUrl":" ","thumbnailUrl":" http://t ",
                      "catchupDays":0,"isAdult":false,"durationMs":0,"traktId":"9","subtitle":""}])")}},
        {"trackerStatuses", {T(1), J(R"([{"status":"watching"},{"status":"completed"},{}])")}},
    });
    const ProfileSnapshot w = s.forWire();
    // The section itself stays, with its list emptied.
    EXPECT_EQ(w.section(QStringLiteral("categories"))->data, J("[]"));
    // The subtitle, traktId, catchupDays 0 and isAdult false are dropped, but durationMs 0 stays.
    // The missing kind, origin and progress are written out as "vod", "url" and 0. The blank
    // poster takes the trimmed thumbnail, and the thumbnail field itself goes.
    EXPECT_EQ(
        encodeSyncJson(w.section(QStringLiteral("history"))->data),
        R"([{"id":"1","title":"F","playUrl":"u","kind":"vod","origin":"url","progress":0,"posterUrl":"http://t","durationMs":0}])");
    // Of the three entries the completed one and the one without a status are left out.
    EXPECT_EQ(w.section(QStringLiteral("trackerStatuses"))->data, J(R"([{"status":"watching"}])"));
}

TEST(ProfileSnapshotHistory, WireFormsAndTombstones) {
    // The 3 is not an object, so it is skipped and the item beside it still counts.
    HistorySyncValue v = HistorySyncValue::parse(J(R"([{"id":"a"},3])"));
    EXPECT_EQ(v.items.size(), 1u);
    EXPECT_TRUE(v.toWire().is_array()); // no tombstones: a bare list
    v = HistorySyncValue::parse(
        J(R"({"items":[],"deleted":{" a ":"2024-05-06T07:08:09Z","":"2024-05-06T07:08:09Z","b":"x"}})"));
    // Of three tombstones one survives: " a " is trimmed to "a", the empty key is dropped, and "b"
    // goes because "x" is not a time.
    ASSERT_EQ(v.deleted.size(), 1u);
    EXPECT_EQ(v.deleted[0].first, QStringLiteral("a"));
}

TEST(ProfileSnapshotMerge, WholeSectionRules) {
    struct Case {
        const char* what;
        int mode; // 0 merged, 1 seeded, 2 adopt
        SnapshotSection local;
        SnapshotSection remote;
        const char* expected;
    };
    // Merging and seeding differ in the third row: the local list is newer, T(5) against T(1), but
    // empty, and a seed lets the list with content win. With content on both sides a seed compares
    // times as a merge does, and a tie stays local. Adoption ignores the times.
    const Case cases[] = {
        {"merge: a tie keeps the local", 0, {T(1), J(R"(["l"])")}, {T(1), J(R"(["r"])")}, R"(["l"])"},
        {"merge: 1 µs later wins", 0, {T(1), J(R"(["l"])")}, {T(1, 1), J(R"(["r"])")}, R"(["r"])"},
        {"seed: an empty newer local loses", 1, {T(5), J("[]")}, {T(1), J(R"(["a"])")}, R"(["a"])"},
        {"seed: both full, the newer", 1, {T(1), J(R"(["l"])")}, {T(2), J(R"(["r"])")}, R"(["r"])"},
        {"seed: both full, a tie keeps the local",
         1,
         {T(2), J(R"(["l"])")},
         {T(2), J(R"(["r"])")},
         R"(["l"])"},
        {"adopt: the remote whatever the times", 2, {T(9), J(R"(["l"])")}, {T(1), J(R"(["r"])")}, R"(["r"])"},
    };
    for (const Case& c : cases) {
        // Both snapshots also carry a section the other lacks, so the three modes are checked for
        // losing nothing beside the one they decide.
        const ProfileSnapshot l = snap({{"watchlist", c.local}, {"localOnly", {T(1), J("1")}}});
        const ProfileSnapshot r = snap({{"watchlist", c.remote}, {"remoteOnly", {T(1), J("2")}}});
        const ProfileSnapshot m = c.mode == 0 ? l.mergedWith(r) : c.mode == 1 ? l.seededWith(r) : l.adopt(r);
        EXPECT_EQ(m.section(QStringLiteral("watchlist"))->data, J(c.expected)) << c.what;
        // Names only one side has stay, local ones first.
        ASSERT_EQ(m.sections.size(), 3u) << c.what;
        EXPECT_EQ(m.sections[1].first, QStringLiteral("localOnly")) << c.what;
        EXPECT_EQ(m.sections[2].first, QStringLiteral("remoteOnly")) << c.what;
    }
}

TEST(ProfileSnapshotMerge, HistoryItemsAndTombstones) {
    struct Case {
        const char* what;
        const char* local;
        const char* remote;
        const char* expected;
    };
    // The first row shows the folding: the watch times are equal, so 0.6 beats 0.4 and the remote
    // item is primary. Its title "R" stays, while its blank year is filled with "2020". A
    // tombstone removes an item watched at its own time or earlier, or never. An item watched
    // later survives and the tombstone is dropped, which turns the result back into a bare list.
    const Case cases[] = {
        {"same time: the higher progress is primary, blanks filled from the other",
         R"([{"id":"1","lastWatchedAt":"2024-05-06T07:08:00Z","progress":0.4,"title":"L","year":"2020"}])",
         R"([{"id":"1","lastWatchedAt":"2024-05-06T07:08:00Z","progress":0.6,"title":"R","year":""}])",
         R"([{"id":"1","lastWatchedAt":"2024-05-06T07:08:00Z","progress":0.6,"title":"R","year":"2020"}])"},
        {"a watch time beats none", R"([{"id":"1","progress":0.9}])",
         R"([{"id":"1","lastWatchedAt":"2024-05-06T07:08:00Z","progress":0.1}])",
         R"([{"id":"1","lastWatchedAt":"2024-05-06T07:08:00Z","progress":0.1}])"},
        {"tombstone at T drops an item watched at T",
         R"({"items":[{"id":"1","lastWatchedAt":"2024-05-06T07:08:00Z"}],"deleted":{"1":"2024-05-06T07:08:00Z"}})",
         "[]", R"({"items":[],"deleted":{"1":"2024-05-06T07:08:00.000Z"}})"},
        {"watched 1 µs after: the item stays, the tombstone goes",
         R"({"items":[{"id":"1","lastWatchedAt":"2024-05-06T07:08:00.000001Z"}],"deleted":{"1":"2024-05-06T07:08:00Z"}})",
         "[]", R"([{"id":"1","lastWatchedAt":"2024-05-06T07:08:00.000001Z"}])"},
        {"no watch time: dropped", R"({"items":[{"id":"1"}],"deleted":{"1":"2024-05-06T07:08:00Z"}})", "[]",
         R"({"items":[],"deleted":{"1":"2024-05-06T07:08:00.000Z"}})"},
        {"tombstoned by its URL",
         R"([{"id":"1","playUrl":" http://x ","lastWatchedAt":"2024-05-06T07:07:00Z"}])",
         R"({"items":[],"deleted":{"url:http://x":"2024-05-06T07:08:00Z"}})",
         R"({"items":[],"deleted":{"url:http://x":"2024-05-06T07:08:00.000Z"}})"},
        {"one id twice in a list folds", R"([{"id":"1","title":"a"},{"id":"1","progress":0.5}])", "[]",
         R"([{"id":"1","progress":0.5,"title":"a"}])"},
        {"newest first", R"([{"id":"1","lastWatchedAt":"2024-05-06T07:00:00Z"}])",
         R"([{"id":"2","lastWatchedAt":"2024-05-06T08:00:00Z"},{"id":"3"}])",
         R"([{"id":"2","lastWatchedAt":"2024-05-06T08:00:00Z"},{"id":"1","lastWatchedAt":"2024-05-06T07:00:00Z"},{"id":"3"}])"},
    };
    // Encoded text is compared, so key order counts. In the folded duplicate "progress" comes
    // before "title", which shows that the item with progress was primary and the other one filled
    // its gaps.
    for (const Case& c : cases)
        EXPECT_EQ(encodeSyncJson(ProfileSnapshot::mergeHistoryData(J(c.local), J(c.remote)).toWire()),
                  encodeSyncJson(J(c.expected)))
            << c.what;
    // An id that isn't text fails the merge; the item is not skipped.
    EXPECT_THROW(ProfileSnapshot::mergeHistoryData(J(R"([{"id":5}])"), J("[]")), ZelvError);
}

TEST(ProfileSnapshotMerge, HistorySectionEmptiedSideAndBothEmpty) {
    // The local history was emptied after the last remote change: the remote items stay out.
    const ProfileSnapshot l =
        snap({{"history", {T(9), J(R"({"items":[],"deleted":{"1":"2024-05-06T07:08:05Z"}})")}}});
    // The item was watched at 07:09:00, after its tombstone at 07:08:05, so the tombstone alone
    // would let it stay. It is the emptied section's later time, T(9) against T(1), that keeps it
    // out.
    const ProfileSnapshot r =
        snap({{"history", {T(1), J(R"([{"id":"1","lastWatchedAt":"2024-05-06T07:09:00Z"}])")}}});
    EXPECT_TRUE(HistorySyncValue::isItemsEmpty(l.mergedWith(r).section(QStringLiteral("history"))->data));
    // Both empty: the union of the tombstones, later times winning, and the later time.
    const ProfileSnapshot a =
        snap({{"history", {T(1), J(R"({"items":[],"deleted":{"x":"2024-05-06T07:08:01Z"}})")}}});
    // "x" is on both sides, at second 1 and second 3, and the merge keeps 3. "y" is on this side
    // alone and is kept as it is.
    const ProfileSnapshot b = snap(
        {{"history",
          {T(2), J(R"({"items":[],"deleted":{"x":"2024-05-06T07:08:03Z","y":"2024-05-06T07:08:01Z"}})")}}});
    const ProfileSnapshot merged = a.mergedWith(b);
    const SnapshotSection* m = merged.section(QStringLiteral("history"));
    EXPECT_EQ(m->updatedAt, T(2));
    EXPECT_EQ(encodeSyncJson(m->data),
              R"({"items":[],"deleted":{"x":"2024-05-06T07:08:03.000Z","y":"2024-05-06T07:08:01.000Z"}})");
}

TEST(ProfileSnapshotMerge, TheHeaderFollowsTheNewerSideAdoptionTheRemote) {
    struct Case {
        const char* what;
        int mode; // 0 merged, 1 seeded, 2 adopt
        int localAt;
        int remoteAt;
        const char* name;
        const char* device;
        int at;
    };
    // Name and device come from the same side in all rows. In the fifth row name and time part:
    // adoption takes the remote's name and device though it is older, but keeps the local time 3,
    // so the header's time never goes back.
    const Case cases[] = {
        {"merge: the newer remote", 0, 1, 2, "R", "dr", 2},
        {"merge: a tie keeps the local", 0, 2, 2, "L", "dl", 2},
        {"seed: the newer local", 1, 3, 2, "L", "dl", 3},
        {"seed: the newer remote", 1, 1, 2, "R", "dr", 2},
        {"adopt: an older remote still names it", 2, 3, 2, "R", "dr", 3},
        {"adopt: the newer remote's time", 2, 1, 2, "R", "dr", 2},
    };
    for (const Case& c : cases) {
        ProfileSnapshot l = snap({}, T(c.localAt));
        l.profileName = QStringLiteral("L");
        l.deviceId = QStringLiteral("dl");
        ProfileSnapshot r = snap({}, T(c.remoteAt));
        // The remote id differs on purpose: the result must keep the local "p" in all three modes.
        r.profileId = QStringLiteral("other");
        r.profileName = QStringLiteral("R");
        r.deviceId = QStringLiteral("dr");
        const ProfileSnapshot m = c.mode == 0 ? l.mergedWith(r) : c.mode == 1 ? l.seededWith(r) : l.adopt(r);
        EXPECT_EQ(m.profileId, QStringLiteral("p")) << c.what;
        EXPECT_EQ(m.profileName, QString::fromLatin1(c.name)) << c.what;
        EXPECT_EQ(m.deviceId, QString::fromLatin1(c.device)) << c.what;
        EXPECT_EQ(m.updatedAt, T(c.at)) << c.what;
    }
}

TEST(ProfileSnapshotMerge, AnItemWithoutAPosterTakesAThumbnail) {
    struct Case {
        const char* what;
        const char* primary;
        const char* secondary;
        const char* expected;
    };
    // A blank poster looks first at the primary's thumbnail, then at the one filled in from the
    // secondary: with none of its own, the item gets "t2" for both fields. Blank values are not
    // copied over, so the empty title and the null poster add no keys. In the last row the
    // primary's own empty array stays as it was.
    const Case cases[] = {
        {"its own thumbnail", R"({"id":"1","posterUrl":" ","thumbnailUrl":"t1"})", R"({"thumbnailUrl":"t2"})",
         R"({"id":"1","posterUrl":"t1","thumbnailUrl":"t1"})"},
        {"the other's thumbnail when it has none", R"({"id":"1"})", R"({"thumbnailUrl":"t2","title":""})",
         R"({"id":"1","thumbnailUrl":"t2","posterUrl":"t2"})"},
        {"a poster stays", R"({"id":"1","posterUrl":"p"})", R"({"posterUrl":"q","thumbnailUrl":"t"})",
         R"({"id":"1","posterUrl":"p","thumbnailUrl":"t"})"},
        {"blank everywhere: none", R"({"id":"1","thumbnailUrl":[]})", R"({"posterUrl":null})",
         R"({"id":"1","thumbnailUrl":[]})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileSnapshot::coalesceHistoryItem(J(c.primary), J(c.secondary)), J(c.expected))
            << c.what;
    // A play address that isn't text fails the merge rather than being guessed at.
    EXPECT_THROW(ProfileSnapshot::mergeHistoryData(J(R"([{"id":"1","playUrl":5}])"), J("[]")), ZelvError);
}

TEST(ProfileSnapshotMerge, SourcesAddedOnBothSidesStay) {
    // Since the last sync (which had "a" and "b"): here "x" was added and "b" removed, there
    // "y" was added.
    const ProfileSnapshot l = snap({{"sources", {T(5), J(R"([{"id":"a","name":"A2"},{"id":"x"}])")}}});
    const ProfileSnapshot r =
        snap({{"sources", {T(3), J(R"([{"id":"a","name":"A1"},{"id":"b"},{"id":"y"}])")}}});
    // The last sync's ids tell an addition from a removal. "b" is among them and gone here, so it
    // was removed and stays out. "y" is not among them, so it is new on the remote and is appended
    // after the local entries.
    const ProfileSnapshot merged = l.mergedWith(r, QStringList{QStringLiteral("a"), QStringLiteral("b")});
    const SnapshotSection* m = merged.section(QStringLiteral("sources"));
    EXPECT_EQ(m->data, J(R"([{"id":"a","name":"A2"},{"id":"x"},{"id":"y"}])"));
    // Without the last sync's ids the newer section wins whole.
    EXPECT_EQ(l.mergedWith(r).section(QStringLiteral("sources"))->data, l.sections[0].second.data);
}

TEST(ProfileSnapshotMerge, Avatars) {
    using A = ProfileSnapshot::Avatar;
    const A tieL{QStringLiteral("L"), T(1)}, tieR{QStringLiteral("R"), T(1)};
    EXPECT_EQ(ProfileSnapshot::mergeAvatar(tieL, tieR).photo, QStringLiteral("L"));
    // An empty photo with a time is a removal. Being later than the photo it wins, so a removed
    // picture doesn't come back from the other device.
    const A removal{QString(), T(2)};
    EXPECT_EQ(ProfileSnapshot::mergeAvatar(tieL, removal).photo, QString());
    // Two sides that never had an avatar must not produce a time, since a time would make toJson
    // write the avatar fields.
    EXPECT_FALSE(ProfileSnapshot::mergeAvatar(A{}, A{}).updatedAt);
    // A side without a time loses to one that has it.
    EXPECT_EQ(ProfileSnapshot::mergeAvatar(A{}, tieR).photo, QStringLiteral("R"));
}

} // namespace
} // namespace zelv
