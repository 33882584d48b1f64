/*
 * Runs the catalogue's read queries against small, hand-made sets of rows: filtered and ordered
 * pages, home previews, group lists, id lookups and counts. Each test owns a VodFixture, writes
 * its rows through upsertItems, then drives the database's coroutines with runTask and compares
 * titles, ids or sizes. Two tests step outside the usual calls: one stamps sync generations with
 * raw SQL, the other destroys the database while a read is pending. The last test checks the two
 * ways of paging, by limit and by cursor, against each other.
 */
#include "vod_test_support.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

// The title repeats the id, so a list of titles names the rows exactly, and the rows share one
// source. Arguments given as nullopt stay unset in the item, which is how the ordering test gets
// rows with missing keys.
MediaItem rated(const QString& id, std::optional<double> popularity, std::optional<double> rating,
                std::optional<int64_t> year) {
    MediaItem::Data d = vodItem(id, id, QStringLiteral("s")).data();
    d.popularity = popularity;
    d.rating = rating;
    d.year = year;
    return MediaItem(std::move(d));
}

} // namespace

TEST(VodCatalogQueries, AllowedSourcesFilterAndTheEmptyListGivesNothing) {
    VodFixture f;
    runTask(f.db->upsertItems({vodItem(u"a1"_s, u"A1"_s, u"A"_s), vodItem(u"b1"_s, u"B1"_s, u"B"_s)}));
    // A list that is present but empty allows no source, while a field left out sets no filter:
    // the same two rows give 0, then 2. Callers must keep these two states apart.
    EXPECT_EQ(runTask(f.db->pageItems({.allowedSourceIds = QStringList{}})).size(), 0);
    EXPECT_EQ(runTask(f.db->pageItems({})).size(), 2);
    EXPECT_EQ(f.titles(runTask(f.db->pageItems({.allowedSourceIds = QStringList{u"B"_s}}))),
              QStringList{u"B1"_s});
    // A source id wins over the allowed list.
    EXPECT_EQ(f.titles(runTask(f.db->pageItems(
                  {.allowedSourceIds = QStringList{u"B"_s}, .sourceId = QStringLiteral("A")}))),
              QStringList{u"A1"_s});
}

TEST(VodCatalogQueries, PopularityOrderPutsMissingValuesLast) {
    VodFixture f;
    runTask(f.db->upsertItems({rated(u"none-b"_s, std::nullopt, 9, 2000), rated(u"p5-r1"_s, 5, 1, 2000),
                               rated(u"p9"_s, 9, std::nullopt, std::nullopt), rated(u"p5-r8"_s, 5, 8, 1990),
                               rated(u"none-a"_s, std::nullopt, 9, 2000),
                               rated(u"none-r2"_s, std::nullopt, 2, 2020)}));
    // The two rows at popularity 5 are split by rating, 8 before 1, although the lower rated one
    // has the later year. The rows without popularity follow the same rule: both rated 9 come
    // before none-r2, whose year 2020 is the latest. none-a and none-b tie on all three values and
    // come out by name, not in the order they were written.
    EXPECT_EQ(f.titles(runTask(f.db->pageItems({.order = VodCatalogOrder::popularity}))),
              (QStringList{u"p9"_s, u"p5-r8"_s, u"p5-r1"_s, u"none-a"_s, u"none-b"_s, u"none-r2"_s}));
    // 2020 leads, then three rows tie at 2000 for the one place left. p5-r1 is the only one of
    // them with a popularity, yet none-a wins, so popularity is not the first tie-break here.
    EXPECT_EQ(f.titles(runTask(f.db->pageItems({.limit = 2, .order = VodCatalogOrder::year}))),
              (QStringList{u"none-r2"_s, u"none-a"_s}));
}

TEST(VodCatalogQueries, FilmsSeriesAndAdultFilters) {
    VodFixture f;
    MediaItem::Data adult = vodItem(u"x"_s, u"Adult"_s, u"s"_s).data();
    adult.isAdult = true;
    runTask(f.db->upsertItems({vodItem(u"f"_s, u"Film"_s, u"s"_s),
                               vodItem(u"t"_s, u"Show"_s, u"s"_s, std::nullopt, MediaKind::series),
                               MediaItem(adult)}));
    EXPECT_EQ(f.titles(runTask(f.db->pageItems({.series = true}))), QStringList{u"Show"_s});
    // Film and Adult both count, since the adult flag does not depend on the kind; excludeAdult
    // then removes one of the two.
    EXPECT_EQ(runTask(f.db->pageItems({.series = false})).size(), 2);
    EXPECT_EQ(f.titles(runTask(f.db->pageItems({.excludeAdult = true, .series = false}))),
              QStringList{u"Film"_s});
}

TEST(VodCatalogQueries, GroupPagesShowTheNewestGenerationOfEachSource) {
    VodFixture f;
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"Old A"_s, u"s"_s, QStringLiteral("G")),
                               vodItem(u"b"_s, u"New B"_s, u"s"_s, QStringLiteral("G"))}));
    // Both rows were written by one upsertItems call, so the test sets the generations itself: 1
    // for a, 2 for b.
    f.raw()->exec(
        "UPDATE vod_items SET sync_generation = 1 WHERE id = 'a'; UPDATE vod_items SET sync_generation = 2 "
        "WHERE id = 'b'");
    // Row a is in the group but behind generation 2, the newest of source s, so it is left out. A
    // group page does this by default; latestGenerationOnly = false brings the row back.
    EXPECT_EQ(f.titles(runTask(f.db->pageItems({.groupName = QStringLiteral("G")}))),
              QStringList{u"New B"_s});
    EXPECT_EQ(
        runTask(f.db->pageItems({.groupName = QStringLiteral("G"), .latestGenerationOnly = false})).size(),
        2);
}

TEST(VodCatalogQueries, HomePreviewsTakeAFairShareOfEverySource) {
    VodFixture f;
    QList<MediaItem> items;
    QStringList sources;
    for (int s = 0; s < 10; ++s) {
        sources.append(u"S" + QString::number(s));
        for (int i = 0; i < 30; ++i)
            items.append(vodItem(sources.last() + u"-" + QString::number(i), u"T"_s, sources.last()));
    }
    runTask(f.db->upsertItems(items));
    // perSource is an upper bound for each source, total the exact size of the result. Three
    // sources at 22 could give 66 and ten at 8 could give 80, so both stop at 64. A single source
    // has just its 30 rows to give.
    struct Case {
        int sources;
        qsizetype perSource;
        qsizetype total;
    } cases[] = {{1, 30, 30}, {3, 22, 64}, {10, 8, 64}};
    for (const Case& c : cases) {
        const auto got = runTask(f.db->pageHomePreviewItems(sources.mid(0, c.sources), false, std::nullopt));
        EXPECT_EQ(got.size(), c.total) << c.sources;
        QHash<QString, int> per;
        QSet<QString> ids;
        for (const auto& i : got) {
            per[*i.sourceId()]++;
            ids.insert(i.id());
        }
        // The set drops repeated ids, so equal sizes mean no item came back twice.
        EXPECT_EQ(ids.size(), got.size());
        // Checked as a bound, not as an equal share, because the cut at 64 may leave a source with
        // fewer rows than its limit.
        for (auto it = per.cbegin(); it != per.cend(); ++it)
            EXPECT_LE(it.value(), c.perSource);
    }
}

// A library disposed while its home shelves load lets the catalogue go with a preview read
// still waiting for its first source's page: the pages after it read the catalogue's state,
// never the catalogue (a freed object, a crash now and then, a report under AddressSanitizer).
TEST(VodCatalogQueries, AHomePreviewStillReadingWhenTheCatalogueGoesEndsWithoutIt) {
    VodFixture f;
    QList<MediaItem> items;
    const QStringList sources{u"S0"_s, u"S1"_s, u"S2"_s};
    for (const QString& source : sources)
        for (int i = 0; i < 10; ++i)
            items.append(vodItem(source + u"-" + QString::number(i), u"T"_s, source));
    runTask(f.db->upsertItems(items));
    // A QCoro::Task starts running at the call, so the read is already under way here. It is kept
    // without being awaited so that the reset below falls in the middle of it.
    QCoro::Task<QList<MediaItem>> preview = f.db->pageHomePreviewItems(sources, false, std::nullopt);
    f.db.reset();
    // What the closed catalogue still gives, or its error; nothing of the freed object.
    try {
        const QList<MediaItem> got = runTask(std::move(preview));
        // How many pages arrive before the database closes is not fixed, so anything from no rows
        // to all 30 is accepted.
        EXPECT_LE(got.size(), items.size());
    } catch (const std::exception& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
}

TEST(VodCatalogQueries, GroupCountsSkipBlankNamesAndIgnoreCaseInOrder) {
    VodFixture f;
    // Three forms of "no group" are stored: spaces only, a null string and a group that was never
    // set. None of them may appear in either result.
    runTask(f.db->upsertItems({vodItem(u"1"_s, u"a"_s, u"s"_s, QStringLiteral("beta")),
                               vodItem(u"2"_s, u"b"_s, u"s"_s, QStringLiteral("Alpha")),
                               vodItem(u"3"_s, u"c"_s, u"s"_s, QStringLiteral("beta")),
                               vodItem(u"4"_s, u"d"_s, u"s"_s, QStringLiteral("   ")),
                               vodItem(u"5"_s, u"e"_s, u"s"_s, QString()), vodItem(u"6"_s, u"f"_s, u"s"_s)}));
    // Sorted by name, not by count: Alpha with one item stands before beta with two.
    EXPECT_EQ(runTask(f.db->listGroupCounts(std::nullopt, false)),
              (QList<VodGroupCount>{{1, QStringLiteral("Alpha")}, {2, QStringLiteral("beta")}}));
    // The optional and the flag come in the opposite order to listGroupCounts. The result is keyed
    // by source id.
    const auto bySource = runTask(f.db->listGroupsBySource(false, std::nullopt));
    EXPECT_EQ(bySource.value(QStringLiteral("s")), (QSet<QString>{u"Alpha"_s, u"beta"_s}));
}

TEST(VodCatalogQueries, FillEmptyGroupsChangesOnlyBlankGroups) {
    VodFixture f;
    runTask(f.db->upsertItems({vodItem(u"1"_s, u"a"_s, u"s"_s, QStringLiteral("Kept")),
                               vodItem(u"2"_s, u"b"_s, u"s"_s, QStringLiteral(" ")),
                               vodItem(u"3"_s, u"c"_s, u"s"_s)}));
    // The map goes from source id to group name, and the return value is the number of rows
    // changed: the blank group and the missing one. The name is trimmed before it is stored, so
    // the exact comparison with 'Filled' below finds both rows.
    EXPECT_EQ(runTask(f.db->fillEmptyGroups({{QStringLiteral("s"), QStringLiteral(" Filled ")}})), 2);
    EXPECT_EQ(f.count(QStringLiteral("group_name = 'Filled'")), 2);
    EXPECT_EQ(f.count(QStringLiteral("group_name = 'Kept'")), 1);
    EXPECT_EQ(runTask(f.db->fillEmptyGroups({{QStringLiteral("s"), QStringLiteral("")}})), 0);
}

TEST(VodCatalogQueries, TmdbLookupsSkipInvalidIdsAndSliceLongLists) {
    VodFixture f;
    QList<MediaItem> items;
    QList<int64_t> ids{0, -5};
    for (int i = 1; i <= 450; ++i) {
        MediaItem::Data d = vodItem(u"t" + QString::number(i), u"T"_s, QStringLiteral("s")).data();
        d.tmdbId = i;
        items.append(MediaItem(std::move(d)));
        ids.append(i);
    }
    runTask(f.db->upsertItems(items));
    EXPECT_TRUE(runTask(f.db->itemsByTmdbIds({0, -5})).isEmpty());
    // 452 ids go in and 450 items come out: the two invalid ids are passed over, and no row is
    // lost or repeated where the long list is split.
    EXPECT_EQ(runTask(f.db->itemsByTmdbIds(ids)).size(), 450);
}

TEST(VodCatalogQueries, CountsSetsAndTheCachedCount) {
    VodFixture f;
    EXPECT_FALSE(runTask(f.db->hasItems()));
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"A"_s, u"S1"_s), vodItem(u"b"_s, u"B"_s, u"S2"_s),
                               vodItem(u"c"_s, u"C"_s, u"S2"_s)}));
    EXPECT_TRUE(runTask(f.db->hasItems()));
    EXPECT_EQ(runTask(f.db->countItems()), 3);
    EXPECT_EQ(runTask(f.db->idsForSource(QStringLiteral("S2"))), (QSet<QString>{u"b"_s, u"c"_s}));
    EXPECT_EQ(runTask(f.db->listSourceIds()), (QSet<QString>{u"S1"_s, u"S2"_s}));
    // The cached count is a stored value of its own. Three rows exist and are counted above, yet
    // it stays empty until storeCachedItemCount runs, and then gives back 1234, not 3.
    EXPECT_FALSE(runTask(f.db->cachedItemCount()).has_value());
    runTask(f.db->storeCachedItemCount(1234));
    EXPECT_EQ(runTask(f.db->cachedItemCount()), 1234);
    // Overwrites the entry the cached count is read from. Text that is not a number must read as
    // "no count", not as 0.
    runTask(f.db->setMeta(QStringLiteral("item_count"), QStringLiteral("lots")));
    EXPECT_FALSE(runTask(f.db->cachedItemCount()).has_value());
}

// A "load more" reads on from the last row: pages read one after another through their
// cursors give exactly the rows, in the order, of one page of the larger limit, for every
// order, with ties in every key and missing values.
TEST(VodCatalogQueries, PagesAfterACursorKeepTheOrderOfOneLargePage) {
    VodFixture f;
    // The value lists have 5, 4 and 3 entries, so over 29 rows they repeat out of step and give
    // many mixes of ties and gaps. Some titles differ only in case.
    const QStringList titles{u"Beta"_s, u"alpha"_s, u"Alpha"_s, u"beta"_s, u"Gamma"_s};
    const QList<std::optional<double>> scores{std::nullopt, 5.0, 1.5, 5.0};
    const QList<std::optional<int64_t>> years{2010, std::nullopt, 2000};
    QList<MediaItem> items;
    for (int i = 0; i < 29; ++i) {
        MediaItem::Data d = vodItem(u"id-"_s + QString::number(i), titles.at(i % titles.size()), u"s"_s,
                                    i % 2 ? u"Odd"_s : u"Even"_s)
                                .data();
        d.popularity = scores.at(i % scores.size());
        // Halving the index keeps rating from moving in step with popularity: rows 1 and 3 both
        // have popularity 5.0, but row 1 has no rating and row 3 has 5.0.
        d.rating = scores.at((i / 2) % scores.size());
        d.year = years.at(i % years.size());
        items.append(MediaItem(std::move(d)));
    }
    runTask(f.db->upsertItems(items));
    // Titles repeat in this data, so only ids can show that two pages hold the same rows in the
    // same order.
    const auto ids = [](const QList<MediaItem>& page) {
        QStringList out;
        for (const MediaItem& item : page)
            out.append(item.id());
        return out;
    };
    for (const VodCatalogOrder order :
         {VodCatalogOrder::title, VodCatalogOrder::popularity, VodCatalogOrder::rating, VodCatalogOrder::year,
          VodCatalogOrder::rowid}) {
        for (const std::optional<QString>& group :
             {std::optional<QString>(), std::optional<QString>(u"Odd"_s)}) {
            SCOPED_TRACE(testing::Message() << "order " << int(order) << " group " << group.has_value());
            const QStringList whole =
                ids(runTask(f.db->pageItems({.limit = 100, .order = order, .groupName = group})));
            // Indexes 0 to 28 hold 14 odd numbers, hence 14 rows in group Odd. Limit 100 lies
            // above both sizes, so this page is the complete order.
            ASSERT_EQ(whole.size(), group ? 14 : 29);
            QStringList read;
            std::optional<VodPageCursor> cursor;
            // An empty cursor starts at the first row. 29 rows at 4 a page take 8 reads and 14
            // rows take 4; the bound of 20 ends the loop if a cursor fails to move on.
            for (int step = 0; step < 20; ++step) {
                const VodPage page =
                    runTask(f.db->pageItemsAfter({.limit = 4, .order = order, .groupName = group}, cursor));
                read += ids(page.items);
                // A page shorter than the limit is the end. It still has a cursor if it holds
                // rows, as with the 1 row left of 29 or the 2 left of 14; an empty page has none.
                if (page.items.size() < 4) {
                    EXPECT_EQ(page.last.has_value(), !page.items.isEmpty());
                    break;
                }
                cursor = page.last;
            }
            EXPECT_EQ(read, whole);
            // A smaller plain page is the head of the larger one.
            EXPECT_EQ(ids(runTask(f.db->pageItems({.limit = 7, .order = order, .groupName = group}))),
                      whole.mid(0, 7));
        }
    }
}
