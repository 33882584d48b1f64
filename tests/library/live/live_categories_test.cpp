// The live categories and groups through the source filter and the parental lock: the filter's
// edge cases, the group names and counts in memory and from a real live database (with their
// cache), the category list, the source filter of item lists and the category comparison.

#include "library/core/library_test_env.h"
#include "library/live/live_channel_fixtures.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

// The order of the counts is kept, so comparing the names checks the sorting too.
QStringList namesOf(const QList<LiveGroupCount>& counts) {
    QStringList names;
    for (const LiveGroupCount& g : counts)
        names.append(g.name);
    return names;
}

int64_t totalOf(const QList<LiveGroupCount>& counts) {
    int64_t n = 0;
    for (const LiveGroupCount& g : counts)
        n += g.count;
    return n;
}

IptvCategory liveCategory(const QString& id, const QString& name, const QString& sourceId = u"a"_s,
                          bool adult = false) {
    // The kind is not set here. The tests count on its default being live, as they expect these
    // categories among the live ones and the vod one left out.
    return IptvCategory({.id = id, .name = name, .sourceId = sourceId, .isAdult = adult});
}

class LiveCategoriesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        IptvSource::Fields off;
        off.enabled = false;
        // Without a lock "a", "b" and "h" are visible and only "off" is not. "h" disappears only
        // in the tests that call attachLock.
        lib->sources().setSources({sourceOf(u"a"_s, T::m3u), sourceOf(u"b"_s, T::m3u),
                                   sourceOf(u"h"_s, T::m3u), sourceOf(u"off"_s, T::m3u, u"Off"_s, off)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    LiveCategories& categories() { return lib->live().categories(); }

    // Locked, with source "h" hidden.
    std::shared_ptr<StoredParentalLockProvider> attachLock() {
        // The lock is set up before the library sees it. The library and the test share the same
        // object, so what a test toggles on the returned pointer takes effect in the library.
        std::shared_ptr<StoredParentalLockProvider> lock = lockedParentalLock(u"p1"_s);
        runTask(lock->setHiddenSourceIds({u"h"_s}));
        lib->sources().parentalLock = lock;
        return lock;
    }

    // 50 channels: 20 News and 10 sport of "a", 10 Kids and 8 Music of "b", 2 adult Late of "a".
    QList<MediaItem> fiftyChannels() const {
        QList<MediaItem> out;
        const auto add = [&](int n, const QString& group, const QString& source, bool adult = false) {
            // The id is made of group, source and number, as in "News-a0", so no two of the fifty
            // channels share one.
            for (int i = 0; i < n; ++i)
                out.append(liveChannel({group + u'-' + source + QString::number(i), group, source, adult}));
        };
        add(20, u"News"_s, u"a"_s);
        // This group is in lower case while the others start with a capital, so that the sorting
        // of names is tested across letter case.
        add(10, u"sport"_s, u"a"_s);
        add(10, u"Kids"_s, u"b"_s);
        add(8, u"Music"_s, u"b"_s);
        add(2, u"Late"_s, u"a"_s, true);
        return out;
    }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(LiveCategoriesTest, SourceFilter) {
    attachLock();
    const QStringList allowed{u"a"_s, u"b"_s}; // "h" hidden, "off" disabled
    struct Case {
        const char* what;
        std::optional<QString> sourceId;
        std::optional<QSet<QString>> sourceIds;
        LiveSourceFilter want;
    };
    // Ids are trimmed, so " b " selects "b", and a selection of blanks counts as no selection.
    // Hidden and disabled sources are then taken out of a set: one id left becomes sourceId, two
    // left narrow the allowed list, and none left gives none. An unknown id must not fall back to
    // all sources as a blank does.
    const Case cases[] = {
        {"no selection", std::nullopt, std::nullopt, {.allowedSourceIds = allowed}},
        {"blanks only", std::nullopt, QSet<QString>{u" "_s, QString()}, {.allowedSourceIds = allowed}},
        {"blank single id", u"  "_s, std::nullopt, {.allowedSourceIds = allowed}},
        {"one source id", u" b "_s, std::nullopt, {.sourceId = u"b"_s, .allowedSourceIds = allowed}},
        {"a set of one",
         std::nullopt,
         QSet<QString>{u"a"_s},
         {.sourceId = u"a"_s, .allowedSourceIds = allowed}},
        {"the set wins over the id",
         u"b"_s,
         QSet<QString>{u"a"_s},
         {.sourceId = u"a"_s, .allowedSourceIds = allowed}},
        {"one hidden by the lock", std::nullopt, QSet<QString>{u"h"_s}, {.none = true}},
        {"two, one disabled",
         std::nullopt,
         QSet<QString>{u"a"_s, u"off"_s},
         {.sourceId = u"a"_s, .allowedSourceIds = allowed}},
        {"two, one hidden",
         std::nullopt,
         QSet<QString>{u" b"_s, u"h"_s},
         {.sourceId = u"b"_s, .allowedSourceIds = allowed}},
        {"two visible", std::nullopt, QSet<QString>{u"b"_s, u"a"_s}, {.allowedSourceIds = {u"a"_s, u"b"_s}}},
        {"all disabled", std::nullopt, QSet<QString>{u"off"_s}, {.none = true}},
        {"not a source", std::nullopt, QSet<QString>{u"gone"_s, u"gone2"_s}, {.none = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(categories().resolveLiveSourceFilter(c.sourceId, c.sourceIds), c.want);
    }

    // No enabled source left: the filter says none, and every list is empty.
    IptvSource::Fields off;
    off.enabled = false;
    // The list is replaced by a single disabled source. The lock from above is still attached.
    lib->sources().setSources({sourceOf(u"a"_s, T::m3u, u"A"_s, off)});
    // The catalogue does hold a News channel, so the empty answers below come from the filter and
    // not from a lack of channels.
    lib->setCatalog({liveChannel({u"c1"_s, u"News"_s})});
    EXPECT_EQ(categories().resolveLiveSourceFilter(std::nullopt, std::nullopt),
              LiveSourceFilter{.none = true});
    EXPECT_TRUE(runTask(categories().liveGroupCounts()).isEmpty());
    EXPECT_TRUE(runTask(categories().liveGroupNames()).isEmpty());

    // A lock that has not loaded allows nothing.
    lib->sources().setSources({sourceOf(u"a"_s, T::m3u)});
    // Source "a" is enabled again, so only the lock, which was created without being loaded, can
    // empty the allowed list.
    lib->sources().parentalLock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, Clock::system());
    EXPECT_TRUE(categories().liveAllowedSourceIds().isEmpty());
    EXPECT_TRUE(categories().resolveLiveSourceFilter(std::nullopt, std::nullopt).none);
}

// In memory: 48 of 50 after the lock hides a category by name in another letter case, and
// the adult ones go while adult hiding is on.
TEST_F(LiveCategoriesTest, InMemoryCountsThroughTheLock) {
    lib->setCatalog(fiftyChannels());
    // No lock is attached yet, so the adult group counts as well: 20, 10, 10, 8 and 2 make 50.
    const QList<LiveGroupCount> open = runTask(categories().liveGroupCounts());
    EXPECT_EQ(namesOf(open), (QStringList{u"Kids"_s, u"Late"_s, u"Music"_s, u"News"_s, u"sport"_s}));
    EXPECT_EQ(totalOf(open), 50);
    EXPECT_EQ(runTask(categories().liveGroupNames()), namesOf(open));
    // A set of sources narrows the groups too: only Kids and Music have channels of "b".
    EXPECT_EQ(namesOf(runTask(categories().liveGroupCounts(QSet<QString>{u"b"_s}))),
              (QStringList{u"Kids"_s, u"Music"_s}));

    std::shared_ptr<StoredParentalLockProvider> lock = attachLock();
    // The two Late channels are adult as well. Adult hiding is switched off first, so the drop
    // from 50 to 48 comes from the hidden name alone.
    runTask(lock->setHideSourceAdult(false));
    // The id "9" belongs to no category of this test; the match is by name, and "LATE" takes out
    // "Late".
    runTask(lock->toggleHiddenLiveCategory(liveCategory(u"9"_s, u"LATE"_s)));
    const QList<LiveGroupCount> locked = runTask(categories().liveGroupCounts());
    EXPECT_EQ(totalOf(locked), 48);
    EXPECT_FALSE(namesOf(locked).contains(u"Late"_s));

    // Adult hiding takes them too, whatever their group.
    runTask(lock->toggleHiddenLiveCategory(liveCategory(u"9"_s, u"LATE"_s)));
    // The second toggle above showed the category again, so this time the two channels are missing
    // only because of their adult flag.
    runTask(lock->setHideSourceAdult(true));
    EXPECT_EQ(totalOf(runTask(categories().liveGroupCounts())), 48);
    // Unlocking lifts the hiding without changing the lock's settings, and the count is back at
    // 50.
    EXPECT_TRUE(runTask(lock->unlock(u"1234"_s)));
    EXPECT_EQ(totalOf(runTask(categories().liveGroupCounts())), 50);
}

// From the database: the answers are cached on the filter, the sources, the lock and the
// database's revision; the lock's hidden groups and adult rows stay out.
TEST_F(LiveCategoriesTest, DatabaseCountsAreCached) {
    LiveTheme& live = lib->live();
    QList<MediaItem> a, b;
    for (const MediaItem& c : fiftyChannels())
        (c.sourceId() == u"a"_s ? a : b).append(c);
    // A call replaces the rows of one source, which is why the channels were split by source
    // first.
    runTask(live.replaceLiveSourceInDb(a, u"a"_s));
    runTask(live.replaceLiveSourceInDb(b, u"b"_s));
    ASSERT_TRUE(live.hasLiveDb());
    // No catalogue was set in this test, so the 50 channels are counted from the database.
    EXPECT_EQ(totalOf(runTask(categories().liveGroupCounts())), 50);
    EXPECT_EQ(runTask(categories().liveGroupNames()),
              (QStringList{u"Kids"_s, u"Late"_s, u"Music"_s, u"News"_s, u"sport"_s}));

    // Rows written behind the theme's back are not seen until the revision moves.
    runTask(lib->liveDb().replaceSourceLive({liveChannel({u"z"_s, u"Zoo"_s, u"b"_s})}, {}, {}, u"b"_s));
    EXPECT_EQ(totalOf(runTask(categories().liveGroupCounts())), 50);
    EXPECT_FALSE(runTask(categories().liveGroupNames()).contains(u"Zoo"_s));
    live.bumpLiveDbRevision();
    // The order ignores letter case: "sport" stands before "Zoo", where a plain comparison of
    // characters would put the capital first.
    EXPECT_EQ(namesOf(runTask(categories().liveGroupCounts())),
              (QStringList{u"Late"_s, u"News"_s, u"sport"_s, u"Zoo"_s}));
    EXPECT_EQ(runTask(categories().liveGroupNames()),
              (QStringList{u"Late"_s, u"News"_s, u"sport"_s, u"Zoo"_s}));

    // The lock's stamp is part of the key: hiding a group by name takes it out at once.
    std::shared_ptr<StoredParentalLockProvider> lock = attachLock();
    // "SPORT" hides the group "sport". Late is missing from the next answers as well, because its
    // channels are adult and the lock hides those without being told to here.
    runTask(lock->toggleHiddenLiveCategory(liveCategory(u"4"_s, u"SPORT"_s)));
    EXPECT_EQ(namesOf(runTask(categories().liveGroupCounts())), (QStringList{u"News"_s, u"Zoo"_s}));
    EXPECT_EQ(runTask(categories().liveGroupNames()), (QStringList{u"News"_s, u"Zoo"_s}));
    // The name is given as the category was spelled when it was hidden, not as the rows have it.
    // Whoever compares it with group names has to ignore letter case.
    EXPECT_EQ(categories().parentalExcludedGroupNames(), QStringList{u"SPORT"_s});
    EXPECT_TRUE(categories().parentalExcludeAdult());
    // The choice of sources and the lock apply together: of "b" only Zoo is left.
    EXPECT_EQ(namesOf(runTask(categories().liveGroupCounts(QSet<QString>{u"b"_s}))), QStringList{u"Zoo"_s});
    EXPECT_TRUE(runTask(lock->unlock(u"1234"_s)));
    // An open lock gives no list at all rather than an empty one, so callers have to handle the
    // missing value.
    EXPECT_EQ(categories().parentalExcludedGroupNames(), std::nullopt);
    EXPECT_FALSE(categories().parentalExcludeAdult());
    // The revision has not moved since the locked answers were cached. The full list returns
    // because the state of the lock is part of the key.
    EXPECT_EQ(namesOf(runTask(categories().liveGroupCounts())),
              (QStringList{u"Late"_s, u"News"_s, u"sport"_s, u"Zoo"_s}));
}

TEST_F(LiveCategoriesTest, CategoriesThroughTheLock) {
    lib->live().categories().setList(
        {liveCategory(u"1"_s, u"News"_s),
         IptvCategory({.id = u"2"_s, .name = u"Films"_s, .kind = IptvCategoryKind::vod, .sourceId = u"a"_s}),
         liveCategory(u"3"_s, u"Sport"_s), liveCategory(u"4"_s, u"Other"_s, u"h"_s),
         liveCategory(u"5"_s, u"Late"_s, u"a"_s, true)});
    const auto ids = [](const QList<IptvCategory>& list) {
        QStringList out;
        for (const IptvCategory& c : list)
            out.append(c.id());
        return out;
    };
    // Without a lock only the vod category is left out. Source "h" and the adult category still
    // show.
    EXPECT_EQ(ids(categories().liveCategories()), (QStringList{u"1"_s, u"3"_s, u"4"_s, u"5"_s}));
    std::shared_ptr<StoredParentalLockProvider> lock = attachLock();
    // The category is hidden under an outdated name, so it is recognised by its id "3" and not by
    // its name.
    runTask(lock->toggleHiddenLiveCategory(liveCategory(u"3"_s, u"Old sport name"_s)));
    // Three rules leave one category: "3" is hidden itself, "4" belongs to the hidden source and
    // "5" is adult. This read has to come before the check of the names below, which depends on
    // it.
    EXPECT_EQ(ids(categories().liveCategories()), QStringList{u"1"_s});
    // Reading them refreshes the name the lock keeps for a hidden category.
    EXPECT_EQ(lock->hiddenLiveGroupNames(), QStringList{u"Sport"_s});
}

TEST_F(LiveCategoriesTest, FilterBySource) {
    // The items cover three situations: a source of their own, the source "__local__" on the link,
    // and no source at all on one channel, the file and the magnet.
    const QList<MediaItem> items{liveChannel({u"ch-a"_s}),
                                 liveChannel({u"ch-b"_s, {}, u"b"_s}),
                                 liveChannel({u"ch-none"_s, {}, std::nullopt}),
                                 itemOf(u"file"_s, MediaOrigin::localFile, std::nullopt),
                                 itemOf(u"link"_s, MediaOrigin::url, u"__local__"_s),
                                 itemOf(u"magnet"_s, MediaOrigin::torrent, std::nullopt)};
    struct Case {
        std::optional<QSet<QString>> set;
        QStringList ids;
    };
    const QStringList all{u"ch-a"_s, u"ch-b"_s, u"ch-none"_s, u"file"_s, u"link"_s, u"magnet"_s};
    // No set and an empty set both mean no filter. With "__local__" alone, the file and the magnet
    // come along although they have no source, but the channel without a source does not. Beside
    // another id, "__local__" matches only the item that carries it, so just the link joins
    // "ch-a".
    const Case cases[] = {
        {std::nullopt, all},
        {QSet<QString>{}, all},
        {QSet<QString>{u"__local__"_s}, {u"file"_s, u"link"_s, u"magnet"_s}},
        {QSet<QString>{u"b"_s}, {u"ch-b"_s}},
        {QSet<QString>{u"a"_s, u"__local__"_s}, {u"ch-a"_s, u"link"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(categories().filterBySource(items, c.set)), c.ids);
}

TEST_F(LiveCategoriesTest, CategoriesEquivalent) {
    // In the first row below the categories are built anew, so the comparison has to go by value
    // and not by identity.
    const QList<IptvCategory> base{liveCategory(u"1"_s, u"News"_s), liveCategory(u"2"_s, u"Sport"_s)};
    struct Case {
        const char* what;
        QList<IptvCategory> other;
        bool equivalent;
    };
    // The negative rows each change one thing against the base: name, source, adult flag, order,
    // length or kind. Order counts, so the same two categories swapped are not equivalent.
    const Case cases[] = {
        {"equal, other objects", {liveCategory(u"1"_s, u"News"_s), liveCategory(u"2"_s, u"Sport"_s)}, true},
        {"renamed", {liveCategory(u"1"_s, u"News"_s), liveCategory(u"2"_s, u"Sports"_s)}, false},
        {"other source", {liveCategory(u"1"_s, u"News"_s), liveCategory(u"2"_s, u"Sport"_s, u"b"_s)}, false},
        {"adult", {liveCategory(u"1"_s, u"News"_s), liveCategory(u"2"_s, u"Sport"_s, u"a"_s, true)}, false},
        {"reordered", {liveCategory(u"2"_s, u"Sport"_s), liveCategory(u"1"_s, u"News"_s)}, false},
        {"shorter", {liveCategory(u"1"_s, u"News"_s)}, false},
        {"other kind",
         {liveCategory(u"1"_s, u"News"_s),
          IptvCategory(
              {.id = u"2"_s, .name = u"Sport"_s, .kind = IptvCategoryKind::vod, .sourceId = u"a"_s})},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LiveCategories::iptvCategoriesEquivalent(base, c.other), c.equivalent);
    }
    // A list compared with itself has to be equivalent too.
    EXPECT_TRUE(LiveCategories::iptvCategoriesEquivalent(base, base));
}

// A lock change drops every cache built through it; the families and catch-up days go too.
TEST_F(LiveCategoriesTest, LockChangeDropsTheLiveCaches) {
    // Two channels of one group whose names differ only in the quality, so that the families have
    // something to put together.
    lib->setCatalog({liveChannel({u"n-hd"_s, u"News"_s, u"a"_s, false, u"News HD"_s}),
                     liveChannel({u"n-sd"_s, u"News"_s, u"a"_s, false, u"News SD"_s})});
    LiveTheme& live = lib->live();
    const int generation = live.store().liveChannelsGeneration();
    (void)live.store().liveChannels();
    // The days are remembered here so that there is a value to lose; without this line the zero
    // below would prove nothing.
    live.families().rememberFamilyCatchupDays(u"n-hd"_s, 3);
    categories().invalidateParentalLiveCaches();
    // Zero means that no days are remembered: the 3 from above went with the caches.
    EXPECT_EQ(live.families().liveFamilyCatchupDays(live.store().liveById().value(u"n-hd"_s)), 0);
    // The generation has to rise, as an equal number would tell its readers that the channel list
    // is still the one they know.
    EXPECT_GT(live.store().liveChannelsGeneration(), generation);
}

} // namespace
} // namespace zelv::test
