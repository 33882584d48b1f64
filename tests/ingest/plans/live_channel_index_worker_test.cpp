/*
 * Checks that the live channel index built on a worker equals the one built by a direct call, from
 * no rows up to 30,000. One repeatable list is fed in twice, first as rows and then as channels
 * made from those rows, and the parts of the two indexes are compared one by one. After each
 * worker build the stall watchdog's phase must read "-" again, so a build that leaves its phase
 * set fails.
 */
#include "ingest/plans/live_channel_index_worker.h"

#include "foundation/diagnostics/ui_stall_watchdog.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// Three rows in a row share a channel number and differ in the quality tag, which gives the index
// variants to group: rows 0 to 2 are "Chan 0 HD", "Chan 0 FHD" and "Chan 0". Row 16 is "Chan 5
// FHD" but carries the id c8 of "Chan 2".
QList<LiveIndexRow> indexRows(int count) {
    QList<LiveIndexRow> rows;
    for (int i = 0; i < count; ++i) {
        static const char16_t* kTags[] = {u" HD", u" FHD", u""};
        // Every 17th row takes an earlier row's id (in another family or alone).
        LiveIndexRow r{.id = u"c" + QString::number(i % 17 == 16 ? i / 2 : i),
                       .title = u"Chan " + QString::number(i / 3) + kTags[i % 3],
                       .group = u"G" + QString::number(i % 9),
                       .sourceId = i % 5 == 0 ? std::nullopt : std::optional<QString>(u"s"_s),
                       .streamId = QString::number(i)};
        if (i % 13 == 0) r.epgChannelId = u"e" + QString::number(i);
        rows.append(r);
    }
    return rows;
}

TEST(LiveIndexWorker, TheWorkerGivesTheIndexOfTheLoopAtEverySize) {
    // The keys match the guide ids that indexRows gives to rows 13 and 26, so the names come into
    // play from 399 rows on.
    const LiveIndexGuideNames names{{u"e13"_s, u"Guide One"_s}, {u"e26"_s, u"Guide One HD"_s}};
    for (int n : {0, 2, 399, 400, 1200, 30000}) {
        SCOPED_TRACE(n);
        const QList<LiveIndexRow> rows = indexRows(n);
        const LiveChannelIndex loop = buildLiveChannelIndexFromIsolatePayload({u"fp"_s, names, rows});
        const LiveChannelIndex worker = test::runTask(buildLiveChannelIndexInIsolate(names, u"fp"_s, rows));
        EXPECT_EQ(worker.fingerprint(), u"fp"_s);
        EXPECT_EQ(worker.allIds(), loop.allIds());
        EXPECT_EQ(worker.idsByGroup(), loop.idsByGroup());
        EXPECT_EQ(worker.variantCountById(), loop.variantCountById());
        EXPECT_EQ(worker.familyByChannelId(), loop.familyByChannelId());
        EXPECT_EQ(worker.variantIdsByFamily(), loop.variantIdsByFamily());
        // Two empty indexes would compare equal too, so the reference must hold some families.
        if (n > 0) EXPECT_FALSE(loop.variantIdsByFamily().isEmpty());
        EXPECT_EQ(UiStallWatchdog::phase(), u"-"_s);

        // From the channels, packed on the worker in slices (several past 16,384 rows): a row
        // lost or doubled at a slice's edge changes the index.
        QList<MediaItem> channels;
        for (const LiveIndexRow& row : rows)
            channels.append(liveIndexItem(row));
        const LiveChannelIndex fromItems = buildLiveChannelIndex(channels, names, u"fp"_s);
        const LiveChannelIndexBuilt built =
            test::runTask(buildLiveChannelIndexOfChannelsInIsolate(names, u"fp"_s, channels));
        EXPECT_EQ(built.index.fingerprint(), u"fp"_s);
        EXPECT_EQ(built.index.allIds(), fromItems.allIds());
        EXPECT_EQ(built.index.idsByGroup(), fromItems.idsByGroup());
        EXPECT_EQ(built.index.variantCountById(), fromItems.variantCountById());
        EXPECT_EQ(built.index.familyByChannelId(), fromItems.familyByChannelId());
        EXPECT_EQ(built.index.variantIdsByFamily(), fromItems.variantIdsByFamily());
        EXPECT_EQ(UiStallWatchdog::phase(), u"-"_s);
    }
}

} // namespace
} // namespace zelv
