// The browse preferences over candidate titles: the watched rule, the genre filters, the sort
// keys of each order with their missing values, the popularity norms and the limit.

#include "ingest/rules/catalog_browse.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;

// Holds the fields a case may set; the rest keep their defaults. Designated initialisers must name
// fields in declaration order, so a new field placed in the middle constrains how cases are
// written. Items that leave out the title all get "Title" and source "s", so among them a title
// sort falls through to the id.
struct Spec {
    QString id;
    QString title = u"Title"_s;
    MediaKind kind = MediaKind::vod;
    QString source = u"s"_s;
    double progress = 0;
    QStringList genres{};
    std::optional<double> rating{};
    std::optional<double> popularity{};
    std::optional<int64_t> year{};
    std::optional<int64_t> tmdbId{};
    std::optional<int64_t> episode{};
};

// Only an explicitly empty title is replaced by the id; a title left out stays "Title".
MediaItem item(const Spec& s) {
    MediaItem::Data d;
    d.id = s.id;
    d.title = s.title.isEmpty() ? s.id : s.title;
    d.kind = s.kind;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = s.source;
    d.progress = s.progress;
    d.genres = s.genres;
    d.rating = s.rating;
    d.popularity = s.popularity;
    d.year = s.year;
    d.tmdbId = s.tmdbId;
    d.episodeNumber = s.episode;
    d.playUrl = u"http://127.0.0.1/"_s + s.id;
    return MediaItem(std::move(d));
}

// Keeps the order of the list, so comparing the result checks both which items were kept and how
// they were sorted.
QStringList ids(const QList<MediaItem>& items) {
    QStringList out;
    for (const MediaItem& i : items)
        out.append(i.id());
    return out;
}

CatalogBrowsePrefs prefs(CatalogBrowseSort sort, bool hideWatched = false, QStringList include = {},
                         QStringList exclude = {}) {
    return CatalogBrowsePrefs({.sort = sort,
                               .hideWatched = hideWatched,
                               .includeGenres = std::move(include),
                               .excludeGenres = std::move(exclude)});
}

TEST(CatalogWatchedIndexTest, WhatCountsAsWatched) {
    // The first list is viewing history, the second tracker entries. Each entry has its own TMDB
    // id, so a candidate that shares an id points to exactly one reason for the answer.
    const CatalogWatchedIndex index(
        {item({.id = u"h-film"_s, .title = u"Heat"_s, .progress = 0.95, .tmdbId = 949}),
         item({.id = u"h-almost"_s, .title = u"Ronin"_s, .progress = 0.89, .tmdbId = 8195}),
         item({.id = u"h-ep"_s, .title = u"Ep"_s, .progress = 1.0, .tmdbId = 77, .episode = 3})},
        {TrackerStatusEntry(u"trakt"_s, TrackerStatusKind::completed, u"Arrival"_s, {.tmdbId = 329865}),
         TrackerStatusEntry(u"trakt"_s, TrackerStatusKind::watching, u"Dune"_s, {.tmdbId = 438631})});
    // The first two rows carry no TMDB id, so only their own progress and episode number can
    // decide. The later rows have no progress and titles unlike those in the index, which leaves
    // the TMDB id as the only link: 949 matches across sources, while 8195 fails because its
    // history stopped at 0.89, and 77 because that entry is an episode.
    struct Case {
        const char* what;
        MediaItem candidate;
        bool watched;
    } cases[] = {
        {"own progress of 0.95", item({.id = u"c1"_s, .progress = 0.95}), true},
        {"an episode at 1.0", item({.id = u"c2"_s, .progress = 1.0, .episode = 2}), false},
        {"another source, same TMDB id",
         item({.id = u"c3"_s, .title = u"Other"_s, .source = u"t"_s, .tmdbId = 949}), true},
        {"history at 0.89 hides nothing", item({.id = u"c4"_s, .title = u"X"_s, .tmdbId = 8195}), false},
        {"the history episode's id", item({.id = u"c5"_s, .title = u"Y"_s, .tmdbId = 77}), false},
        {"tracker completed", item({.id = u"c6"_s, .title = u"Z"_s, .tmdbId = 329865}), true},
        {"tracker watching", item({.id = u"c7"_s, .title = u"W"_s, .tmdbId = 438631}), false},
        {"nothing known", item({.id = u"c8"_s, .title = u"V"_s}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.isWatched(c.candidate), c.watched) << c.what;
}

TEST(CatalogBrowseTest, GenreFiltersAndHideWatched) {
    // With an empty index, only an item's own progress can mark it watched, here "seen" at 0.95.
    const CatalogWatchedIndex none;
    const QList<MediaItem> items{
        item({.id = u"drama"_s, .genres = {u"  drama "_s}}),
        item({.id = u"both"_s, .genres = {u"Drama"_s, u"Horror"_s}}),
        item({.id = u"bare"_s}),
        item({.id = u"extra"_s, .genres = {u"Comedy"_s}}),
        item({.id = u"seen"_s, .progress = 0.95, .genres = {u"Drama"_s}}),
    };
    // Supplies genres that the item itself lacks. "extra" lists only Comedy, so it passes an
    // include of Drama, and fails an exclude of it, solely through this callback.
    const CatalogExtraGenres extra = [](const MediaItem& i) {
        return i.id() == u"extra" ? QStringList{u"Drama"_s} : QStringList{};
    };
    // The expected lists are in id order because these items share title and source. Genres match
    // without regard to case or outer blanks: "  drama  " meets "Drama", and "HORROR" removes
    // "both" although its Drama satisfies the include. An item without genres fails any include
    // filter but passes an exclude filter.
    struct Case {
        const char* what;
        CatalogBrowsePrefs p;
        QStringList kept;
    } cases[] = {
        {"no filter",
         prefs(CatalogBrowseSort::titleAsc),
         {u"bare"_s, u"both"_s, u"drama"_s, u"extra"_s, u"seen"_s}},
        {"include drama, trimmed and from details",
         prefs(CatalogBrowseSort::titleAsc, false, {u"Drama"_s}),
         {u"both"_s, u"drama"_s, u"extra"_s, u"seen"_s}},
        {"include and exclude",
         prefs(CatalogBrowseSort::titleAsc, false, {u"drama"_s}, {u"HORROR"_s}),
         {u"drama"_s, u"extra"_s, u"seen"_s}},
        {"exclude only keeps the bare one",
         prefs(CatalogBrowseSort::titleAsc, false, {}, {u"drama"_s}),
         {u"bare"_s}},
        {"hide watched",
         prefs(CatalogBrowseSort::titleAsc, true),
         {u"bare"_s, u"both"_s, u"drama"_s, u"extra"_s}},
    };
    // The limit of -1 keeps the whole list, so a missing id can only come from the filters.
    for (const Case& c : cases)
        EXPECT_EQ(ids(applyCatalogBrowse(items, c.p, extra, -1, {}, none)), c.kept) << c.what;
}

TEST(CatalogBrowseTest, LimitsCutTheKeptList) {
    const QList<MediaItem> items{item({.id = u"a"_s}), item({.id = u"b"_s}), item({.id = u"c"_s})};
    const CatalogBrowsePrefs p = prefs(CatalogBrowseSort::titleAsc);
    // Zero is a real limit and gives an empty list; only the negative value means no limit. A
    // limit of 10 on three items simply returns the three.
    for (const auto& [limit, size] :
         std::initializer_list<std::pair<int, int>>{{0, 0}, {2, 2}, {-1, 3}, {10, 3}})
        EXPECT_EQ(applyCatalogBrowse(items, p, {}, limit, {}, {}).size(), size) << limit;
    EXPECT_TRUE(applyCatalogBrowse({}, p, {}, 5, {}, {}).isEmpty());
}

TEST(CatalogBrowseTest, PopularityNormsPerSource) {
    // Source "s" has the usable values 10, 10 and 5, which give 1.0, 1.0 and 0.0. Had -1 been
    // counted, 5 would no longer be the lowest value. Source "t" has a single value, with no
    // spread to scale by, and gets 1.0.
    const CatalogPopularityNorms norms = catalogPopularityNorms(
        {item({.id = u"a"_s, .popularity = 10}), item({.id = u"b"_s, .popularity = 10}),
         item({.id = u"c"_s, .popularity = 5}), item({.id = u"solo"_s, .source = u"t"_s, .popularity = 3}),
         item({.id = u"neg"_s, .popularity = -1}),
         item({.id = u"inf"_s, .popularity = std::numeric_limits<double>::infinity()}),
         item({.id = u"none"_s})});
    const auto norm = [&](const QString& id, const QString& source = u"s"_s) {
        // Keys join source id and item id with the control character U+001F. The fallback of -9
        // lies outside the range 0 to 1, so an absent key cannot pass for a real norm.
        return norms.value(source + QChar(0x1F) + id, -9);
    };
    EXPECT_EQ(norm(u"a"_s), 1.0);
    EXPECT_EQ(norm(u"b"_s), 1.0);
    EXPECT_EQ(norm(u"c"_s), 0.0);
    EXPECT_EQ(norm(u"solo"_s, u"t"_s), 1.0);
    // Four entries are a, b, c and solo: negative, infinite and missing popularity get no entry at
    // all, rather than a norm of 0.
    EXPECT_EQ(norms.size(), 4);
}

TEST(CatalogBrowseTest, SortOrdersAndTheirMissingValues) {
    // The rank map comes last and has a default, so only the popular case needs to give one.
    // Inputs are listed out of their expected order, so returning them unsorted would fail. In the
    // rating case "none" has the first title alphabetically yet ends last, which shows that a
    // missing rating is not treated as 0. In the popular case "ranked0" leads with popularity 0,
    // "ranked1" follows with none, and a rating of 9 does not lift "neg".
    struct Case {
        const char* what;
        CatalogBrowseSort sort;
        QList<MediaItem> items;
        QStringList order;
        CatalogPopularRank rank{};
    } cases[] = {
        {"rating: missing after 0, ties by title",
         CatalogBrowseSort::ratingDesc,
         {item({.id = u"none"_s, .title = u"A"_s}), item({.id = u"zero"_s, .title = u"B"_s, .rating = 0}),
          item({.id = u"seven-b"_s, .title = u"D"_s, .rating = 7}),
          item({.id = u"seven-a"_s, .title = u"C"_s, .rating = 7})},
         {u"seven-a"_s, u"seven-b"_s, u"zero"_s, u"none"_s}},
        {"year: missing last",
         CatalogBrowseSort::yearDesc,
         {item({.id = u"none"_s, .title = u"A"_s}), item({.id = u"old"_s, .title = u"B"_s, .year = 1990}),
          item({.id = u"new"_s, .title = u"C"_s, .year = 2020})},
         {u"new"_s, u"old"_s, u"none"_s}},
        {"title: then source id, then id",
         CatalogBrowseSort::titleAsc,
         {item({.id = u"2"_s, .title = u"same"_s, .source = u"b"_s}),
          item({.id = u"9"_s, .title = u"Same"_s, .source = u"a"_s}),
          item({.id = u"1"_s, .title = u"same"_s, .source = u"b"_s})},
         {u"9"_s, u"1"_s, u"2"_s}},
        {"popular: any ranked title first, whatever the norms; no norm last",
         CatalogBrowseSort::popular,
         {item({.id = u"top"_s, .popularity = 100}), item({.id = u"low"_s, .popularity = 1}),
          item({.id = u"ranked1"_s, .tmdbId = 11}), item({.id = u"ranked0"_s, .popularity = 0, .tmdbId = 10}),
          item({.id = u"neg"_s, .rating = 9, .popularity = -5})},
         {u"ranked0"_s, u"ranked1"_s, u"top"_s, u"low"_s, u"neg"_s},
         {{10, 0}, {11, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(applyCatalogBrowse(c.items, prefs(c.sort), {}, -1, c.rank, {})), c.order) << c.what;
}

TEST(CatalogBrowseTest, RanksTakeTrendingFirstAndSkipRepeats) {
    // The second argument is ranked before the first. There, t0 has no id, t1 gives 7 rank 0, t2
    // repeats 7 and t3 has id 0, so three of the four are skipped. From the first argument 5 gets
    // rank 1, and 7 keeps its earlier rank. Skipped items use up no rank, otherwise 5 would land
    // further down.
    const CatalogPopularRank ranks =
        catalogPopularRankByTmdbId({item({.id = u"p1"_s, .tmdbId = 5}), item({.id = u"p2"_s, .tmdbId = 7})},
                                   {item({.id = u"t0"_s}), item({.id = u"t1"_s, .tmdbId = 7}),
                                    item({.id = u"t2"_s, .tmdbId = 7}), item({.id = u"t3"_s, .tmdbId = 0})});
    EXPECT_EQ(ranks, (CatalogPopularRank{{7, 0}, {5, 1}}));
}

} // namespace
} // namespace zelv
