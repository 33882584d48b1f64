/*
 * Checks the catalogue search: which rows a query finds, how filters and limits act, and what
 * comes first. The SearchPaths cases write rows and then search through one helper, which sends
 * the same query to the full-text index or to the substring fallback, so both must meet the same
 * expectations. The plain tests after them cover what concerns one path or none: index entries
 * after a title is replaced, the switch to the fallback when the index fails, and the re-ranking
 * step without a database.
 */
#include "vod_test_support.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace zelv::test;

namespace {

// Both paths of every search case: the full-text index and the substring fallback.
struct SearchPaths : ::testing::TestWithParam<bool> {
    // googletest builds a new object for each case and parameter, so the two paths never share a
    // database.
    VodFixture f;
    QList<MediaItem> search(VodSearchQuery q) {
        return runTask(GetParam() ? f.db->searchFts(q) : f.db->searchLike(q));
    }
};

} // namespace

TEST_P(SearchPaths, QueriesWithoutWordsFindNothing) {
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"Anything"_s, u"s"_s)}));
    // None of these queries leaves a word to look for. They must give no rows, though an empty
    // substring pattern would match every title.
    for (const char* q : {"   ", "?!.-", ""})
        EXPECT_TRUE(search({.query = QString::fromLatin1(q)}).isEmpty()) << q;
}

TEST_P(SearchPaths, WordsMayMatchAcrossColumns) {
    // Both titles contain "heat", but "thrill" is found only as the start of the first row's group
    // name. Every word has to match somewhere in the row, so Heat Wave stays out.
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"Heat"_s, u"s"_s, QStringLiteral("Thrillers")),
                               vodItem(u"b"_s, u"Heat Wave"_s, u"s"_s, QStringLiteral("Docs"))}));
    EXPECT_EQ(f.titles(search({.query = QStringLiteral("heat thrill")})), QStringList{u"Heat"_s});
}

TEST_P(SearchPaths, OtherScriptsAreFoundByTheirOwnWords) {
    runTask(f.db->upsertItems({vodItem(u"ru"_s, u"Москва слезам не верит"_s, u"s"_s),
                               vodItem(u"el"_s, u"Ζορμπάς ο Έλληνας"_s, u"s"_s),
                               vodItem(u"jp"_s, u"千と千尋の神隠し"_s, u"s"_s),
                               vodItem(u"fr"_s, u"Amélie"_s, u"s"_s)}));
    EXPECT_EQ(f.titles(search({.query = QStringLiteral("москва")})),
              QStringList{u"Москва слезам не верит"_s});
    // The query is in capitals and ends in Σ, while the title ends in the final form ς.
    // Lower-casing letter by letter would give σ, so the two forms must count as the same letter.
    EXPECT_EQ(f.titles(search({.query = QStringLiteral("ΖΟΡΜΠΆΣ")})), QStringList{u"Ζορμπάς ο Έλληνας"_s});
    // This title has no spaces, so it is searched for as one piece.
    EXPECT_EQ(f.titles(search({.query = QStringLiteral("千と千尋の神隠し")})),
              QStringList{u"千と千尋の神隠し"_s});
    EXPECT_EQ(f.titles(search({.query = QStringLiteral("amelie")})), QStringList{u"Amélie"_s});
}

TEST_P(SearchPaths, ExactTitleComesFirst) {
    runTask(f.db->upsertItems({vodItem(u"1"_s, u"The Matrix Reloaded"_s, u"s"_s),
                               vodItem(u"2"_s, u"Matrix"_s, u"s"_s),
                               vodItem(u"3"_s, u"Animatrix Matrix Stories"_s, u"s"_s)}));
    // All three titles contain the word, and the exact one was written second, so neither matching
    // nor insertion order alone puts it first.
    const auto hits = search({.query = QStringLiteral("matrix")});
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.first().title(), QStringLiteral("Matrix"));
}

TEST_P(SearchPaths, LimitsAndFilters) {
    QList<MediaItem> items;
    for (int i = 0; i < 250; ++i) {
        MediaItem::Data d = vodItem(u"i" + QString::number(i), u"Star " + QString::number(i),
                                    i % 2 ? QStringLiteral("A") : QStringLiteral("B"))
                                .data();
        d.isAdult = i % 5 == 0;
        items.append(MediaItem(std::move(d)));
    }
    runTask(f.db->upsertItems(items));
    // Limit 0 means the default of 60 hits, neither none nor all 250.
    EXPECT_EQ(search({.query = QStringLiteral("star"), .limit = 0}).size(), 60);
    EXPECT_EQ(search({.query = QStringLiteral("star"), .limit = 200}).size(), 200);
    // Limit 300 is above the 250 rows, so no hit escapes the check because of the limit.
    for (const auto& i : search({.query = QStringLiteral("star"), .excludeAdult = true, .limit = 300}))
        EXPECT_FALSE(i.isAdult());
    // The two source filters contradict each other here; the single source id wins over the
    // allowed list.
    for (const auto& i : search({.query = QStringLiteral("star"),
                         .limit = 300,
                         .allowedSourceIds = QStringList{u"B"_s},
                         .sourceId = QStringLiteral("A")}))
        EXPECT_EQ(i.sourceId(), QStringLiteral("A"));
    EXPECT_TRUE(search({.query = QStringLiteral("star"), .allowedSourceIds = QStringList{}}).isEmpty());
}

// true selects the index and false the fallback; the lambda turns that into the suffix of the test
// name, so a failure shows its path.
INSTANTIATE_TEST_SUITE_P(FtsAndFallback, SearchPaths, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Fts" : "Fallback"); });

TEST(VodCatalogSearch, AReplacedTitleIsFoundByItsNewWordsOnly) {
    VodFixture f;
    runTask(f.db->replaceSourceVod(
        {vodItem(u"a"_s, u"Zebra Crossing"_s, u"s"_s), vodItem(u"b"_s, u"Other"_s, u"s"_s)},
        QStringLiteral("s")));
    // Proves that the old word was indexed, so that finding nothing after the replacement has a
    // meaning.
    ASSERT_EQ(runTask(f.db->searchFts({.query = QStringLiteral("zebra")})).size(), 1);
    runTask(f.db->replaceSourceVod(
        {vodItem(u"a"_s, u"Giraffe Walk"_s, u"s"_s), vodItem(u"b"_s, u"Other"_s, u"s"_s)},
        QStringLiteral("s")));
    EXPECT_TRUE(runTask(f.db->searchFts({.query = QStringLiteral("zebra")})).isEmpty());
    EXPECT_EQ(f.titles(runTask(f.db->searchFts({.query = QStringLiteral("giraffe")}))),
              QStringList{u"Giraffe Walk"_s});
    // The same through single upserts, which keep the row and its place.
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"Okapi Run"_s, u"s"_s)}));
    EXPECT_TRUE(runTask(f.db->searchFts({.query = QStringLiteral("giraffe")})).isEmpty());
    EXPECT_EQ(runTask(f.db->searchFts({.query = QStringLiteral("okapi")})).size(), 1);
}

TEST(VodCatalogSearch, AFailingIndexSwitchesToTheFallbackForGood) {
    VodFixture f;
    runTask(f.db->upsertItems({vodItem(u"a"_s, u"Fallback Film"_s, u"s"_s)}));
    ASSERT_TRUE(f.db->ftsAvailable());
    // Break the index behind the object's back.
    runTask(runTask(f.db->database())->exec([](SqliteDb& db) {
        db.exec("DROP TRIGGER vod_items_ai; DROP TRIGGER vod_items_ad; DROP TRIGGER vod_items_au; DROP TABLE "
                "vod_fts");
    }));
    // The search that runs into the broken index still returns its hit through the fallback; the
    // caller sees no error. Only this attempt turns ftsAvailable off, and later searchFts calls
    // keep working.
    EXPECT_EQ(f.titles(runTask(f.db->searchFts({.query = QStringLiteral("fallback")}))),
              QStringList{u"Fallback Film"_s});
    EXPECT_FALSE(f.db->ftsAvailable());
    EXPECT_EQ(runTask(f.db->searchFts({.query = QStringLiteral("film")})).size(), 1);
}

TEST(VodCatalogSearch, ReRankingPutsBetterBucketsFirst) {
    QList<MediaItem> items{vodItem(u"1"_s, u"Alien Resurrection"_s, u"s"_s),
                           vodItem(u"2"_s, u"Alien"_s, u"s"_s), vodItem(u"3"_s, u"Aliens"_s, u"s"_s)};
    // Three hits go in with the exact title second, and the limit of 2 is passed to the ranking
    // itself. The exact title must move to the front.
    const auto ranked = VodCatalogDb::rankSearchHits(items, 2, QStringLiteral("alien"));
    ASSERT_EQ(ranked.size(), 2);
    EXPECT_EQ(ranked.at(0).title(), QStringLiteral("Alien"));
    // The query is trimmed and lower-cased, then gives four strings in a fixed order: the whole
    // text, the whole text as a prefix pattern, its first word as a prefix pattern, and the whole
    // text again.
    EXPECT_EQ(VodCatalogDb::searchRankArgs(QStringLiteral("  Le Bureau ")),
              (QStringList{u"le bureau"_s, u"le bureau%"_s, u"le%"_s, u"le bureau"_s}));
}
