/*
 * Pins how film and series rows get a group key, are ranked and are clustered into families, and
 * how an ingest plan and a flat search list behave. A family is a key with its ids, best first,
 * and the canonical map leads a key to the family that holds it. The direct builds serve as the
 * reference that the worker and yielding forms must equal. The larger lists are generated by fixed
 * rules, so they are the same on every run, and the tests share no state.
 */
#include "ingest/plans/vod_ingest_plan.h"
#include "ingest/plans/vod_search_index.h"
#include "ingest/plans/vod_variant_index.h"

#include "../rules/vod_grouping_test_support.h"
#include "support/coro_test.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using test::Vod;
using test::vod;

// Goes through a media item and packRow, so these rows have passed the same packing step that the
// index offers its callers. Tests that need a row exactly as written fill in VodVariantRow
// themselves.
VodVariantRow rowOf(const Vod& v) {
    return VodVariantIndex::packRow(vod(v));
}

using Families = QList<std::pair<QString, QStringList>>;

TEST(VariantIndex, GroupKeys) {
    struct Case {
        Vod item;
        std::optional<QString> key;
    };
    // An outside id makes the key when there is one, and the TMDB key also tells films from
    // series, so film 42 and series 42 could not meet. Without an id the key is the lower-cased
    // title and the year, "name:the matrix|1999".
    const Case cases[] = {
        {{.id = u"a"_s, .title = u"The Matrix"_s, .tmdbId = 603}, u"tmdb:movie:603"_s},
        {{.id = u"b"_s, .title = u"Lost"_s, .kind = MediaKind::series, .tmdbId = 42}, u"tmdb:tv:42"_s},
        {{.id = u"c"_s, .title = u"The Matrix"_s, .imdbId = u"tt0133093"_s}, u"imdb:tt0133093"_s},
        {{.id = u"d"_s, .title = u"Akira"_s, .anilistId = 7}, u"anilist:7"_s},
        {{.id = u"e"_s, .title = u"The Matrix"_s, .year = 1999}, u"name:the matrix|1999"_s},
        // One character and no identity: no key.
        {{.id = u"f"_s, .title = u"X"_s, .year = 2001}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VodVariantIndex::groupKeyOf(rowOf(c.item)), c.key) << c.item.title.toStdString();
}

// A row packed by a caller of its own (a playlist's film) may carry its ids only in its texts:
// they are found there in any case and in any of the three texts, and a text beyond ASCII is
// searched as well. Rows whose texts name no id fall back to their name key.
TEST(VariantIndex, GroupKeysOfIdsInARowsTexts) {
    struct Case {
        VodVariantRow row;
        std::optional<QString> key;
    };
    // These rows skip packRow, so groupKeyOf itself has to find the ids in the texts. A blank IMDb
    // field counts as missing and lets the AniList id decide, while a padded one is trimmed. In
    // the name case "FR - Film 12 (2019)" loses its prefix and its bracketed year, and the year
    // returns after the bar: "film 12|2019".
    const Case cases[] = {
        {{.id = u"a"_s, .title = u"Heat {tmdb-949}"_s}, u"tmdb:movie:949"_s},
        {{.id = u"a"_s, .title = u"Heat"_s, .originalTitle = u"TMDB-949"_s}, u"tmdb:movie:949"_s},
        {{.id = u"https://www.THEMOVIEDB.ORG/movie/949"_s, .title = u"Heat"_s}, u"tmdb:movie:949"_s},
        {{.id = u"a"_s, .title = u"Heat TT0113277"_s}, u"imdb:tt0113277"_s},
        {{.id = u"tt0113277"_s, .title = u"Heat"_s, .isSeries = true}, u"imdb:tt0113277"_s},
        {{.id = u"a"_s, .title = u"H\u00ebat {tmdb-949}"_s}, u"tmdb:movie:949"_s},
        {{.id = u"a"_s, .title = u"Heat"_s, .imdbId = u" tt0113277 "_s}, u"imdb:tt0113277"_s},
        {{.id = u"a"_s, .title = u"Heat"_s, .imdbId = u"  "_s, .anilistId = 7}, u"anilist:7"_s},
        {{.id = u"m3u-0a1b"_s, .title = u"FR - Film 12 (2019)"_s, .sourceId = u"s"_s},
         u"name:film 12|2019"_s},
        {{.id = u"m3u-0a1b"_s, .title = u"Heat Movie"_s, .sourceId = u"s"_s, .tmdbId = 949},
         u"tmdb:movie:949"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VodVariantIndex::groupKeyOf(c.row), c.key) << c.row.title.toStdString();
}

TEST(VariantIndex, RankBonuses) {
    struct Case {
        const char* name;
        Vod item;
        int rank;
    };
    // Counted from the 40 of a plain film, English audio adds 40 (80) and Plex another 25 (105). A
    // 4K title adds 10 and a TMDB id 5, while "Multi-Sub" ends one below the start at 39.
    const Case cases[] = {
        {"English on Plex",
         {.title = u"Movie"_s, .origin = MediaOrigin::plex, .audioLanguages = {u"en"_s}},
         105},
        {"English on Xtream", {.title = u"Movie"_s, .audioLanguages = {u"en"_s}}, 80},
        {"no language", {.title = u"Movie"_s}, 40},
        {"4K", {.title = u"Movie 4K"_s}, 50},
        {"4K inside a word counts nothing", {.title = u"Movie 4KX"_s}, 40},
        // Less for "multi-sub", more for the subtitles that the title tells of.
        {"multi-sub", {.title = u"Movie Multi-Sub"_s}, 40 - 5 + 4},
        {"a TMDB id", {.title = u"Movie"_s, .tmdbId = 5}, 45},
        {"two audio languages and subtitles",
         {.title = u"Movie"_s, .audioLanguages = {u"fr"_s, u"en"_s}, .subtitleLanguages = {u"en"_s}},
         50 + 8 + 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VodVariantIndex::rankOf(rowOf(c.item)), c.rank) << c.name;
}

// Families are compared as an ordered list, so both the order of the families and that of the ids
// inside them count. The canonical map is checked only for the pairs that a case names; further
// entries do not fail it.
TEST(VariantIndex, Clustering) {
    struct Case {
        const char* name;
        QList<Vod> items;
        Families families;
        QList<std::pair<QString, QString>> canonicalHas;
    };
    // In the first case p1 comes before x1 although it was added later, because Plex raises its
    // rank. In the last one rank and title are equal, so source "a" goes before "b" and the ids
    // settle the rest: 1, 3, then 2.
    const Case cases[] = {
        {"one TMDB id in two sources: one family, the better first",
         {{.id = u"x1"_s, .title = u"The Matrix"_s, .sourceId = u"s1"_s, .tmdbId = 603},
          {.id = u"p1"_s,
           .title = u"The Matrix"_s,
           .origin = MediaOrigin::plex,
           .sourceId = u"s2"_s,
           .tmdbId = 603}},
         {{u"tmdb:movie:603"_s, {u"p1"_s, u"x1"_s}}},
         {{u"tmdb:movie:603"_s, u"tmdb:movie:603"_s}}},
        {"a name key that is a unique alias joins the identity family",
         {{.id = u"t"_s, .title = u"The Matrix"_s, .year = 1999, .tmdbId = 603},
          {.id = u"n"_s, .title = u"The Matrix"_s, .year = 1999}},
         {{u"tmdb:movie:603"_s, {u"t"_s, u"n"_s}}},
         {{u"name:the matrix|1999"_s, u"tmdb:movie:603"_s}}},
        {"aliases of two identities: the name family stays apart",
         {{.id = u"a"_s, .title = u"Dune"_s, .year = 1984, .tmdbId = 841},
          {.id = u"b"_s, .title = u"Dune Part"_s, .year = 2021, .tmdbId = 438631},
          {.id = u"n"_s, .title = u"Dune Part"_s, .year = 1984, .originalTitle = u"Dune"_s}},
         {{u"tmdb:movie:841"_s, {u"a"_s}},
          {u"tmdb:movie:438631"_s, {u"b"_s}},
          {u"name:dune part|1984"_s, {u"n"_s}}},
         {{u"name:dune part|1984"_s, u"name:dune part|1984"_s}}},
        {"one character and no identity: left out", {{.id = u"x"_s, .title = u"X"_s, .year = 2001}}, {}, {}},
        {"one id twice in one family: listed once",
         {{.id = u"a"_s, .title = u"Heat"_s, .tmdbId = 949},
          {.id = u"b"_s, .title = u"Heat"_s, .tmdbId = 949},
          {.id = u"a"_s, .title = u"Heat"_s, .tmdbId = 949}},
         {{u"tmdb:movie:949"_s, {u"a"_s, u"b"_s}}},
         {}},
        {"equal ranks: display title, then source id, then id",
         {{.id = u"2"_s, .title = u"Heat"_s, .sourceId = u"b"_s, .tmdbId = 949},
          {.id = u"3"_s, .title = u"Heat"_s, .sourceId = u"a"_s, .tmdbId = 949},
          {.id = u"1"_s, .title = u"Heat"_s, .sourceId = u"a"_s, .tmdbId = 949}},
         {{u"tmdb:movie:949"_s, {u"1"_s, u"3"_s, u"2"_s}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<VodVariantRow> rows;
        for (const Vod& v : c.items)
            rows.append(rowOf(v));
        const VodVariantIndexData index = VodVariantIndex::buildPacked(rows);
        EXPECT_EQ(index.families.entries(), c.families);
        for (const auto& [key, family] : c.canonicalHas)
            EXPECT_EQ(index.canonical.value(key), family) << key.toStdString();
    }
}

// The start index lets a second chunk continue the numbering: manyRows(300, 300) makes v300 to
// v599, which repeat no id of the first 300. As 300 is a multiple of three, no title is split
// between the two chunks either.
QList<VodVariantRow> manyRows(int count, int first = 0) {
    QList<VodVariantRow> rows;
    for (int i = first; i < first + count; ++i) {
        Vod v{.id = u"v" + QString::number(i),
              .title = u"Film Number " + QString::number(i / 3),
              .sourceId = u"s" + QString::number(i % 3),
              .year = 1990 + i % 20};
        if (i % 5 == 0) v.tmdbId = 1000 + i / 3;
        if (i % 7 == 0) v.audioLanguages = {u"en"_s};
        rows.append(rowOf(v));
    }
    return rows;
}

TEST(VariantIndex, WorkerPathsGiveTheIndexOfTheLoop) {
    // No chunks at all and two empty chunks are separate cases, since both must give an empty
    // index. The last input has its rows spread over two chunks.
    const QList<QList<QList<VodVariantRow>>> inputs = {{},
                                                       {{}, {}},
                                                       {manyRows(399)},
                                                       {manyRows(400)},
                                                       {manyRows(1000)},
                                                       {manyRows(300), manyRows(300, 300)}};
    for (const auto& chunks : inputs) {
        // The chunks are joined in their order to make the reference input, so the worker's result
        // must not depend on where the list was cut.
        QList<VodVariantRow> all;
        for (const auto& chunk : chunks)
            all.append(chunk);
        SCOPED_TRACE(all.size());
        const VodVariantIndexData loop = VodVariantIndex::buildPacked(all);
        const VodVariantIndexData worker = test::runTask(VodVariantIndex::buildChunksInIsolate(chunks));
        EXPECT_EQ(worker.families, loop.families);
        EXPECT_EQ(worker.canonical, loop.canonical);
        // Keeps the comparison from passing on two empty indexes.
        if (!all.isEmpty()) EXPECT_FALSE(loop.families.isEmpty());
    }
    // The form that takes one list is checked as well, here by comparing the whole index at once.
    EXPECT_EQ(test::runTask(VodVariantIndex::buildInIsolate(manyRows(450))),
              VodVariantIndex::buildPacked(manyRows(450)));
}

// A list with every kind of key: ids in the titles and the rows, original titles, series,
// bare and decorated titles, shared aliases and repeated ids.
QList<VodVariantRow> mixedRows(int count) {
    static const char16_t* const kDecor[] = {u"", u" 4K", u" [FR]", u" (MULTI-SUB)", u" - 2001", u" UHD"};
    static const char16_t* const kLangs[] = {u"en", u"fr", u"", u"de"};
    // The seed is fixed and the generator is written out here because the pinned hashes need the
    // same rows on every run. The order of the draws is part of the data: adding, removing or
    // moving a call of next shifts the values after it and changes the hashes.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same
        // everywhere. The shift drops the low bits, which repeat after short periods in a
        // generator of this kind.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    QList<VodVariantRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Draws from 0 to count / 3, so about three rows share a family number on average. With
        // 300 rows the range is 0 to 100.
        const uint32_t family = next(uint32_t(count / 3 + 1));
        // About one row in ten takes a number below its own and so may repeat an id. The test for
        // i > 0 must come before the second draw, which would otherwise take a remainder by zero
        // on the first row.
        Vod v{.id = next(10) == 0 && i > 0 ? u"v"_s + QString::number(next(uint32_t(i)))
                                           : u"v"_s + QString::number(i),
              .title = u"Film "_s + QString::number(family) + QString::fromUtf16(kDecor[next(6)])};
        if (next(12) == 0) v.title = u"FR | "_s + v.title;
        // Replaces the title whole, a prefix from the step before included, to get rows with too
        // little text for a name key.
        if (next(15) == 0) v.title = u"X"_s;
        if (next(4) != 0) v.sourceId = u"s"_s + QString::number(next(3));
        // Taken from the family and not drawn, so rows of one family that have a year agree on it:
        // family 45 gives 1985.
        if (next(2) == 0) v.year = 1980 + int64_t(family % 40);
        if (next(6) == 0) v.tmdbId = 5000 + int64_t(family);
        // Uses another number range than the field above, so a family can meet two TMDB ids:
        // family 3 gives 5003 in the field and 7003 in the text. It has to follow the line that
        // sets the title to "X", which would wipe the marker out.
        if (next(20) == 0) v.title += u" {tmdb-"_s + QString::number(7000 + family) + u"}"_s;
        if (next(9) == 0) v.imdbId = u"tt"_s + QString::number(1000000 + family);
        // Families 50 apart share an id, so titles that differ can meet in one identity: families
        // 0 and 50 both get 1. Adding one keeps the id from being zero.
        if (next(25) == 0) v.anilistId = int64_t(family % 50) + 1;
        // Several families share an original title, which makes aliases that lead to more than one
        // family. With 300 rows there are 43 such titles, and families 0, 43 and 86 all get
        // "Original 0".
        if (next(5) == 0) v.originalTitle = u"Original "_s + QString::number(family % (count / 7 + 1));
        if (next(8) == 0) v.kind = MediaKind::series;
        if (next(3) == 0) v.audioLanguages = {QString::fromUtf16(kLangs[next(4)])};
        if (next(4) == 0) v.group = u"[FR] Films"_s;
        rows.append(rowOf(v));
    }
    return rows;
}

// The families and aliases of a mixed list, as text: pinned, so that a faster build gives what
// the build before it gave.
TEST(VariantIndex, MixedListGivesThePinnedIndex) {
    struct Case {
        int rows;
        const char* sha1;
    };
    const Case cases[] = {
        {300, "b68a9b769101ff4a3f32aa9967fd705f84e91619"},
        {3000, "a6c5d94e71fd4fc3cee9178c3baa6087babce2f5"},
        // Families of more than 16 rows: their repeated ids are found through a table.
        {60000, "14bade29053cbd39eada31af704f358fad8fc581"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const VodVariantIndexData index = VodVariantIndex::buildPacked(mixedRows(c.rows));
        // The text follows the index's own order, so a build that finds the same families but
        // lists them or their ids differently changes the hash. Changing the separators or the
        // "--" line would do so too.
        QString text;
        for (const auto& [family, ids] : index.families)
            text += family + u'=' + ids.join(u',') + u'\n';
        text += u"--\n"_s;
        for (const auto& [key, family] : index.canonical)
            text += key + u'>' + family + u'\n';
        // Makes sure the list still spreads over many families, more than 60 for 300 rows.
        EXPECT_GT(index.families.size(), c.rows / 5);
        EXPECT_EQ(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().toStdString(),
                  c.sha1);
    }
}

TEST(IngestVodPlan, RowsForEveryTitleAndFamiliesForWholeOnes) {
    const QList<MediaItem> items = {
        vod({.id = u"live"_s, .title = u"Live TV"_s, .kind = MediaKind::live}),
        vod({.id = u"film"_s, .title = u"The Matrix"_s, .tmdbId = 603}),
        vod({.id = u"ep"_s, .title = u"Lost S01E01"_s, .seasonNumber = 1}),
        vod({.id = u"show"_s,
             .title = u"Lost"_s,
             .kind = MediaKind::series,
             .tmdbId = 4607,
             .seasonNumber = 2}),
        vod({.id = u"local"_s, .title = u"Home video"_s, .kind = MediaKind::local}),
    };
    // The live channel and the local video come back in their old order, and the film, the episode
    // and the series become rows. The film names no source, so its row takes the fallback given
    // here.
    const auto [others, plan] = splitAndPackVodItems(items, u"fallback"_s);
    EXPECT_EQ(others.size(), 2);
    EXPECT_EQ(others[0].id(), u"live"_s);
    EXPECT_EQ(others[1].id(), u"local"_s);
    // Must hold before rows[0] is read.
    ASSERT_EQ(plan.vodCount(), 3);
    EXPECT_EQ(plan.rows[0].id, u"film"_s);
    EXPECT_EQ(plan.rows[0].sourceId, u"fallback"_s);
    // The episode has a row but no family; the series with a season number has one.
    EXPECT_EQ(plan.families.entries(),
              (Families{{u"tmdb:movie:603"_s, {u"film"_s}}, {u"tmdb:tv:4607"_s, {u"show"_s}}}));

    // Item 2 is the episode. Alone it still gives a row, but neither a family nor a canonical
    // entry.
    const VodIngestPlan episodes = buildVodIngestPlan({items[2]});
    EXPECT_EQ(episodes.vodCount(), 1);
    EXPECT_TRUE(episodes.families.isEmpty() && episodes.canonical.isEmpty());

    EXPECT_EQ(test::runTask(buildVodIngestPlanYielding({})).vodCount(), 0);
}

TEST(IngestVodPlan, YieldingFormGivesTheSamePlan) {
    QList<MediaItem> items;
    for (int i = 0; i < 900; ++i)
        items.append(vod({.id = u"v" + QString::number(i),
                          .title = u"Film Number " + QString::number(i / 2),
                          .sourceId = u"s" + QString::number(i % 2),
                          .year = 2000 + i % 10}));
    // The plan built in one go is the reference. Rows, families and canonical entries are compared
    // apart, so a failure shows which part differs.
    const VodIngestPlan loop = buildVodIngestPlan(items);
    const VodIngestPlan yielding = test::runTask(buildVodIngestPlanYielding(items));
    EXPECT_EQ(yielding.rows, loop.rows);
    EXPECT_EQ(yielding.families, loop.families);
    EXPECT_EQ(yielding.canonical, loop.canonical);
}

TEST(IngestVodPlan, StampEmptyGroupNames) {
    // The third row keeps its default group name, so the test covers a name never set beside one
    // of blanks only.
    QList<VodCatalogRow> rows(3);
    rows[0].groupName = u"   "_s;
    rows[1].groupName = u"Kept"_s;
    // The copy is needed because stamping changes the list in place. A blank name stamps nothing,
    // so the copy must still equal the original, and that has to be checked before the original is
    // stamped below.
    QList<VodCatalogRow> unchanged = rows;
    stampEmptyVodGroupNames(unchanged, u"  "_s);
    EXPECT_EQ(unchanged, rows);
    // The name is trimmed before it is written, and "Kept" is not overwritten.
    stampEmptyVodGroupNames(rows, u" Films "_s);
    EXPECT_EQ(rows[0].groupName, u"Films"_s);
    EXPECT_EQ(rows[1].groupName, u"Kept"_s);
    EXPECT_EQ(rows[2].groupName, u"Films"_s);
}

TEST(IngestVodSearch, FlatFilter) {
    // The flat form alternates id and text, so a filter has to walk it in pairs.
    const QStringList flat = VodSearchIndex::packFlat(
        QList<std::pair<QString, QString>>{{u"a"_s, u"the matrix 1999"_s}, {u"b"_s, u"matrix reloaded"_s}});
    EXPECT_EQ(flat, (QStringList{u"a"_s, u"the matrix 1999"_s, u"b"_s, u"matrix reloaded"_s}));
    struct Case {
        QStringList flat;
        QStringList tokens;
        QStringList ids;
    };
    // The tokens must all occur in one text: "1999" is found only in a and "reloaded" only in b,
    // so together they match nothing.
    const Case cases[] = {
        {flat, {u"matrix"_s}, {u"a"_s, u"b"_s}},
        {flat, {u"matrix"_s, u"1999"_s}, {u"a"_s}},
        {flat, {u"1999"_s, u"reloaded"_s}, {}},
        // No tokens match nothing.
        {flat, {}, {}},
        {{}, {u"matrix"_s}, {}},
        // A last id without its text is ignored.
        {flat + QStringList{u"c"_s}, {u"matrix"_s}, {u"a"_s, u"b"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VodSearchIndex::filterFlatIds(c.flat, c.tokens), c.ids)
            << c.tokens.join(u' ').toStdString();
        // The worker form gets the same cases, the empty list and the unpaired last id among them.
        EXPECT_EQ(test::runTask(vodSearchFilterInIsolate(c.flat, c.tokens)), c.ids);
    }
    EXPECT_FALSE(VodSearchIndex::matchesTokens(u"anything", {}));
    EXPECT_TRUE(VodSearchIndex::packFlat(QHash<QString, QString>()).isEmpty());
}

} // namespace
} // namespace zelv
