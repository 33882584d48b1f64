// Writes of the live channel database: whole-source replacement, group refresh, freshness
// stamps, migration, pruning and the family re-index.

#include "live_test_support.h"

#include "storage/live/live_channel_db_p.h"
#include "storage/live/live_channel_db_plan.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/sqlite/sqlite_error.h"
#include "storage/sqlite/sqlite_index_rebuild.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int64_t kHour = 3'600'000'000;

// Two qualities of one channel and a lone one.
QList<LiveChannelRow> familyRows(const QString& source) {
    LiveChannelRow hd = liveRow(source + u"-hd", u"FR: TF1 HD"_s, source, u"France"_s);
    hd.streamId = u"11"_s;
    hd.catchupDays = 2;
    LiveChannelRow fhd = liveRow(source + u"-fhd", u"FR: TF1 FHD"_s, source, u"France"_s);
    fhd.streamId = u"12"_s;
    LiveChannelRow lone = liveRow(source + u"-m6", u"M6"_s, source, u"France"_s);
    lone.streamId = u"13"_s;
    return {hd, fhd, lone};
}

} // namespace

TEST(LiveChannelWrites, ReplacingWithTheSameRowsWritesOnce) {
    LiveFixture f;
    const auto rows = liveRows(u"s"_s, 30, u"Chan"_s);
    EXPECT_TRUE(runTask(f.db->replaceSourceLivePacked(rows, {}, {}, u"s"_s)));
    EXPECT_EQ(f.count("live_listings"), 30);
    EXPECT_EQ(f.meta(u"family_key_logic"_s), u"8"_s);
    EXPECT_EQ(f.meta(u"fingerprint"_s), u"30|s-0|s-29|0"_s);
    const auto fp = f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s));
    EXPECT_EQ(fp, liveContentFingerprint(rows, {}, {}, u"s"_s));
    EXPECT_FALSE(runTask(f.db->replaceSourceLivePacked(rows, {}, {}, u"s"_s)));
    EXPECT_FALSE(f.meta(LiveChannelDb::sourceLiveDumpAtMetaKey(u"s"_s)).has_value());
}

TEST(LiveChannelWrites, EveryStoredColumnChangesTheFingerprint) {
    const LiveChannelRow base = liveRow(u"a"_s, u"A"_s, u"s"_s, u"G"_s);
    const QString fp = liveContentFingerprint({base});
    QList<LiveChannelRow> changed;
    for (int i = 0; i < 15; ++i) {
        LiveChannelRow r = base;
        switch (i) {
        case 0:
            r.id = u"b"_s;
            break;
        case 1:
            r.sourceId = u"t"_s;
            break;
        case 2:
            r.title = u"B"_s;
            break;
        case 3:
            r.playUrl = u"http://other"_s;
            break;
        case 4:
            r.origin = u"iptvXtream"_s;
            break;
        case 5:
            r.thumbnailUrl = u"http://logo"_s;
            break;
        case 6:
            r.groupName = u"H"_s;
            break;
        case 7:
            r.channelId = u"1"_s;
            break;
        case 8:
            r.channelName = u"N"_s;
            break;
        case 9:
            r.streamId = u"2"_s;
            break;
        case 10:
            r.epgChannelId = u"e"_s;
            break;
        case 11:
            r.serverItemId = u"srv"_s;
            break;
        case 12:
            r.catchupDays = 3;
            break;
        case 13:
            r.httpHeadersJson = u"{}"_s;
            break;
        case 14:
            r.isAdult = 1;
            break;
        }
        EXPECT_NE(liveContentFingerprint({r}), fp) << "column " << i;
    }
    // The guide names in scope and the source's preferred variants shape the listings too.
    EXPECT_NE(liveContentFingerprint({base}, {{u"e"_s, u"E"_s}}), fp);
    EXPECT_NE(liveContentFingerprint({base}, {}, {{u"s|name:a"_s, u"2"_s}}, u"s"_s), fp);
    EXPECT_EQ(liveContentFingerprint({base}, {}, {{u"t|name:a"_s, u"2"_s}}, u"s"_s), fp);
    EXPECT_EQ(liveContentFingerprint({}), u"0"_s);
}

// Text beyond ASCII goes into the fingerprint as its UTF-8, whatever the script, including
// pairs and lone halves of surrogates: a changed digest would rewrite every source on its next
// sync. The digest was taken before the row bytes were encoded in place.
TEST(LiveChannelWrites, FingerprintOfTextBeyondAsciiStaysPinned) {
    const QString texts[] = {
        u"Cha\u00eene \u00e9t\u00e9"_s,          u"\u20ac \u65e5\u672c \u0416"_s, u"\U0001F600 smile"_s,
        QString(QChar(0xD800)) + u"lone high"_s, u"lone low"_s + QChar(0xDC00),   u"\u00ff\u0800\uffff"_s,
    };
    QList<LiveChannelRow> rows;
    for (const QString& t : texts) {
        LiveChannelRow r = liveRow(u"id-"_s + t, t, u"s"_s, t);
        r.channelName = t + u" \u00e0"_s;
        r.epgChannelId = t;
        rows.append(r);
    }
    EXPECT_EQ(liveContentFingerprint(rows, {}, {}, u"s"_s), u"6fc750ca083e35861882aab85ed33390d0c8eccd"_s);
}

// Long fields too: one unit beyond ASCII (or half a surrogate pair) at every place of a
// field of up to 40 units, so that a field encoded a block of units at a time reads the same
// whatever block its first such unit falls in; and an empty field beside an absent one.
TEST(LiveChannelWrites, FingerprintOfLongFieldsStaysPinned) {
    const QChar odd[] = {QChar(0x00e9), QChar(0x0800), QChar(0xD83D), QChar(0xDE00), QChar(0x007f)};
    QList<LiveChannelRow> rows;
    for (int length = 1; length <= 40; ++length) {
        for (int at = 0; at < length; at += 3) {
            QString t;
            for (int i = 0; i < length; ++i)
                t.append(i == at ? odd[(length + at) % 5] : QChar(u'a' + (i % 26)));
            LiveChannelRow r = liveRow(u"id-"_s + QString::number(length) + u'-' + QString::number(at), t,
                                       u"s"_s, t.left(at));
            r.channelName = t + t;
            r.epgChannelId = length % 2 ? QString(u""_s) : t.mid(at);
            r.serverItemId = length % 3 ? std::nullopt : std::optional<QString>(QString());
            rows.append(r);
        }
    }
    EXPECT_EQ(liveContentFingerprint(rows, {}, {}, u"s"_s), u"17a40bb5362d96751f0882a2ea45b79288cd6912"_s);
}

// A unit beyond ASCII at every place of a field of up to 40 units, so that each place falls in
// every block and tail a field may be encoded in; and the numbers of a row, small, large and
// negative, each as its digits.
TEST(LiveChannelWrites, FingerprintOfEveryPlaceAndNumberStaysPinned) {
    const QChar odd[] = {QChar(0x00e9), QChar(0x0800), QChar(0xD83D), QChar(0x0080), QChar(0x007f)};
    const int64_t numbers[] = {0, 1, 9, 10, 99, 100, -1, -10, 1234567, INT64_MAX, INT64_MIN};
    QList<LiveChannelRow> rows;
    int k = 0;
    for (int length = 1; length <= 40; ++length) {
        for (int at = 0; at < length; ++at, ++k) {
            QString t;
            for (int i = 0; i < length; ++i)
                t.append(i == at ? odd[k % 5] : QChar(u'A' + (i % 26)));
            LiveChannelRow r = liveRow(t, t.left(at), t.mid(at), t);
            r.playUrl = t + t.left(length % 9);
            r.catchupDays = numbers[k % 11];
            r.isAdult = k % 3;
            rows.append(r);
        }
    }
    EXPECT_EQ(liveContentFingerprint(rows, {}, {}, u"s"_s), u"947abc384d30a7b66594f49059e52b31b6383264"_s);
}

// A guide id that is the very text of the channel id (as a playlist's rows carry them) goes in
// as a copy of that field's bytes: the digest is the one of a text of its own, beyond ASCII, in
// long fields, empty and absent alike.
TEST(LiveChannelWrites, FingerprintOfAGuideIdSharedWithTheChannelIdIsThatOfItsCopy) {
    const std::optional<QString> ids[] = {u"c1.fr"_s,
                                          u"Cha\u00eene \U0001F600"_s,
                                          QString(QChar(0xD800)) + u"lone"_s,
                                          u"abcdefghijklmnopqrstuvwxyz0123456789\u00e9"_s,
                                          QString(u""_s),
                                          std::nullopt};
    QList<LiveChannelRow> shared, own;
    for (const auto& id : ids) {
        LiveChannelRow r = liveRow(u"id"_s, u"T"_s, u"s"_s, u"G"_s);
        r.channelId = id;
        r.channelName = u"N"_s;
        r.epgChannelId = r.channelId;
        shared.append(r);
        if (r.epgChannelId) r.epgChannelId->detach();
        own.append(r);
    }
    ASSERT_EQ(shared[0].channelId->constData(), shared[0].epgChannelId->constData());
    ASSERT_NE(own[0].channelId->constData(), own[0].epgChannelId->constData());
    EXPECT_EQ(liveContentFingerprint(shared, {}, {}, u"s"_s), liveContentFingerprint(own, {}, {}, u"s"_s));
    // The copy is of the channel id's own bytes, not of another row's.
    QList<LiveChannelRow> swapped = own;
    swapped[0].epgChannelId = u"other"_s;
    EXPECT_NE(liveContentFingerprint(swapped, {}, {}, u"s"_s), liveContentFingerprint(own, {}, {}, u"s"_s));
}

// The id-order form stands for the rows whatever order they came in; rows of one id keep
// theirs, since the later one is the one stored.
TEST(LiveChannelWrites, TheIdOrderFingerprintIgnoresTheOrderOfDistinctIds) {
    const LiveChannelRow a = liveRow(u"a"_s, u"A"_s, u"s"_s, u"G"_s);
    const LiveChannelRow b = liveRow(u"b"_s, u"B"_s, u"s"_s, u"G"_s);
    LiveChannelRow a2 = a;
    a2.title = u"A again"_s;
    struct Case {
        const char* name;
        QList<LiveChannelRow> first, second;
        bool same;
    } cases[] = {
        {"another order", {a, b}, {b, a}, true},
        {"one id twice, in another order", {a, a2, b}, {a2, a, b}, false},
        {"one id twice, the rest moved", {a, a2, b}, {b, a, a2}, true},
        {"a changed row", {a, b}, {b, a2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(liveContentFingerprintInIdOrder(c.first, {}, {}, u"s"_s) ==
                      liveContentFingerprintInIdOrder(c.second, {}, {}, u"s"_s),
                  c.same);
    }
    EXPECT_NE(liveContentFingerprint({a, b}), liveContentFingerprint({b, a}));
    EXPECT_EQ(liveContentFingerprintInIdOrder({a, b}), liveContentFingerprint({a, b}));
    EXPECT_EQ(liveContentFingerprintInIdOrder({}), u"0"_s);
}

TEST(LiveChannelWrites, ChangedContentRewritesAndRemovesWhatWentAway) {
    LiveFixture f;
    f.replace(familyRows(u"s"_s), u"s"_s);
    f.replace(liveRows(u"t"_s, 3, u"Other"_s), u"t"_s);
    EXPECT_EQ(f.count("live_variants", u"channel_id LIKE 's-%'"_s), 3);
    EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), 2);
    // The source now delivers only the HD stream, renamed.
    LiveChannelRow hd = familyRows(u"s"_s).first();
    hd.title = u"FR: TF1 HD+"_s;
    EXPECT_TRUE(runTask(f.db->replaceSourceLivePacked({hd}, {}, {}, u"s"_s)));
    EXPECT_EQ(f.column(u"SELECT id FROM live_channels WHERE source_id = 's'"_s), QStringList{u"s-hd"_s});
    EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), 1);
    EXPECT_EQ(f.count("live_variants", u"channel_id LIKE 's-%'"_s), 1);
    EXPECT_EQ(f.count("live_channels", u"source_id = 't'"_s), 3);
    EXPECT_EQ(f.ids(f.page({.search = u"TF1"_s, .sourceId = u"s"_s})), QStringList{u"s-hd"_s});
    // The full-text index follows the new title.
    EXPECT_EQ(f.ids(f.page({.search = u"fhd"_s, .sourceId = u"s"_s})), QStringList());
}

TEST(LiveChannelWrites, EmptyReplacementClearsTheSource) {
    LiveFixture f;
    f.replace(familyRows(u"s"_s), u"s"_s);
    f.replace(liveRows(u"t"_s, 2, u"Other"_s), u"t"_s);
    EXPECT_TRUE(runTask(f.db->replaceSourceLive({}, {}, {}, u"s"_s)));
    EXPECT_EQ(f.count("live_channels", u"source_id = 's'"_s), 0);
    EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), 0);
    EXPECT_EQ(f.count("live_variants", u"channel_id LIKE 's-%'"_s), 0);
    EXPECT_EQ(f.count("live_listings"), 2);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), u"0"_s);
    EXPECT_FALSE(runTask(f.db->replaceSourceLive({}, {}, {}, u"s"_s)));
}

TEST(LiveChannelWrites, WholeSourceListingsFollowOtherSourcesPositions) {
    LiveFixture f;
    f.replace(liveRows(u"a"_s, 3, u"A"_s), u"a"_s);
    f.replace(liveRows(u"b"_s, 2, u"B"_s), u"b"_s);
    f.replace(liveRows(u"a"_s, 4, u"A2"_s), u"a"_s);
    EXPECT_EQ(f.column(u"SELECT id FROM live_listings ORDER BY position"_s),
              (QStringList{u"b-0"_s, u"b-1"_s, u"a-0"_s, u"a-1"_s, u"a-2"_s, u"a-3"_s}));
    // a's listings all come after b's.
    EXPECT_GT(f.value(u"SELECT MIN(position) FROM live_listings WHERE source_id = 'a'"_s),
              f.value(u"SELECT MAX(position) FROM live_listings WHERE source_id = 'b'"_s));
}

TEST(LiveChannelWrites, GivenPlanIsWrittenAsItIs) {
    LiveFixture f;
    const auto rows = familyRows(u"s"_s);
    LiveIngestPlan plan = planOf(rows, u"s"_s);
    plan.contentFingerprint = u"given"_s;
    EXPECT_TRUE(runTask(f.db->replaceSourceLivePacked({}, {}, {}, u"s"_s, plan)));
    EXPECT_EQ(f.count("live_channels"), 3);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), u"given"_s);
    EXPECT_FALSE(runTask(f.db->replaceSourceLivePacked({}, {}, {}, u"s"_s, plan)));
}

// A first write's listing keeps what its channel stores after the write: the plan's later row
// of an id, another source's stored channel when the plan has none, and no ids (not adult)
// without a channel or for a nameless one that was pruned; the listings keep their order
// whatever mix of the two kinds they come in, small and bulk.
TEST(LiveChannelWrites, AFirstWritesListingsCarryTheIdsTheirChannelsStore) {
    for (const int extra : {0, 2600}) {
        SCOPED_TRACE(extra);
        LiveFixture f;
        f.replace(liveRows(u"t"_s, 3, u"Other"_s), u"t"_s);
        const ChannelIdsRows given(5 + extra);
        LiveIngestPlan plan = planOf(given.rows, u"s"_s);
        plan.channels.insert(2, given.nameless);
        plan.channels.append(given.later);
        // Listings without a channel of this plan among those with one.
        for (qsizetype i = 0; i < given.foreignListings.size(); ++i) {
            LiveListingRow l = plan.listings.first();
            l.id = given.foreignListings.at(i);
            plan.listings.insert(2 + 2 * i, l);
        }
        plan.contentFingerprint = u"fp-1"_s;
        ASSERT_TRUE(runTask(f.db->replaceSourceLivePacked({}, {}, {}, u"s"_s, plan)));
        ChannelIdsRows::expectStored(f);
        QStringList order;
        for (const LiveListingRow& l : plan.listings)
            order.append(l.id);
        EXPECT_EQ(f.column(u"SELECT id FROM live_listings WHERE source_id = 's' ORDER BY position"_s), order);
    }
}

TEST(LiveChannelWrites, GroupRefresh) {
    LiveFixture f;
    const QString s = u"s"_s;
    // Nothing came: kept or unchanged, nothing written.
    EXPECT_EQ(runTask(f.db->upsertSourceGroupLivePacked({}, {}, u"News"_s, {}, s)),
              LiveGroupUpsertResult::unchanged);
    f.replace(liveRows(s, 4, u"Chan"_s, 0, 2), s); // groups "Group 0" and "Group 1"
    EXPECT_EQ(runTask(f.db->upsertSourceGroupLivePacked({}, {}, u"Group 0"_s, {}, s)),
              LiveGroupUpsertResult::keptExisting);
    EXPECT_EQ(f.count("live_meta", u"key LIKE 'gfilled:%'"_s), 0);

    // Listings exist but no group fingerprint yet, and the rows equal the stored ones.
    const QList<LiveChannelRow> stored = {liveRows(s, 4, u"Chan"_s, 0, 2).at(0),
                                          liveRows(s, 4, u"Chan"_s, 0, 2).at(2)};
    EXPECT_EQ(runTask(f.db->upsertSourceGroupLivePacked(stored, {}, u"Group 0"_s, {}, s)),
              LiveGroupUpsertResult::unchanged);
    EXPECT_TRUE(f.meta(LiveChannelDb::groupFpMetaKey(s, u"Group 0"_s)).has_value());
    EXPECT_TRUE(f.meta(LiveChannelDb::groupFilledMetaKey(s, u"Group 0"_s)).has_value());
    EXPECT_EQ(runTask(f.db->upsertSourceGroupLivePacked(stored, {}, u"Group 0"_s, {}, s)),
              LiveGroupUpsertResult::unchanged);

    // New content: the group is rewritten, its new listings numbered after all others, and a
    // listing without a group name is stored under the refreshed group's name.
    LiveChannelRow fresh = liveRow(u"s-new"_s, u"Brand New"_s, s, u"Group 0"_s);
    LiveChannelRow ungrouped = liveRow(u"s-ungrouped"_s, u"Lost"_s, s);
    const int64_t maxBefore = f.value(u"SELECT MAX(position) FROM live_listings"_s);
    EXPECT_EQ(runTask(f.db->upsertSourceGroupLivePacked({fresh}, {}, u"Group 0"_s, {}, s)),
              LiveGroupUpsertResult::written);
    EXPECT_EQ(f.column(u"SELECT id FROM live_channels WHERE IFNULL(group_name, '') = 'Group 0'"_s),
              QStringList{u"s-new"_s});
    EXPECT_EQ(f.value(u"SELECT position FROM live_listings WHERE id = 's-new'"_s), maxBefore + 1);
    EXPECT_EQ(f.count("live_listings", u"group_name = 'Group 1'"_s), 2); // other groups untouched

    EXPECT_EQ(runTask(f.db->upsertSourceGroupLivePacked({ungrouped}, {}, u"Empty"_s, {}, s)),
              LiveGroupUpsertResult::written);
    EXPECT_EQ(f.column(u"SELECT group_name FROM live_listings WHERE id = 's-ungrouped'"_s),
              QStringList{u"Empty"_s});
    EXPECT_EQ(f.column(u"SELECT IFNULL(group_name, 'null') FROM live_channels WHERE id = 's-ungrouped'"_s),
              QStringList{u"null"_s});
}

TEST(LiveChannelWrites, FreshnessStamps) {
    LiveFixture f;
    const QString s = u"s"_s;
    const QString g = u"News"_s;
    EXPECT_FALSE(runTask(f.db->groupIsStale(g, s)));
    runTask(f.db->touchGroupFilledIfMissing(g, s));
    const auto stamp = f.meta(LiveChannelDb::groupFilledMetaKey(s, g));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(DateTime::parse(*stamp), f.clock.nowUtc());
    EXPECT_TRUE(stamp->endsWith(u'Z'));
    f.clock.advanceMicros(24 * kHour);
    runTask(f.db->touchGroupFilledIfMissing(g, s)); // present: kept
    EXPECT_EQ(f.meta(LiveChannelDb::groupFilledMetaKey(s, g)), stamp);
    EXPECT_FALSE(runTask(f.db->groupIsStale(g, s))); // exactly 24 hours
    f.clock.advanceMicros(1);
    EXPECT_TRUE(runTask(f.db->groupIsStale(g, s)));
    runTask(f.db->setMeta(LiveChannelDb::groupFilledMetaKey(s, g), u"not a time"_s));
    EXPECT_FALSE(runTask(f.db->groupIsStale(g, s)));

    // No full dump stored: not fresh.
    EXPECT_FALSE(runTask(f.db->sourceLiveDumpIsFresh(s)));
    f.replace(liveRows(s, 2, u"C"_s), s);
    EXPECT_TRUE(runTask(f.db->sourceLiveDumpIsFresh(s))); // and stamps now
    EXPECT_EQ(DateTime::parse(f.meta(LiveChannelDb::sourceLiveDumpAtMetaKey(s))), f.clock.nowUtc());
    f.clock.advanceMicros(24 * kHour);
    EXPECT_TRUE(runTask(f.db->sourceLiveDumpIsFresh(s)));
    f.clock.advanceMicros(1);
    EXPECT_FALSE(runTask(f.db->sourceLiveDumpIsFresh(s)));
    runTask(f.db->touchSourceLiveDumpAt(s));
    EXPECT_TRUE(runTask(f.db->sourceLiveDumpIsFresh(s)));
    runTask(f.db->setMeta(LiveChannelDb::sourceLiveDumpAtMetaKey(s), u"garbage"_s));
    EXPECT_FALSE(runTask(f.db->sourceLiveDumpIsFresh(s)));
}

TEST(LiveChannelWrites, PruningRemovesRowsAndMetaOfUnknownSources) {
    LiveFixture f;
    f.replace(liveRows(u"keep"_s, 2, u"K"_s), u"keep"_s);
    f.replace(familyRows(u"gone"_s), u"gone"_s);
    runTask(f.db->touchGroupFilled(u"France"_s, u"gone"_s));
    runTask(f.db->touchSourceLiveDumpAt(u"gone"_s));
    runTask(f.db->touchGroupFilled(u"France"_s, u"gone2"_s)); // a source whose id starts the same
    f.raw()->exec("INSERT INTO live_channels (id, source_id, title, play_url, origin) "
                  "VALUES ('orphan', '', 'No source', 'http://x', 'url')");

    EXPECT_TRUE(runTask(f.db->pruneUnknownSources({u"keep"_s, u"gone"_s})).isEmpty());
    EXPECT_EQ(runTask(f.db->pruneUnknownSources({u"keep"_s})), QSet<QString>{u"gone"_s});
    EXPECT_EQ(runTask(f.db->listSourceIds()), QSet<QString>{u"keep"_s});
    EXPECT_EQ(f.count("live_variants", u"channel_id LIKE 'gone-%'"_s), 0);
    EXPECT_EQ(f.count("live_variants"), 2);
    EXPECT_EQ(f.count("live_channels", u"id = 'orphan'"_s), 1); // rows without a source stay
    EXPECT_FALSE(f.meta(LiveChannelDb::sourceFpMetaKey(u"gone"_s)).has_value());
    EXPECT_FALSE(f.meta(LiveChannelDb::sourceLiveDumpAtMetaKey(u"gone"_s)).has_value());
    EXPECT_FALSE(f.meta(LiveChannelDb::groupFilledMetaKey(u"gone"_s, u"France"_s)).has_value());
    EXPECT_TRUE(f.meta(LiveChannelDb::groupFilledMetaKey(u"gone2"_s, u"France"_s)).has_value());
    EXPECT_TRUE(f.meta(LiveChannelDb::sourceFpMetaKey(u"keep"_s)).has_value());
    // A re-added source is written again, not skipped.
    EXPECT_TRUE(runTask(f.db->replaceSourceLivePacked(familyRows(u"gone"_s), {}, {}, u"gone"_s)));

    EXPECT_EQ(runTask(f.db->pruneUnknownSources({})), (QSet<QString>{u"keep"_s, u"gone"_s}));
    EXPECT_EQ(f.count("live_channels") + f.count("live_listings") + f.count("live_variants"), 0);
}

TEST(LiveChannelWrites, ReindexRewritesEveryFamilyOnce) {
    LiveFixture f;
    f.replace(familyRows(u"s"_s), u"s"_s);
    f.replace(liveRows(u"t"_s, 450, u"T"_s), u"t"_s);
    EXPECT_FALSE(runTask(f.db->needsFamilyKeyReindex()));
    // As an older grouping rule left them.
    f.raw()->exec(
        "UPDATE live_meta SET value = '7' WHERE key = 'family_key_logic';"
        "DELETE FROM live_variants; UPDATE live_listings SET family_key = NULL, variant_count = 1;");
    const auto fp = f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s));
    EXPECT_TRUE(runTask(f.db->needsFamilyKeyReindex()));
    runTask(f.db->reindexFamilyKeys({}, {}));
    EXPECT_FALSE(runTask(f.db->needsFamilyKeyReindex()));
    EXPECT_EQ(f.count("live_variants", u"channel_id LIKE 's-%'"_s), 3);
    EXPECT_EQ(f.column(u"SELECT variant_count FROM live_listings WHERE id = 's-fhd'"_s), QStringList{u"2"_s});
    EXPECT_EQ(f.count("live_listings", u"source_id = 't'"_s), 450);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), fp);
}

TEST(LiveChannelWrites, MigrationGroupsBySourceAndUnknown) {
    auto item = [](const char* id, std::optional<QString> source) {
        MediaItem::Data d;
        d.id = QString::fromLatin1(id);
        d.title = u"Title "_s + d.id;
        d.playUrl = u"http://m/"_s + d.id;
        d.kind = MediaKind::live;
        d.origin = MediaOrigin::iptvM3u;
        d.sourceId = std::move(source);
        return MediaItem(d);
    };
    LiveFixture f;
    runTask(f.db->migrateFromMediaItems({item("a", u"s1"_s), item("b", std::nullopt), item("c", u"s1"_s)}, {},
                                        {}));
    EXPECT_EQ(f.column(u"SELECT id FROM live_listings WHERE source_id = 's1' ORDER BY position"_s),
              (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(f.column(u"SELECT id FROM live_listings WHERE source_id = '__unknown__'"_s),
              QStringList{u"b"_s});
    EXPECT_EQ(f.column(u"SELECT source_id FROM live_channels WHERE id = 'b'"_s), QStringList{QString()});
    EXPECT_EQ(f.meta(u"family_key_logic"_s), u"8"_s);
}

TEST(LiveChannelWrites, FailedSwapKeepsTheOldListings) {
    LiveFixture f;
    f.replace(liveRows(u"s"_s, 20, u"Old"_s), u"s"_s);
    f.raw()->exec("CREATE TRIGGER boom BEFORE INSERT ON live_listings WHEN NEW.id = 's-25' "
                  "BEGIN SELECT RAISE(ABORT, 'boom'); END");
    EXPECT_THROW(runTask(f.db->replaceSourceLivePacked(liveRows(u"s"_s, 30, u"New"_s), {}, {}, u"s"_s)),
                 SqliteError);
    EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), 20);
    EXPECT_EQ(f.count("live_listings", u"sort_title LIKE 'old%'"_s), 20);
    EXPECT_EQ(f.count("live_channels", u"source_id = 's'"_s), 20); // the channels too
    f.raw()->exec("DROP TRIGGER boom");
    // The old fingerprint stayed: the same content is written now.
    EXPECT_TRUE(runTask(f.db->replaceSourceLivePacked(liveRows(u"s"_s, 30, u"New"_s), {}, {}, u"s"_s)));
    EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), 30);
    EXPECT_EQ(f.count("live_channels", u"source_id = 's'"_s), 30);
}

namespace {

// Every stored row of the three tables, in a fixed order, one text per row.
QStringList storedRows(const LiveFixture& f) {
    QStringList out;
    out += f.column(
        u"SELECT 'c|' || id || '|' || source_id || '|' || title || '|' || play_url || '|' || origin || '|' "
        u"|| "
        u"IFNULL(thumbnail_url, '-') || '|' || IFNULL(group_name, '-') || '|' || IFNULL(channel_id, '-') || "
        u"'|' || IFNULL(channel_name, '-') || '|' || IFNULL(stream_id, '-') || '|' || "
        u"IFNULL(epg_channel_id, '-') || '|' || IFNULL(server_item_id, '-') || '|' || catchup_days || '|' || "
        u"IFNULL(http_headers_json, '-') || '|' || is_adult FROM live_channels ORDER BY id"_s);
    out +=
        f.column(u"SELECT 'l|' || id || '|' || source_id || '|' || IFNULL(group_name, '-') || '|' || "
                 u"IFNULL(family_key, '-') || '|' || variant_count || '|' || sort_title || '|' || "
                 u"search_title || '|' || catchup_days || '|' || position || '|' || IFNULL(rank_terms, '-') "
                 u"FROM live_listings ORDER BY position, id"_s);
    out +=
        f.column(u"SELECT 'v|' || family_key || '|' || channel_id || '|' || rank FROM live_variants ORDER BY "
                 u"family_key, channel_id"_s);
    return out;
}

const QString kSchemaOfLiveTables =
    u"SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name"_s;

QString digest(const QStringList& lines) {
    return QString::fromLatin1(
        QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// A source's first rows: a family of two qualities, a lone channel, an id delivered twice (the
// later row wins), a row without an id (kept by nothing) and a channel id that another source
// delivered before.
QList<LiveChannelRow> firstSyncRows(const QString& s) {
    QList<LiveChannelRow> rows = familyRows(s);
    LiveChannelRow twice = liveRow(s + u"-twice", u"Twice old"_s, s, u"News"_s);
    rows.append(twice);
    twice.title = u"Twice new"_s;
    twice.catchupDays = 3;
    rows.append(twice);
    rows.append(liveRow(QString(), u"Nameless"_s, s, u"News"_s));
    LiveChannelRow taken = liveRow(u"t-0"_s, u"Taken over"_s, s);
    taken.thumbnailUrl = u"http://logo.invalid/t.png"_s;
    rows.append(taken);
    return rows;
}

} // namespace

// A source written into a file where it has nothing yet, small and large enough for the bulk
// load: the rows, listings, variants, positions, fingerprints and search hits are the ones the
// staged write gave.
TEST(LiveChannelWrites, FirstWriteOfASourceStoresWhatTheStagedWriteStored) {
    struct Case {
        const char* name;
        int extra; // generated channels after the hand-made ones
        QString rowsDigest;
    };
    const Case cases[] = {
        {"small", 0, u"d0f5f6954c93862a"_s},
        {"bulk", 2600, u"10f30c79111a01dd"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveFixture f;
        f.replace(liveRows(u"t"_s, 3, u"Other"_s), u"t"_s);
        const QStringList schemaBefore = f.column(kSchemaOfLiveTables);
        QList<LiveChannelRow> rows = firstSyncRows(u"s"_s);
        rows += liveRows(u"s"_s, c.extra, u"Bulk"_s, 0, 7);
        EXPECT_TRUE(runTask(f.db->replaceSourceLivePacked(rows, {}, {}, u"s"_s)));
        const QStringList stored = storedRows(f);
        EXPECT_EQ(digest(stored), c.rowsDigest) << c.name;
        EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)),
                  liveContentFingerprint(rows, {}, {}, u"s"_s));
        EXPECT_EQ(f.ids(f.page({.search = u"Twice"_s, .sourceId = u"s"_s})), QStringList{u"s-twice"_s});
        EXPECT_EQ(f.ids(f.page({.search = u"taken"_s, .sourceId = u"s"_s})), QStringList{u"t-0"_s});
        // The indexes and the full-text triggers are all back after a bulk load.
        runTask(f.db->writesDone());
        EXPECT_EQ(f.column(kSchemaOfLiveTables), schemaBefore);
    }
}

// A bulk first write commits its rows with the indexes that a first page reads; the full-text
// index that the searches read and the other indexes are named in the meta table and built
// after, and a program that ends before they are built gets them at the next opening, from
// its own schema.
TEST(LiveChannelWrites, ABulkFirstWritesOtherIndexesComeAfterItsRowsOrAtTheNextOpening) {
    LiveFixture f;
    f.replace(liveRows(u"t"_s, 3, u"Other"_s), u"t"_s);
    const QStringList schemaBefore = f.column(kSchemaOfLiveTables);
    const QString laterKey = u"later_indexes"_s;
    const QString searchKey = u"search_indexes"_s;
    {
        auto db = f.raw();
        const live_sql::Swap swap{.sourceId = u"s"_s, .replaceListings = true, .pruneChannels = true};
        SqliteIndexRebuild later, forSearch;
        ASSERT_TRUE(live_sql::writeIntoEmptyScope(
            *db, buildLiveIngestPlan(liveRows(u"s"_s, 2600, u"Bulk"_s), {}, {}, u"s"_s), swap, true, later,
            forSearch));
        const QStringList names = later.indexNames();
        for (const QString& name : {u"idx_listings_group_pos"_s, u"idx_listings_search"_s,
                                    u"idx_listings_stream_id"_s, u"idx_listings_channel_id"_s})
            EXPECT_TRUE(names.contains(name)) << name.toStdString();
        EXPECT_EQ(forSearch.indexNames(), QStringList{u"live_fts"_s});
        for (const QString& readAtOnce : {u"idx_listings_pos"_s, u"idx_live_adult"_s}) {
            EXPECT_FALSE(names.contains(readAtOnce)) << readAtOnce.toStdString();
            EXPECT_EQ(f.count("sqlite_master", u"name = '"_s + readAtOnce + u"'"_s), 1);
        }
        for (const QString& name : names)
            EXPECT_EQ(f.count("sqlite_master", u"name = '"_s + name + u"'"_s), 0) << name.toStdString();
        EXPECT_EQ(f.meta(laterKey), names.join(u','));
        EXPECT_EQ(f.meta(searchKey), forSearch.indexNames().join(u','));
        // The full-text index is not filled yet; its triggers are back.
        EXPECT_EQ(f.value(u"SELECT COUNT(*) FROM live_fts WHERE live_fts MATCH 'bulk'"_s), 0);
        EXPECT_EQ(f.count("sqlite_master", u"type = 'trigger' AND name LIKE 'live_channels_a_'"_s), 3);
        // The rows and the first page read at once.
        EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), 2600);
        EXPECT_EQ(f.page({.limit = 60, .sourceId = u"s"_s}).size(), 60);
        // The program ends here: the later indexes are never built.
    }
    f.db->dispose();
    SqliteConnection::waitForClosedFiles();
    f.db = std::make_unique<LiveChannelDb>(u"p1"_s, f.dir.path(), &f.clock);
    runTask(f.db->ensureOpen());
    EXPECT_EQ(f.column(kSchemaOfLiveTables), schemaBefore);
    EXPECT_EQ(f.meta(laterKey), u""_s);
    EXPECT_EQ(f.meta(searchKey), u""_s);
    EXPECT_EQ(f.value(u"SELECT COUNT(*) FROM live_fts WHERE live_fts MATCH 'bulk'"_s), 2600);
    EXPECT_EQ(f.ids(f.page({.search = u"Bulk n25"_s, .sourceId = u"s"_s})).value(0), u"s-25"_s);

    // Through the store, every index is there once its writes are done.
    LiveFixture g;
    g.replace(liveRows(u"t"_s, 3, u"Other"_s), u"t"_s);
    g.replace(liveRows(u"s"_s, 2600, u"Bulk"_s), u"s"_s);
    runTask(g.db->searchIndexesFilled());
    EXPECT_EQ(g.meta(searchKey), u""_s);
    EXPECT_EQ(g.value(u"SELECT COUNT(*) FROM live_fts WHERE live_fts MATCH 'bulk'"_s), 2600);
    runTask(g.db->writesDone());
    EXPECT_EQ(g.column(kSchemaOfLiveTables), schemaBefore);
    EXPECT_EQ(g.meta(laterKey), u""_s);
    EXPECT_EQ(g.meta(searchKey), u""_s);
}

namespace {

// A bulk source with families, adult channels, channel numbers, catch-up and shared words, and
// searches of every kind over it: words, a prefix, numbers, filters, orders and offsets.
QList<LiveChannelRow> searchedRows(const QString& s) {
    QList<LiveChannelRow> rows = familyRows(s);
    for (int i = 0; i < 2600; ++i) {
        LiveChannelRow r = liveRow(s + u'-' + QString::number(i),
                                   (i % 7 == 0 ? u"Sport "_s : u"News "_s) + u"n"_s + QString::number(i) +
                                       (i % 3 == 0 ? u" HD"_s : QString()),
                                   s, u"Group "_s + QString::number(i % 9));
        r.streamId = QString::number(500 + i);
        if (i % 4 == 0) r.channelId = QString::number(9000 + i);
        r.isAdult = i % 11 == 0 ? 1 : 0;
        r.catchupDays = i % 13 == 0 ? 3 : 0;
        rows.append(r);
    }
    return rows;
}

QList<LivePageQuery> searches(const QString& s) {
    return {
        {.search = u"sport"_s, .sourceId = s},
        {.limit = 20, .offset = 40, .search = u"news hd"_s, .sourceId = s},
        {.search = u"n25"_s, .sourceId = s},
        {.search = u"tf1"_s, .sourceId = s},
        {.search = u"5"_s, .sourceId = s},
        {.search = u"512"_s, .sourceId = s},
        {.limit = 30, .search = u"90"_s, .sourceId = s},
        {.excludeAdult = true, .search = u"sport"_s, .sourceId = s},
        {.groupName = u"Group 3"_s, .search = u"news"_s, .sourceId = s},
        {.catchupFirst = true, .search = u"sport"_s, .sourceId = s},
        {.search = u"sport"_s, .sort = LiveListingSort::name, .sourceId = s},
        {.allowedSourceIds = {u"t"_s, s}, .search = u"n2"_s},
    };
}

// The hits of every search, in order, one line each.
QStringList searchHits(LiveFixture& f, const QString& s) {
    QStringList out;
    for (const LivePageQuery& q : searches(s))
        out.append(f.ids(f.page(q)).join(u' '));
    return out;
}

// The source written the old way: its rows staged, then swapped in with every index and the
// full-text index in one transaction.
void writeStaged(LiveFixture& f, const QList<LiveChannelRow>& rows, const QString& s) {
    runTask([](LiveChannelDb* db, LiveIngestPlan plan, QString source, QString fp) -> QCoro::Task<> {
        auto merge = db->beginStreamingMerge({}, source);
        co_await merge->addChannelChunk(plan.channels, plan.channels.size());
        co_await merge->addListingChunk(plan.listings);
        co_await merge->addVariantChunk(plan.variants);
        EXPECT_TRUE(co_await merge->finish(fp));
    }(f.db.get(), planOf(rows, s), s, liveContentFingerprint(rows, {}, {}, s)));
}

// A first bulk write as the writer commits it, its search indexes not built yet.
void writeRowsOnly(LiveFixture& f, const QList<LiveChannelRow>& rows, const QString& s,
                   SqliteIndexRebuild* forSearch = nullptr) {
    runTask(f.db->ensureOpen());
    auto db = f.raw();
    const live_sql::Swap swap{.sourceId = s, .replaceListings = true, .pruneChannels = true};
    SqliteIndexRebuild later, search;
    ASSERT_TRUE(live_sql::writeIntoEmptyScope(*db, planOf(rows, s), swap, true, later, search));
    ASSERT_TRUE(live_sql::searchIndexesPending(*db));
    if (forSearch) *forSearch = std::move(search);
}

} // namespace

// Searches while a first write's full-text index is not filled yet (the rows listed already) wait
// for it and, before the tiers' indexes are built, find what they find when the write built every
// index with its rows; so do they through the store, right after its write.
TEST(LiveChannelWrites, SearchesBeforeAFirstWritesSearchIndexesAreBuiltFindWhatTheWholeWriteFinds) {
    const QList<LiveChannelRow> rows = searchedRows(u"s"_s);
    LiveFixture staged;
    staged.replace(liveRows(u"t"_s, 30, u"Sport"_s), u"t"_s);
    writeStaged(staged, rows, u"s"_s);
    const QStringList expected = searchHits(staged, u"s"_s);
    // Each search finds something; a channel number first its channel.
    for (const QString& hits : expected)
        EXPECT_FALSE(hits.isEmpty());
    EXPECT_EQ(expected.at(5).section(u' ', 0, 0), u"s-12"_s);

    LiveFixture pending;
    pending.replace(liveRows(u"t"_s, 30, u"Sport"_s), u"t"_s);
    writeRowsOnly(pending, rows, u"s"_s);
    EXPECT_EQ(searchHits(pending, u"s"_s), expected);
    EXPECT_EQ(pending.meta(u"search_indexes"_s), u""_s);
    EXPECT_TRUE(pending.meta(u"later_indexes"_s)->contains(u"idx_listings_search"_s));
    EXPECT_EQ(pending.count("sqlite_master", u"name = 'idx_listings_stream_id'"_s), 0);
    EXPECT_EQ(storedRows(pending), storedRows(staged));

    LiveFixture store;
    store.replace(liveRows(u"t"_s, 30, u"Sport"_s), u"t"_s);
    store.replace(rows, u"s"_s);
    EXPECT_EQ(searchHits(store, u"s"_s), expected);
    runTask(store.db->writesDone());
    EXPECT_EQ(store.meta(u"search_indexes"_s), u""_s);
    EXPECT_EQ(storedRows(store), storedRows(staged));
    EXPECT_EQ(store.column(kSchemaOfLiveTables), staged.column(kSchemaOfLiveTables));
}

// A fill of the full-text index that fails loses nothing: the rows stay listed, the index stays
// named, and a search fails until it can be filled, then fills it and finds every hit.
TEST(LiveChannelWrites, AFailedBuildOfTheSearchIndexesKeepsTheRowsAndTheirNames) {
    const QList<LiveChannelRow> rows = searchedRows(u"s"_s);
    LiveFixture whole;
    whole.replace(rows, u"s"_s);
    runTask(whole.db->writesDone());
    const QStringList expected = searchHits(whole, u"s"_s);

    LiveFixture f;
    SqliteIndexRebuild forSearch;
    writeRowsOnly(f, rows, u"s"_s, &forSearch);
    const QStringList stored = storedRows(f);
    const QString named = *f.meta(u"search_indexes"_s);
    // The index's rows cannot be written.
    f.raw()->exec("CREATE TRIGGER boom BEFORE INSERT ON live_fts_docsize BEGIN SELECT RAISE(ABORT, 'boom'); "
                  "END");
    EXPECT_THROW(live_sql::buildSearchIndexes(*f.raw(), forSearch), SqliteError);
    EXPECT_EQ(storedRows(f), stored);
    EXPECT_EQ(f.meta(u"search_indexes"_s), named);
    EXPECT_EQ(f.value(u"SELECT COUNT(*) FROM live_fts_docsize"_s), 0);
    EXPECT_EQ(f.page({.limit = 60, .sourceId = u"s"_s}).size(), 60);
    EXPECT_THROW(f.page({.search = u"sport"_s, .sourceId = u"s"_s}), SqliteError);
    EXPECT_EQ(f.meta(u"search_indexes"_s), named);
    f.raw()->exec("DROP TRIGGER boom");
    EXPECT_EQ(searchHits(f, u"s"_s), expected);
    EXPECT_EQ(f.meta(u"search_indexes"_s), u""_s);
    EXPECT_EQ(storedRows(f), stored);
}

// Every other write of channels builds the search indexes that a first write left first, so
// the full-text index matches the rows after it: a prune, a re-sync and another source's first
// write, each through another connection than the first write's.
TEST(LiveChannelWrites, WritesAfterAFirstWriteWithoutItsSearchIndexesBuildThemFirst) {
    const QList<LiveChannelRow> rows = searchedRows(u"s"_s);
    const std::pair<const char*, std::function<void(LiveFixture&)>> writes[] = {
        {"prune", [](LiveFixture& f) { runTask(f.db->pruneUnknownSources({u"t"_s})); }},
        {"re-sync",
         [&rows](LiveFixture& f) {
             QList<LiveChannelRow> changed = rows.mid(0, 2000);
             changed[5].title = u"Renamed"_s;
             f.replace(changed, u"s"_s);
         }},
        {"other first write", [](LiveFixture& f) { f.replace(liveRows(u"u"_s, 2600, u"Sport"_s), u"u"_s); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        LiveFixture f;
        f.replace(liveRows(u"t"_s, 30, u"Sport"_s), u"t"_s);
        writeRowsOnly(f, rows, u"s"_s);
        write(f);
        runTask(f.db->writesDone());
        EXPECT_EQ(f.meta(u"search_indexes"_s), u""_s);
        // The index holds what the rows hold, no more and no less.
        EXPECT_NO_THROW(f.raw()->exec("INSERT INTO live_fts(live_fts, rank) VALUES ('integrity-check', 1)"));
        EXPECT_EQ(f.value(u"SELECT COUNT(*) FROM live_fts WHERE live_fts MATCH 'sport'"_s),
                  f.count("live_channels", u"title LIKE '%sport%'"_s));
    }
}

// A source's first write that fails leaves nothing of it, the other sources as they were and
// every index and trigger in place; the same write then goes through.
TEST(LiveChannelWrites, FailedFirstWriteOfASourceLeavesNothing) {
    for (const int count : {30, 2600}) {
        SCOPED_TRACE(count);
        LiveFixture f;
        f.replace(liveRows(u"t"_s, 3, u"Other"_s), u"t"_s);
        const QStringList before = storedRows(f);
        const QStringList schemaBefore = f.column(kSchemaOfLiveTables);
        f.raw()->exec("CREATE TRIGGER boom BEFORE INSERT ON live_listings WHEN NEW.id = 's-25' "
                      "BEGIN SELECT RAISE(ABORT, 'boom'); END");
        const QList<LiveChannelRow> rows = liveRows(u"s"_s, count, u"New"_s);
        EXPECT_THROW(runTask(f.db->replaceSourceLivePacked(rows, {}, {}, u"s"_s)), SqliteError);
        EXPECT_EQ(storedRows(f), before);
        EXPECT_FALSE(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)).has_value());
        f.raw()->exec("DROP TRIGGER boom");
        EXPECT_EQ(f.column(kSchemaOfLiveTables), schemaBefore);
        EXPECT_TRUE(runTask(f.db->replaceSourceLivePacked(rows, {}, {}, u"s"_s)));
        EXPECT_EQ(f.count("live_listings", u"source_id = 's'"_s), count);
        EXPECT_TRUE(f.ids(f.page({.search = u"New n25"_s, .sourceId = u"s"_s})).contains(u"s-25"_s));
    }
}

// Every write keeps each listing's copy of its channel's stream id, channel id and adult flag
// (what a channel-number search reads from the listings): a source's first write, small and
// bulk, a re-sync, a group's write, a merge that brings channels and no listings, and the
// family re-index; and a channel number then finds its channel through them.
TEST(LiveChannelWrites, ListingsKeepTheirChannelsIdsThroughEveryWrite) {
    LiveFixture f;
    auto numbered = [](const QString& source, int count, int shift) {
        QList<LiveChannelRow> rows = liveRows(source, count, u"Chan"_s, 0, 4);
        for (int i = 0; i < rows.size(); ++i) {
            LiveChannelRow& r = rows[i];
            r.streamId =
                i % 5 == 4 ? std::nullopt : std::optional<QString>(QString::number(7000 + i + shift));
            if (i % 3 == 0) r.channelId = QString::number(8000 + i + shift);
            r.isAdult = (i + shift) % 4 == 0 ? 1 : 0;
        }
        return rows;
    };
    const QString mismatches =
        u"SELECT COUNT(*) FROM live_listings l INNER JOIN live_channels c ON c.id = l.id WHERE l.stream_id "
        u"IS "
        u"NOT c.stream_id OR l.channel_id IS NOT c.channel_id OR l.is_adult IS NOT c.is_adult"_s;
    auto check = [&](const char* step, const QString& source, int shift) {
        SCOPED_TRACE(step);
        EXPECT_GT(f.count("live_listings", u"source_id = '"_s + source + u"' AND stream_id IS NOT NULL"_s),
                  0);
        EXPECT_EQ(f.value(mismatches), 0);
        // The channel whose stream id is 7002 + shift, and the one whose channel id is 8003 + shift.
        for (const auto& [number, id] : {std::pair{7002 + shift, 2}, std::pair{8003 + shift, 3}})
            EXPECT_EQ(f.ids(f.page({.limit = 1, .search = QString::number(number), .sourceId = source})),
                      QStringList{source + u'-' + QString::number(id)});
    };
    f.replace(numbered(u"s"_s, 30, 0), u"s"_s);
    check("first write", u"s"_s, 0);
    f.replace(numbered(u"t"_s, 2600, 0), u"t"_s);
    check("bulk first write", u"t"_s, 0);
    // Six channels more: their listings are new ones of a staged write.
    f.replace(numbered(u"s"_s, 36, 100), u"s"_s);
    check("re-sync", u"s"_s, 100);
    EXPECT_EQ(f.count("live_listings", u"source_id = 's' AND stream_id = '7133'"_s), 1);
    QList<LiveChannelRow> group;
    for (const LiveChannelRow& r : numbered(u"s"_s, 30, 200))
        if (r.groupName == u"Group 2"_s) group.append(r);
    EXPECT_EQ(runTask(f.db->upsertSourceGroupLivePacked(group, {}, u"Group 2"_s, {}, u"s"_s)),
              LiveGroupUpsertResult::written);
    EXPECT_EQ(f.value(mismatches), 0);
    // A merge that brings only channels leaves the listings and changes their channels.
    runTask([](LiveChannelDb* db, QList<LiveChannelRow> rows) -> QCoro::Task<> {
        auto merge = db->beginStreamingMerge({}, u"s"_s);
        co_await merge->addChannelChunk(rows, rows.size());
        EXPECT_TRUE(co_await merge->finish(u"fp-channels"_s));
    }(f.db.get(), numbered(u"s"_s, 30, 300)));
    check("channels alone", u"s"_s, 300);
    runTask(f.db->reindexFamilyKeys({}, {}));
    check("family re-index", u"s"_s, 300);
}

// A write's log is copied into the file by a connection beside the writer, so the next writes
// never queue behind the copy (nor fail on it), and closing lets go of that connection with the
// others: once they are all gone, so is the log.
TEST(LiveChannelWrites, TheLogIsCopiedBesideTheWriterAndGoesWithTheClose) {
    LiveFixture f;
    runTask(f.db->ensureOpen());
    // A close lets go of the connections on the loop: wait for that there, within a cap.
    const auto loopUntil = [](const std::function<bool()>& done) {
        QDeadlineTimer cap(20000);
        while (!done() && !cap.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    };
    const qint64 before = QFileInfo(f.path()).size();
    f.replace(liveRows(u"s"_s, 3000, u"Chan"_s), u"s"_s); // straight into the empty tables
    constexpr qint64 kCopied = 256 * 1024;
    runTask(f.db->writesDone());
    EXPECT_GE(QFileInfo(f.path()).size(), before + kCopied) << before;

    // Staged swaps, one straight after the other: each one's copy runs beside the next write.
    f.replace(liveRows(u"s"_s, 3000, u"Other"_s), u"s"_s);
    f.replace(liveRows(u"t"_s, 20, u"Chan"_s), u"t"_s);
    auto merge = f.db->beginStreamingMerge({}, u"s"_s);
    runTask(merge->addChannelChunk(liveRows(u"s"_s, 2000, u"Merged"_s), 2000));
    EXPECT_TRUE(runTask(merge->finish(u"fp-merged"_s)));
    EXPECT_EQ(f.count("live_channels", u"source_id = 's'"_s), 2000);
    EXPECT_EQ(f.count("live_channels", u"source_id = 't'"_s), 20);

    f.db->close(); // the last copy may still run
    const QString log = f.path() + u"-wal"_s;
    EXPECT_TRUE(loopUntil([&] {
        SqliteConnection::waitForClosedFiles();
        return !QFile::exists(log);
    }));
    runTask(f.db->ensureOpen());
    EXPECT_EQ(f.count("live_channels"), 2020);
    EXPECT_EQ(f.meta(LiveChannelDb::sourceFpMetaKey(u"s"_s)), u"fp-merged"_s);
}
