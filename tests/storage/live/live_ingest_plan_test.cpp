#include "live_test_support.h"

#include "foundation/async/job_exchange.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Families of three (SD, HD, FHD) and lone channels without a source, some guide ids, a
// repeated id and catch-up days: what a large source looks like.
QList<LiveChannelRow> mixedRows(int count) {
    QList<LiveChannelRow> rows;
    for (int i = 0; rows.size() < count; ++i) {
        static const char16_t* kTags[] = {u" SD", u" HD", u" FHD"};
        const int family = i / 3;
        LiveChannelRow r =
            liveRow(u"c" + QString::number(i), u"Chan " + QString::number(family) + kTags[i % 3],
                    i % 7 == 0 ? QString() : u"s"_s, u"G" + QString::number(family % 5));
        r.streamId = QString::number(1000 + i);
        r.catchupDays = i % 4;
        if (i % 11 == 0) r.epgChannelId = u"e" + QString::number(family);
        rows.append(r);
        if (i % 97 == 5 && rows.size() < count) rows.append(r); // the same id again
    }
    return rows;
}

void expectSamePlan(const LiveIngestPlan& a, const LiveIngestPlan& b) {
    EXPECT_EQ(a.contentFingerprint, b.contentFingerprint);
    EXPECT_EQ(a.indexFingerprint, b.indexFingerprint);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.listings, b.listings);
    EXPECT_EQ(a.variants, b.variants);
}

TEST(LivePlan, LoopAndWorkerGiveTheSamePlan) {
    LiveEpgDisplayNames names;
    for (int i = 0; i < 600; ++i)
        names.insert(u"e" + QString::number(i), u"Guide " + QString::number(i));
    const LivePreferredQualities preferred{{u"s|name:chan 3"_s, u"1010"_s}};
    for (int n : {399, 400, 401, 800}) {
        SCOPED_TRACE(n);
        const QList<LiveChannelRow> rows = mixedRows(n);
        const LiveIngestPlan loop = buildLiveIngestPlan(rows, names, preferred, u"s"_s);
        const LiveIngestPlan worker = runTask(buildLiveIngestPlanInIsolate(rows, names, preferred, u"s"_s));
        expectSamePlan(loop, worker);
        // Rows handed over in a list of their own plan the same and are stored as given, empty
        // and absent fields alike.
        QList<LiveChannelRow> own = rows;
        own.detach();
        const LiveIngestPlan moved = buildLiveIngestPlan(std::move(own), names, preferred, u"s"_s);
        expectSamePlan(loop, moved);
        EXPECT_EQ(moved.channels, rows);
        // Read beside the listings, which jump ahead to each family's best row: the digest of
        // the rows in their order all the same.
        EXPECT_EQ(
            loop.contentFingerprint,
            liveContentFingerprint(rows, scopedEpgDisplayNamesForPacked(rows, names), preferred, u"s"_s));
        EXPECT_GT(loop.variants.size(), kExchangeSliceRows / 2);
        // Every listed id once; every family member once.
        QSet<QString> listed, members;
        for (const LiveListingRow& l : loop.listings) {
            EXPECT_FALSE(listed.contains(l.id)) << l.id.toStdString();
            listed.insert(l.id);
        }
        for (const LiveVariantRow& v : loop.variants) {
            EXPECT_FALSE(members.contains(v.channelId)) << v.channelId.toStdString();
            members.insert(v.channelId);
        }
    }
}

TEST(LivePlan, NoRowsAndLoneChannels) {
    const LiveIngestPlan empty = runTask(buildLiveIngestPlanInIsolate({}, {}, {}, u"s"_s));
    EXPECT_EQ(empty.contentFingerprint, u"0"_s);
    EXPECT_EQ(empty.indexFingerprint, u"0"_s);
    EXPECT_TRUE(empty.listings.isEmpty() && empty.variants.isEmpty() && empty.channels.isEmpty());

    // Without a source id: no family, count 1, no variant row; a row without id is stored only.
    LiveChannelRow lone = liveRow(u"a"_s, u"TF1 HD"_s, QString(), u""_s);
    LiveChannelRow noId = liveRow(QString(), u"Nameless"_s, u"s"_s);
    const LiveIngestPlan plan = planOf({lone, noId}, u"s"_s);
    // The row without id is in the digest all the same, listed or not.
    EXPECT_EQ(plan.contentFingerprint, liveContentFingerprint({lone, noId}, {}, {}, u"s"_s));
    EXPECT_EQ(planOf({noId, lone}, u"s"_s).contentFingerprint,
              liveContentFingerprint({noId, lone}, {}, {}, u"s"_s));
    ASSERT_EQ(plan.listings.size(), 1);
    EXPECT_EQ(plan.listings[0].id, u"a"_s);
    EXPECT_EQ(plan.listings[0].familyKey, std::nullopt);
    EXPECT_EQ(plan.listings[0].groupName, std::nullopt);
    EXPECT_EQ(plan.listings[0].variantCount, 1);
    EXPECT_TRUE(plan.variants.isEmpty());
    EXPECT_EQ(plan.channels.size(), 2);
}

// The listing shows the preferred variant when its stream id is a member's, else the best one;
// the family's count and largest catch-up days either way.
TEST(LivePlan, ShownChannelFollowsThePreferredVariant) {
    LiveChannelRow sd = liveRow(u"sd"_s, u"TF1 SD"_s, u"s"_s, u"Low"_s);
    sd.streamId = u"1"_s;
    sd.catchupDays = 7;
    LiveChannelRow fhd = liveRow(u"fhd"_s, u"TF1 FHD"_s, u"s"_s, u"Top"_s);
    fhd.streamId = u"2"_s;
    LiveChannelRow hd = liveRow(u"hd"_s, u"TF1 HD"_s, u"s"_s, u"Mid"_s);
    hd.streamId = u"3"_s;
    struct Case {
        std::optional<QString> preferred;
        QString id;
        QString group;
    };
    for (const Case& c : {Case{std::nullopt, u"fhd"_s, u"Top"_s}, Case{u"99"_s, u"fhd"_s, u"Top"_s},
                          Case{u"1"_s, u"sd"_s, u"Low"_s}}) {
        SCOPED_TRACE(c.preferred.value_or(u"none"_s).toStdString());
        LivePreferredQualities preferred;
        if (c.preferred) preferred.insert(u"s|name:tf1"_s, *c.preferred);
        const LiveIngestPlan plan = planOf({sd, fhd, hd}, u"s"_s, {}, preferred);
        ASSERT_EQ(plan.listings.size(), 1);
        const LiveListingRow& l = plan.listings[0];
        EXPECT_EQ(l.id, c.id);
        EXPECT_EQ(l.groupName, c.group);
        EXPECT_EQ(l.sortTitle, (c.id == u"sd" ? u"tf1 sd"_s : u"tf1 fhd"_s));
        EXPECT_EQ(l.familyKey, u"s|name:tf1"_s);
        EXPECT_EQ(l.variantCount, 3);
        EXPECT_EQ(l.catchupDays, 7);
        EXPECT_EQ(plan.variants, (QList<LiveVariantRow>{{u"s|name:tf1"_s, u"fhd"_s, 0},
                                                        {u"s|name:tf1"_s, u"hd"_s, 1},
                                                        {u"s|name:tf1"_s, u"sd"_s, 2}}));
    }
}

// A repeated id joins its family once: the later row stands.
TEST(LivePlan, ARepeatedIdCountsOnce) {
    LiveChannelRow hd = liveRow(u"hd"_s, u"TF1 HD"_s, u"s"_s, u"Old"_s);
    LiveChannelRow fhd = liveRow(u"fhd"_s, u"TF1 FHD"_s, u"s"_s);
    LiveChannelRow again = hd;
    again.groupName = u"New"_s;
    again.catchupDays = 5;
    const LiveIngestPlan plan = planOf({hd, fhd, again}, u"s"_s);
    ASSERT_EQ(plan.listings.size(), 1);
    EXPECT_EQ(plan.listings[0].variantCount, 2);
    EXPECT_EQ(plan.listings[0].catchupDays, 5);
    EXPECT_EQ(plan.variants.size(), 2);
    EXPECT_EQ(plan.channels.size(), 3); // the database keeps the later row of an id
}

TEST(LivePlan, GuideNamesAreScopedPast512) {
    QList<LiveChannelRow> rows = liveRows(u"s"_s, 3, u"Chan"_s);
    rows[0].epgChannelId = u" e1 "_s;
    rows[1].epgChannelId = u"unknown"_s;
    for (int total : {512, 513}) {
        SCOPED_TRACE(total);
        LiveEpgDisplayNames names;
        for (int i = 0; i < total; ++i)
            names.insert(u"e" + QString::number(i), u"Name"_s);
        const LiveIngestPlan plan = planOf(rows, u"s"_s, names);
        const int inScope = total <= 512 ? total : 1;
        EXPECT_EQ(scopedEpgDisplayNamesForPacked(rows, names).size(), inScope);
        EXPECT_EQ(plan.indexFingerprint, u"3|s-0|s-2|" + QString::number(inScope));
    }
}

} // namespace
} // namespace zelv::test
