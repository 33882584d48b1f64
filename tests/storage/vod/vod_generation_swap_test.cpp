// The generation swap writes only what changed; the committed rows must still end up exactly
// the staged rows, with the places (rowids) and the full-text index a full rewrite would give.

#include "vod_test_support.h"

#include "storage/vod/vod_catalog_db_p.h"
#include "storage/vod/vod_streaming_replace.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

// A committed row together with its rowid, the place that a swap has to preserve.
struct Stored {
    int64_t rowid = 0;
    VodCatalogRow row{};
};

QList<Stored> storedRows(const VodFixture& f, const QString& source) {
    auto raw = f.raw();
    // The rowid is selected ahead of the shared column list, so the fields of the row start at
    // column 1, which is the offset given to readRow.
    auto st = raw->prepare(std::string("SELECT rowid, ") + vod_sql::kColumns +
                           " FROM vod_items WHERE source_id = ? ORDER BY rowid");
    st.bind(1, source);
    QList<Stored> out;
    while (st.step())
        out.append({st.columnInt(0), vod_sql::readRow(st, 1)});
    return out;
}

int64_t rowidOf(const VodFixture& f, const QString& id) {
    return f.raw()->queryValue("SELECT rowid FROM vod_items WHERE id = ?", {id}).toInt();
}

// The caller chooses the fingerprint, and skipIfFingerprint is not called, so even identical rows
// go through a full swap. The arguments are taken by value because the coroutine needs them after
// its suspensions.
QCoro::Task<> streamReplace(VodCatalogDb* db, QList<VodCatalogRow> rows, QString source, QString fp) {
    auto replace = co_await db->beginStreamingReplace({}, source);
    co_await replace->addChunk(rows, rows.size());
    co_await replace->finish(fp, rows.size());
}

// Also requires an empty staging table, so call it only when no other replacement still has rows
// staged.
void expectIndexConsistent(const VodFixture& f) {
    EXPECT_NO_THROW(f.raw()->exec("INSERT INTO vod_fts(vod_fts) VALUES('integrity-check')"));
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging").toInt(), 0);
}

} // namespace

// With a few changes the swap writes each changed row in place; with most rows changed (which
// it may judge from a sample) it writes every row of the source again and rebuilds the
// indexes. Both must give the same rows in the same places.
TEST(VodGenerationSwap, CommittedRowsBecomeExactlyTheStagedRows) {
    struct Case {
        const char* name;
        int rows;
        bool renameAll;
    };
    const Case cases[] = {
        {"a few changes", 10, false},
        {"a few changes among many rows", 3000, false},
        {"most rows changed", 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VodFixture f;
        runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, c.rows, u"Old"_s, 0, 3), QStringLiteral("s")));
        runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 3, u"Other"_s), QStringLiteral("t")));
        const int64_t before = runTask(f.db->writeGenerationFor(QStringLiteral("s")));
        // Source t was stored after s, so this is normally the place of t's last row; with ten
        // rows in s and three in t it is 13.
        const int64_t lastRowid = f.raw()->queryValue("SELECT MAX(rowid) FROM vod_items").toInt();
        QHash<QString, int64_t> places;
        for (const auto& s : storedRows(f, u"s"_s))
            places.insert(s.row.id, s.rowid);
        // This row still belongs to t, so the query for s above does not return it. It is about to
        // move to s and has to keep its place there.
        places.insert(u"t-1"_s, rowidOf(f, u"t-1"_s));

        // One change of each kind the swap tells apart; s-6 and s-7 vanish; t-1 moves to s.
        QList<VodCatalogRow> next = vodRows(u"s"_s, c.rows, c.renameAll ? u"Next"_s : u"Old"_s, 0, 3);
        // The edits go by position, so they all come before the remove, which shifts every later
        // row down by two.
        next[1].title = u"Renamed One"_s;
        next[1].sortTitle = u"renamed one"_s;
        next[2].posterUrl = u"http://img/2.jpg"_s;
        next[3].groupName = u"Moved Group"_s;
        next[4].kind = u"series"_s;
        next[5].tmdbId = 603;
        next[5].streamId = u"5005"_s;
        next[9].rating = 7.5;
        next[9].extrasJson = u"{\"plot\":\"p\"}"_s;
        next.remove(6, 2);
        // The id stays t-1 and only the source changes. The swap of s therefore has to take over a
        // committed row that another source owns.
        VodCatalogRow moved = vodRows(u"t"_s, 3, u"Other"_s).at(1);
        moved.sourceId = u"s"_s;
        next.append(moved);
        next.append(vodRows(u"s"_s, 2, u"Fresh"_s, 5000));
        runTask(streamReplace(f.db.get(), next, u"s"_s, u"ids-next"_s));

        const QList<Stored> stored = storedRows(f, u"s"_s);
        // With ten rows this is 10 - 2 + 1 + 2 = 11: two vanished, one moved in and two are new.
        ASSERT_EQ(stored.size(), next.size());
        // Read from the first row and then expected of every row, so a row left at the old
        // generation fails the comparison below.
        const int64_t generation = stored.first().row.syncGeneration.value_or(0);
        EXPECT_GT(generation, before);
        QHash<QString, VodCatalogRow> expected;
        for (const VodCatalogRow& r : next)
            expected.insert(r.id, r);
        int kept = 0;
        for (const Stored& s : stored) {
            SCOPED_TRACE(s.row.id.toStdString());
            VodCatalogRow want = expected.value(s.row.id);
            want.syncGeneration = generation;
            EXPECT_EQ(s.row, want);
            if (places.contains(s.row.id)) {
                EXPECT_EQ(s.rowid, places.value(s.row.id)); // kept its place
                ++kept;
            }
        }
        // All but the two fresh rows had a place before, the moved one included; with ten rows
        // that is 9 of 11.
        EXPECT_EQ(kept, next.size() - 2);
        // New rows follow every earlier row, in delivery order.
        EXPECT_EQ(rowidOf(f, u"s-5000"_s), lastRowid + 1);
        EXPECT_EQ(rowidOf(f, u"s-5001"_s), lastRowid + 2);
        EXPECT_EQ(f.count(u"id IN ('s-6', 's-7')"_s), 0);
        // One of t's three rows went over to s; the other two must not be touched.
        EXPECT_EQ(f.count(u"source_id = 't'"_s), 2);
        expectIndexConsistent(f);
        EXPECT_EQ(f.titles(runTask(f.db->searchFts({.query = u"renamed"_s}))), QStringList{u"Renamed One"_s});
        // The search may still match other titles, such as Old 60, so the check looks for the
        // exact title of the vanished row.
        EXPECT_FALSE(f.titles(runTask(f.db->searchFts({.query = u"old 6"_s}))).contains(u"Old 6"_s));
        EXPECT_EQ(runTask(f.db->searchFts({.query = u"moved group"_s})).size(), 1);
        // Finds the row by its stream id; no title here contains 5005.
        EXPECT_EQ(runTask(f.db->searchFts({.query = u"5005"_s})).size(), 1);
        EXPECT_EQ(runTask(f.db->itemsByTmdbIds({603})).size(), 1);
        EXPECT_EQ(runTask(f.db->pageItems({.limit = 5000, .series = true, .sourceId = u"s"_s})).size(), 1);
        if (c.renameAll) {
            // Every title was replaced, so a single hit would come from an index entry that
            // outlived its row.
            EXPECT_TRUE(runTask(f.db->searchFts({.query = u"old"_s})).isEmpty());
        }
    }
}

TEST(VodGenerationSwap, AnUnchangedSetOnlyTakesTheNewGeneration) {
    VodFixture f;
    const auto rows = vodRows(u"s"_s, 30, u"Same"_s);
    runTask(streamReplace(f.db.get(), rows, u"s"_s, u"ids-1"_s));
    const QList<Stored> first = storedRows(f, u"s"_s);
    // The rows are equal, so the swap has nothing to change except their generation.
    runTask(streamReplace(f.db.get(), rows, u"s"_s, u"ids-2"_s)); // another fingerprint, the same rows
    const QList<Stored> second = storedRows(f, u"s"_s);
    ASSERT_EQ(second.size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].rowid, first[i].rowid);
        EXPECT_GT(second[i].row.syncGeneration.value_or(0), first[i].row.syncGeneration.value_or(0));
        VodCatalogRow a = first[i].row, b = second[i].row;
        // The generation is the one field allowed to differ, so it is cleared on both sides before
        // the rows are compared.
        a.syncGeneration = b.syncGeneration = std::nullopt;
        EXPECT_EQ(a, b);
    }
    expectIndexConsistent(f);
}

TEST(VodGenerationSwap, AnotherSourcesStagedRowsSurviveTheSwap) {
    VodFixture f;
    runTask(f.db->replaceSourceVodPacked(vodRows(u"t"_s, 4, u"Before"_s), QStringLiteral("t")));
    // This replacement stays open across the swap of s below, with its rows waiting in the staging
    // table that both sources share.
    auto replaceT = runTask(f.db->beginStreamingReplace({}, QStringLiteral("t")));
    runTask(replaceT->addChunk(vodRows(u"t"_s, 3, u"After"_s), 3));
    // A whole swap of another source while t's rows are staged.
    runTask(f.db->replaceSourceVodPacked(vodRows(u"s"_s, 5, u"Film"_s), QStringLiteral("s")));
    // The swap of s may clear only its own staged rows. Clearing the whole table would leave
    // finish with nothing to commit for t.
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging WHERE source_id = 't'").toInt(), 3);
    runTask(replaceT->finish(QStringLiteral("ids-t"), 3));
    EXPECT_EQ(f.count(u"source_id = 't' AND title LIKE 'After %'"_s), 3);
    EXPECT_EQ(f.count(u"source_id = 't'"_s), 3);
    EXPECT_EQ(f.count(u"source_id = 's'"_s), 5);
    expectIndexConsistent(f);
}

namespace {

QStringList tableSchema(const VodFixture& f) {
    auto raw = f.raw();
    // Includes the SQL text, so an index that is built again under the same name with another
    // definition is noticed. SQLite keeps no SQL for the indexes it creates for constraints, and
    // the NULL test leaves those out.
    auto st = raw->prepare("SELECT type || ' ' || name || ': ' || sql FROM sqlite_master "
                           "WHERE tbl_name = 'vod_items' AND sql IS NOT NULL ORDER BY name");
    QStringList out;
    while (st.step())
        out.append(st.columnText(0));
    return out;
}

} // namespace

// Large swaps build the indexes and the full-text index again instead of writing entry by entry;
// what they leave must not differ from the row-by-row path.
TEST(VodGenerationSwap, BulkSwapsLeaveTheSameSchemaAndIndexes) {
    constexpr int kRows = 3000; // past the point where rebuilding pays
    struct Case {
        const char* name;
        QString firstTitles; // empty: no rows before
        QString nextTitles;
        int nextFirstId;
    };
    // The last case starts its ids at 3000, so no old row has a successor: 3000 rows go and 3000
    // others come. In the other two reloads each id has a match.
    const Case cases[] = {
        {"first load", {}, u"Fresh"_s, 0},
        {"every title changed", u"Old"_s, u"Renamed"_s, 0},
        {"nothing changed", u"Same"_s, u"Same"_s, 0},
        {"every row new", u"Old"_s, u"Other"_s, kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VodFixture f;
        // These rows have to survive a rebuild of indexes that cover the whole table, not only the
        // source being swapped.
        runTask(f.db->replaceSourceVodPacked(vodRows(u"o"_s, 20, u"Neighbour"_s), QStringLiteral("o")));
        if (!c.firstTitles.isEmpty())
            runTask(streamReplace(f.db.get(), vodRows(u"s"_s, kRows, c.firstTitles), u"s"_s, u"ids-1"_s));
        const QStringList schema = tableSchema(f);
        ASSERT_GE(schema.size(), 11); // eight indexes of the file, ours, three triggers
        runTask(streamReplace(f.db.get(), vodRows(u"s"_s, kRows, c.nextTitles, c.nextFirstId), u"s"_s,
                              u"ids-2"_s));

        EXPECT_EQ(tableSchema(f), schema);
        expectIndexConsistent(f);
        EXPECT_EQ(f.count(u"source_id = 's'"_s), kRows);
        EXPECT_EQ(f.count(u"source_id = 'o'"_s), 20);
        EXPECT_EQ(
            f.raw()
                ->queryValue("SELECT COUNT(DISTINCT sync_generation) FROM vod_items WHERE source_id = 's'")
                .toInt(),
            1);
        // The title of the last row delivered, for example "Other 5999" in the last case (3000 +
        // 3000 - 1).
        const QString last = c.nextTitles + u" " + QString::number(c.nextFirstId + kRows - 1);
        EXPECT_EQ(f.titles(runTask(f.db->searchFts({.query = last}))).value(0), last);
        // Left out when nothing was there before, and when old and new titles are the same, since
        // the hits would then be right.
        if (c.firstTitles != c.nextTitles && !c.firstTitles.isEmpty()) {
            EXPECT_TRUE(runTask(f.db->searchFts({.query = c.firstTitles})).isEmpty());
        }
        EXPECT_EQ(runTask(f.db->searchFts({.query = u"neighbour"_s})).size(), 20);
        // One row in ten is in Group 3, so 300 rows are expected; the limit of 5000 keeps the page
        // from cutting them off.
        EXPECT_EQ(
            runTask(f.db->pageItems({.limit = 5000, .groupName = u"Group 3"_s, .sourceId = u"s"_s})).size(),
            kRows / 10);
    }
}

TEST(VodGenerationSwap, AFailedBulkSwapKeepsTheOldRowsIndexesAndFingerprint) {
    constexpr int kRows = 3000;
    VodFixture f;
    // The old rows have the ids s-0 to s-2999 and the new ones s-3000 to s-5999, so the swap has
    // to remove every old row as well as write the new ones.
    runTask(streamReplace(f.db.get(), vodRows(u"s"_s, kRows, u"Old"_s), u"s"_s, u"ids-1"_s));
    const QStringList schema = tableSchema(f);
    // The last new row cannot be written.
    f.raw()->exec("CREATE TRIGGER test_refuse BEFORE INSERT ON vod_items WHEN new.id = 's-5999' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(
        runTask(streamReplace(f.db.get(), vodRows(u"s"_s, kRows, u"New"_s, kRows), u"s"_s, u"ids-2"_s)));
    // The schema query also lists triggers on this table, so the injected one has to go before the
    // comparison.
    f.raw()->exec("DROP TRIGGER test_refuse");
    EXPECT_EQ(tableSchema(f), schema);
    EXPECT_EQ(f.count(u"source_id = 's' AND title LIKE 'Old %'"_s), kRows);
    // Counts the whole table: none of the rows written before the refused one may remain.
    EXPECT_EQ(f.count(), kRows);
    EXPECT_EQ(
        f.raw()
            ->queryValue("SELECT value FROM vod_meta WHERE key = ?", {VodCatalogDb::sourceFpMetaKey(u"s"_s)})
            .text(),
        u"ids-1"_s);
    // The old titles must still be searchable, which shows that the full-text index came back
    // together with the rows.
    EXPECT_EQ(f.titles(runTask(f.db->searchFts({.query = u"old 2999"_s}))).value(0), u"Old 2999"_s);
    expectIndexConsistent(f);
}

// A first load into an empty catalogue skips the matching of staged rows against committed ones;
// it must leave what the general path leaves: the same rows in the same order, the same
// indexes and the same search hits.
TEST(VodGenerationSwap, AFirstLoadIntoAnEmptyCatalogueMatchesTheGeneralPath) {
    struct Case {
        const char* name;
        int rows;
    };
    const Case cases[] = {
        {"a few rows (indexes kept)", 12},
        {"many rows (indexes built after)", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<VodCatalogRow> rows = vodRows(u"s"_s, c.rows, u"Film"_s, 0, 7);
        rows[3].title = u"Crème brûlée"_s;
        rows[3].sortTitle = u"creme brulee"_s;
        rows[5].tmdbId = 603;
        rows[5].streamId = u"5005"_s;
        rows[8].kind = u"series"_s;
        std::reverse(rows.begin(), rows.end()); // delivery order is not id order

        // The general path: a neighbour's row is committed first and goes afterwards.
        VodFixture general;
        // The neighbour makes the catalogue non-empty during the load and takes the first rowid.
        // Deleting it afterwards leaves both catalogues with the same rows, but the rowids here
        // stay one higher.
        runTask(general.db->replaceSourceVodPacked(vodRows(u"o"_s, 1, u"Neighbour"_s), QStringLiteral("o")));
        runTask(streamReplace(general.db.get(), rows, u"s"_s, u"ids-1"_s));
        runTask(general.db->deleteSource(QStringLiteral("o")));

        VodFixture empty;
        runTask(streamReplace(empty.db.get(), rows, u"s"_s, u"ids-1"_s));

        EXPECT_EQ(tableSchema(empty), tableSchema(general));
        expectIndexConsistent(empty);
        const QList<Stored> want = storedRows(general, u"s"_s);
        const QList<Stored> got = storedRows(empty, u"s"_s);
        ASSERT_EQ(got.size(), rows.size());
        ASSERT_EQ(want.size(), rows.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].rowid, i + 1); // delivery order
            // The difference of one is the place that the neighbour held.
            EXPECT_EQ(got[i].rowid, want[i].rowid - 1);
            VodCatalogRow a = got[i].row, b = want[i].row;
            EXPECT_EQ(a.id, rows[i].id);
            // The two catalogues may have counted their generations differently, so that field is
            // left out of the comparison.
            a.syncGeneration = b.syncGeneration = std::nullopt;
            EXPECT_EQ(a, b);
        }
        // The queries reach different fields: a title, the accented title typed without accents, a
        // stream id and a group name.
        for (const QString& q : {u"film 1"_s, u"creme"_s, u"5005"_s, u"group 3"_s}) {
            SCOPED_TRACE(q.toStdString());
            const QStringList hits = empty.titles(runTask(empty.db->searchFts({.query = q})));
            EXPECT_FALSE(hits.isEmpty());
            // The lists are compared in order, so both paths must rank their hits alike.
            EXPECT_EQ(hits, general.titles(runTask(general.db->searchFts({.query = q}))));
        }
        EXPECT_EQ(empty.titles(runTask(empty.db->pageItems({.limit = 50, .sourceId = u"s"_s}))),
                  general.titles(runTask(general.db->pageItems({.limit = 50, .sourceId = u"s"_s}))));
        EXPECT_EQ(runTask(empty.db->itemsByTmdbIds({603})).size(), 1);
        EXPECT_EQ(runTask(empty.db->pageItems({.limit = 5000, .series = true, .sourceId = u"s"_s})).size(),
                  1);
        EXPECT_EQ(empty.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)), u"ids-1"_s);
    }
}

// A first load that fails leaves the catalogue empty, with its indexes, and another source's
// staged rows wait for their own swap.
TEST(VodGenerationSwap, AFailedFirstLoadLeavesTheEmptyCatalogueWhole) {
    constexpr int kRows = 3000;
    VodFixture f;
    // Opens the catalogue first, so that the tables and indexes exist when the schema is read.
    runTask(f.db->ensureOpen());
    const QStringList schema = tableSchema(f);
    auto replaceT = runTask(f.db->beginStreamingReplace({}, QStringLiteral("t")));
    // These rows are only staged. The committed table is still empty, so the load of s below
    // counts as a first load.
    runTask(replaceT->addChunk(vodRows(u"t"_s, 3, u"Other"_s), 3));
    // s-2999 is the last row delivered, so the refusal comes after the other 2999 rows have been
    // written.
    f.raw()->exec("CREATE TRIGGER test_refuse BEFORE INSERT ON vod_items WHEN new.id = 's-2999' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(
        runTask(streamReplace(f.db.get(), vodRows(u"s"_s, kRows, u"New"_s), u"s"_s, u"ids-s"_s)));
    f.raw()->exec("DROP TRIGGER test_refuse");
    EXPECT_EQ(tableSchema(f), schema);
    EXPECT_EQ(f.count(), 0);
    // No fingerprint may be recorded for a load that stored nothing, or the next attempt could be
    // taken as unchanged.
    EXPECT_FALSE(f.meta(VodCatalogDb::sourceFpMetaKey(u"s"_s)).has_value());
    EXPECT_EQ(f.raw()->queryValue("SELECT COUNT(*) FROM vod_items_staging WHERE source_id = 't'").toInt(), 3);

    // The replacement begun before the failure can still commit: its staged rows and its own state
    // do not depend on how s ended.
    runTask(replaceT->finish(QStringLiteral("ids-t"), 3));
    EXPECT_EQ(f.count(u"source_id = 't'"_s), 3);
    EXPECT_EQ(f.titles(runTask(f.db->searchFts({.query = u"other 2"_s}))).value(0), u"Other 2"_s);
    expectIndexConsistent(f);
}
