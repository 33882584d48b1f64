/*
 * Checks how live categories are ordered, merged with playlist groups, chosen for warming, paged
 * and stamped. Most tests run a table of small cases and compare category ids, so an expectation
 * gives both the members and the order of a result. Names are compared only where two categories
 * share an id. The paging test drives a coroutine with scripted answers, and its callbacks and the
 * test body share one counter object. The stamp test changes its inputs around a fixed base and
 * requires the stamps to differ.
 */
#include "ingest/rules/live_category_order.h"

#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The defaults give a live category without a source, so a case states a kind or a source only
// where the rule under test depends on it.
IptvCategory category(const QString& id, const QString& name, IptvCategoryKind kind = IptvCategoryKind::live,
                      std::optional<QString> sourceId = std::nullopt) {
    return IptvCategory({.id = id, .name = name, .kind = kind, .sourceId = std::move(sourceId)});
}

QStringList idsOf(const QList<IptvCategory>& list) {
    QStringList out;
    for (const IptvCategory& c : list)
        out.append(c.id());
    return out;
}

// Needed beside the id list because two categories may carry the same id, and only the name then
// tells which one was kept.
QStringList namesOf(const QList<IptvCategory>& list) {
    QStringList out;
    for (const IptvCategory& c : list)
        out.append(c.name());
    return out;
}

// A locale whose only token, "xx", none of the names below contains: plain case-insensitive order.
const IptvLocale kNeutral{.language = u"xx"_s};
// The token "FR" has to occur in a category name for this locale to matter: it lifts "FR | Cinéma"
// above "Action", which plain order would put first.
const IptvLocale kFrance{.language = u"fr"_s, .country = u"FR"_s};

// A key may be an id or a name, and the pinned part follows the order of the keys, not of the
// list. With keys "Movies" and "1" the first pins id 3 by name and the second pins id 1, then
// arte, Kids and News follow as 4, 5, 2. "arte" before "Kids" shows that case is ignored, since by
// code unit every capital would come first.
TEST(LiveCategoryOrderTest, FavoritesFirst) {
    const QList<IptvCategory> categories = {
        category(u"1"_s, u"sports"_s), category(u"2"_s, u"News"_s), category(u"3"_s, u"Movies"_s),
        category(u"4"_s, u"arte"_s),   category(u"5"_s, u"Kids"_s),
    };
    struct Case {
        QList<IptvCategory> categories;
        QStringList keys;
        IptvLocale locale;
        QStringList expectedIds;
    };
    const Case cases[] = {
        {{}, {u"1"_s}, kNeutral, {}},
        // No favourites: sorted, not stored order.
        {categories, {}, kNeutral, {u"4"_s, u"5"_s, u"3"_s, u"2"_s, u"1"_s}},
        // Keys by id and by name, in key order; the rest sorted.
        {categories, {u"Movies"_s, u"1"_s}, kNeutral, {u"3"_s, u"1"_s, u"4"_s, u"5"_s, u"2"_s}},
        // A key that finds nothing adds nothing; two keys for one category pin it once.
        {categories, {u"nope"_s, u"2"_s, u"News"_s}, kNeutral, {u"2"_s, u"4"_s, u"5"_s, u"3"_s, u"1"_s}},
        // A later category with the same id replaces the earlier one; both leave the rest.
        {{category(u"1"_s, u"First"_s), category(u"1"_s, u"Second"_s), category(u"2"_s, u"Other"_s)},
         {u"1"_s},
         kNeutral,
         {u"1"_s, u"2"_s}},
        // The locale's groups lead the rest.
        {{category(u"a"_s, u"Action"_s), category(u"f"_s, u"FR | Cin\u00e9ma"_s),
          category(u"u"_s, u"UK | Sports"_s)},
         {u"u"_s},
         kFrance,
         {u"u"_s, u"f"_s, u"a"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(iptvCategoriesWithFavoritesFirst(c.categories, c.keys, c.locale)), c.expectedIds)
            << c.keys.join(u',').toStdString();

    // The table compares ids only, so it cannot tell which of two categories with id 1 was pinned.
    // The name settles it: "Second" replaced "First", and the single entry shows that the replaced
    // one does not come back among the rest.
    const QList<IptvCategory> pinnedByName = iptvCategoriesWithFavoritesFirst(
        {category(u"1"_s, u"First"_s), category(u"1"_s, u"Second"_s)}, {u"1"_s}, kNeutral);
    EXPECT_EQ(namesOf(pinnedByName), QStringList({u"Second"_s}));
}

TEST(LiveCategoryOrderTest, IsFavorite) {
    const IptvCategory c = category(u"12"_s, u"News"_s);
    struct Case {
        QSet<QString> keys;
        bool expected;
    };
    // A match takes the whole id or the whole name with its case. "news" does not match "News",
    // and "1" does not match "12", so neither a case-insensitive nor a prefix lookup would pass.
    const Case cases[] = {{{u"12"_s}, true}, {{u"News"_s}, true}, {{u"news"_s, u"1"_s}, false}, {{}, false}};
    for (const Case& k : cases)
        EXPECT_EQ(iptvCategoryIsFavorite(c, k.keys), k.expected);
}

// Two names occur twice here, which separates the two rules for duplicates. For the groups News
// and Sport, News takes n2 (the last of its name), Sport has no category and gets a made one whose
// id is the group name, and Music, which no group lists, takes m (the first of its name). Without
// groups the list comes back as it is, duplicates included.
TEST(LiveCategoryOrderTest, BrowseCategories) {
    const QList<IptvCategory> categories = {category(u"n1"_s, u"News"_s, IptvCategoryKind::live, u"s1"_s),
                                            category(u"m"_s, u"Music"_s), category(u"n2"_s, u"News"_s),
                                            category(u"m2"_s, u"Music"_s)};
    struct Case {
        QStringList groups;
        QList<IptvCategory> categories;
        QStringList expectedIds;
    };
    const Case cases[] = {
        {{}, categories, {u"n1"_s, u"m"_s, u"n2"_s, u"m2"_s}},
        // Group order; the last category of a name; then the names not yet listed (first each).
        {{u"News"_s, u"Sport"_s}, categories, {u"n2"_s, u"Sport"_s, u"m"_s}},
        {{u"Sport"_s}, {}, {u"Sport"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(liveBrowseCategories(c.groups, c.categories)), c.expectedIds);

    // A group without a category still has to be browsable, so one is made from the name alone. It
    // must be live and claim no source, parent or adult flag, since a group name tells nothing
    // about those.
    const IptvCategory made = liveBrowseCategories({u"Sport"_s}, {}).first();
    EXPECT_EQ(made.name(), u"Sport"_s);
    EXPECT_EQ(made.kind(), IptvCategoryKind::live);
    EXPECT_FALSE(made.sourceId());
    EXPECT_FALSE(made.parentId());
    EXPECT_FALSE(made.isAdult());
}

// The result stops at three ids: without preferences a, b, d fill it and e and f are left out.
// Preferred groups use up the same three places, so Music, Sport, Kids and News give f, b, d and
// News no longer fits. After the preferred ones the list is walked from its start, which is why a
// preferred News gives e first and then a, an earlier category of the same name.
TEST(LiveCategoryOrderTest, CategoriesToWarm) {
    const QList<IptvCategory> categories = {
        category(u"a"_s, u"News"_s, IptvCategoryKind::live, u"s1"_s),
        category(u"b"_s, u"Sport"_s, IptvCategoryKind::live, u"s2"_s),
        category(u"c"_s, u"Films"_s, IptvCategoryKind::vod, u"s1"_s),
        category(u"d"_s, u"Kids"_s, IptvCategoryKind::live, u"s1"_s),
        category(u"e"_s, u"News"_s, IptvCategoryKind::live, u"s1"_s),
        category(u"f"_s, u"Music"_s, IptvCategoryKind::live),
    };
    struct Case {
        QStringList preferred;
        // No value and a list holding only empty ids both mean that every source passes. Once a
        // real id is present the filter is strict: with "s2" only b remains, and f, which has no
        // source, drops out too.
        std::optional<QStringList> sources;
        QStringList expectedIds;
    };
    const Case cases[] = {
        {{}, std::nullopt, {u"a"_s, u"b"_s, u"d"_s}},
        // Only empty ids: no filter.
        {{}, QStringList{u""_s}, {u"a"_s, u"b"_s, u"d"_s}},
        {{}, QStringList{u"s2"_s, u""_s}, {u"b"_s}},
        // Preferred groups first (the last category of the name), then list order, each once.
        {{u"News"_s}, std::nullopt, {u"e"_s, u"a"_s, u"b"_s}},
        {{u"Kids"_s, u"News"_s}, QStringList{u"s1"_s}, {u"d"_s, u"e"_s, u"a"_s}},
        // Another kind never qualifies.
        {{u"Films"_s}, QStringList{u"s1"_s}, {u"a"_s, u"d"_s, u"e"_s}},
        {{u"Music"_s, u"Sport"_s, u"Kids"_s, u"News"_s}, std::nullopt, {u"f"_s, u"b"_s, u"d"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(liveCategoriesToWarm(categories, c.preferred, c.sources)), c.expectedIds)
            << c.preferred.join(u',').toStdString();
}

// Held through a shared pointer, so the callbacks and the test body see the same counters after
// the coroutines have finished.
struct PageState {
    QList<QList<MediaItem>> answers; // one per page call, the last repeated
    int pageCalls = 0;
    int ensureCalls = 0;
};

// The pointer is taken by value so that the coroutine frame owns a share of the state; a reference
// could dangle once the call is suspended. The answers must not be empty, because the index would
// then be -1. With two answers the calls read index 0, 1, 1 and so on.
QCoro::Task<QList<MediaItem>> answerPage(std::shared_ptr<PageState> state) {
    const int i = std::min<int>(state->pageCalls, int(state->answers.size()) - 1);
    ++state->pageCalls;
    co_return state->answers.at(i);
}

QCoro::Task<> answerEnsure(std::shared_ptr<PageState> state) {
    ++state->ensureCalls;
    co_return;
}

MediaItem channel(const QString& id) {
    return MediaItem({.id = id, .title = id, .kind = MediaKind::live, .origin = MediaOrigin::iptvXtream});
}

// The page is asked first, and the ensure step runs only when that page is empty, followed by one
// more page call. The last case pins the end of it: a second empty page is accepted as the result,
// so an empty category cannot loop.
TEST(LiveCategoryOrderTest, PageWithEnsure) {
    struct Case {
        QList<QList<MediaItem>> answers;
        int expectedPages;
        int expectedEnsures;
        qsizetype expectedCount;
    };
    const Case cases[] = {
        {{{channel(u"a"_s)}}, 1, 0, 1},
        {{{}, {channel(u"a"_s), channel(u"b"_s)}}, 2, 1, 2},
        {{{}, {}}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        auto state = std::make_shared<PageState>();
        state->answers = c.answers;
        // The lambdas are plain functions that return a task, not coroutines themselves. A lambda
        // coroutine would reach its captures through the closure object, which may be gone when it
        // resumes.
        const QList<MediaItem> got = test::runTask(pageLiveCategoryWithEnsure(
            [state] { return answerEnsure(state); }, [state] { return answerPage(state); }));
        EXPECT_EQ(got.size(), c.expectedCount);
        EXPECT_EQ(state->pageCalls, c.expectedPages);
        EXPECT_EQ(state->ensureCalls, c.expectedEnsures);
    }
}

// An empty second list means no narrowing and gives all categories; otherwise only the ids it
// names come back.
TEST(LiveCategoryOrderTest, TvCategoriesForBrowse) {
    const QList<IptvCategory> all = {category(u"1"_s, u"A"_s), category(u"2"_s, u"B"_s)};
    EXPECT_EQ(idsOf(tvLiveCategoriesForBrowse(all, {})), QStringList({u"1"_s, u"2"_s}));
    EXPECT_EQ(idsOf(tvLiveCategoriesForBrowse(all, {category(u"2"_s, u"B"_s)})), QStringList({u"2"_s}));
}

// The default values form the base, and each variant departs from it. Order counts as well as
// content: swapping the two favourites must give another stamp.
TEST(LiveCategoryOrderTest, FreezeStampFollowsEveryInput) {
    struct Inputs {
        QString search = u"bbc"_s;
        QStringList favorites = {u"1"_s, u"2"_s};
        int64_t listStamp = 7;
        QStringList categories = {u"1"_s, u"2"_s, u"3"_s};
        int64_t scoped = 2;
        bool loading = false;
        int64_t tab = 0;
        int64_t stamp() const {
            return tvLiveScaffoldFreezeStamp(search, favorites, listStamp, categories, scoped, loading, tab);
        }
    };
    const Inputs base;
    // Two separately built objects with equal values must agree, so the stamp may depend on values
    // only, not on addresses or on a seed that differs per object.
    EXPECT_EQ(base.stamp(), Inputs().stamp());
    // The size has to cover the highest index used below; a further variant needs a larger count
    // here, as indexing past the end is undefined.
    std::vector<Inputs> variants(11, base);
    variants[0].search = u"bbd"_s;
    variants[1].favorites = {u"2"_s, u"1"_s};
    variants[2].listStamp = 8;
    variants[3].categories = {u"1"_s, u"2"_s};
    variants[4].scoped = 3;
    variants[5].loading = true;
    variants[6].tab = 1;
    // Neighbouring texts cannot trade characters, nor the two lists their ids.
    variants[7].categories = {u"12"_s, u"3"_s};
    // Favourites and categories written one after the other read 1, 2, 1, 2, 3 both here and in
    // the base, so only a stamp that marks where the first list ends tells them apart.
    variants[8].favorites = {};
    variants[8].categories = {u"1"_s, u"2"_s, u"1"_s, u"2"_s, u"3"_s};
    // The base with its two lists exchanged: a stamp that combines both in a way that ignores
    // which is which would collide.
    variants[9].favorites = {u"1"_s, u"2"_s, u"3"_s};
    variants[9].categories = {u"1"_s, u"2"_s};
    variants[10].search = u""_s;
    // Collecting the stamps compares each variant with the base and also with the variants before
    // it.
    QSet<int64_t> seen = {base.stamp()};
    for (const Inputs& v : variants) {
        EXPECT_FALSE(seen.contains(v.stamp()));
        seen.insert(v.stamp());
    }
}

} // namespace
