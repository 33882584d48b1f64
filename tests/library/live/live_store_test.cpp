// The in-memory live channels of the store: what they are cached on, the lookups by id and by
// group, and what the parental lock takes out of them.

#include "library/core/library_test_env.h"
#include "library/live/live_channel_fixtures.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

class LiveStoreTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        IptvSource::Fields off;
        off.enabled = false;
        lib->sources().setSources(
            {sourceOf(u"a"_s, T::m3u), sourceOf(u"b"_s, T::m3u), sourceOf(u"off"_s, T::m3u, u"Off"_s, off)});
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    LiveStore& store() { return lib->live().store(); }

    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(LiveStoreTest, ChannelsAreCachedOnTheCatalogueTheSourcesAndTheLock) {
    lib->setCatalog({liveChannel({u"a1"_s}), itemOf(u"film"_s, MediaOrigin::iptvM3u, u"a"_s),
                     liveChannel({u"b1"_s, {}, u"b"_s}), liveChannel({u"o1"_s, {}, u"off"_s}),
                     liveChannel({u"loose"_s, {}, std::nullopt}), liveChannel({u"x1"_s, {}, u"unknown"_s})});
    // Films and disabled sources stay out; no source and a source not on the list stay in.
    EXPECT_EQ(idsOf(store().liveChannels()), (QStringList{u"a1"_s, u"b1"_s, u"loose"_s, u"x1"_s}));
    const int generation = store().liveChannelsGeneration();
    const QList<MediaItem>* first = &store().liveChannels();
    EXPECT_EQ(&store().liveChannels(), first);
    EXPECT_EQ(store().liveChannelsGeneration(), generation); // read again, not recomputed

    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList ids;
    };
    std::shared_ptr<StoredParentalLockProvider> lock;
    const Step steps[] = {
        {"new catalogue",
         [&] {
             lib->setCatalog({liveChannel({u"a1"_s}), liveChannel({u"b1"_s, {}, u"b"_s})});
         },
         {u"a1"_s, u"b1"_s}},
        {"source disabled",
         [&] {
             IptvSource::Fields off;
             off.enabled = false;
             lib->sources().setSources({sourceOf(u"a"_s, T::m3u), sourceOf(u"b"_s, T::m3u, u"B"_s, off)});
         },
         {u"a1"_s}},
        {"source list installed again",
         [&] { lib->sources().setSources({sourceOf(u"a"_s, T::m3u)}); },
         {u"a1"_s, u"b1"_s}},
        {"a lock that has not loaded hides every source",
         [&] {
             lib->sources().parentalLock =
                 std::make_shared<StoredParentalLockProvider>(u"p1"_s, Clock::system());
         },
         {}},
        {"loaded without a PIN",
         [&] {
             lock = std::static_pointer_cast<StoredParentalLockProvider>(lib->sources().parentalLock);
             runTask(lock->load());
         },
         {u"a1"_s, u"b1"_s}},
        {"locked with a hidden source",
         [&] {
             runTask(lock->setPin(u"1234"_s));
             runTask(lock->setHiddenSourceIds({u"b"_s}));
             lock->lockSession();
         },
         {u"a1"_s}},
        {"the next read after an invalidation", [&] { store().invalidateLiveChannels(); }, {u"a1"_s}},
    };
    int last = store().liveChannelsGeneration();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(idsOf(store().liveChannels()), s.ids);
        EXPECT_GT(store().liveChannelsGeneration(), last);
        last = store().liveChannelsGeneration();
    }

    // The database serves them from its first write: the list is empty, and stays so.
    lib->live().markLiveDbOn();
    EXPECT_TRUE(store().liveChannels().isEmpty());
    EXPECT_TRUE(store().liveById().isEmpty());
    lib->setCatalog({liveChannel({u"a2"_s})});
    EXPECT_TRUE(store().liveChannels().isEmpty());
}

// A repeated id stands once, as its later row; the map follows a new channel list.
TEST_F(LiveStoreTest, ById) {
    lib->setCatalog({liveChannel({u"c1"_s, u"News"_s, u"a"_s, false, u"Old"_s}), liveChannel({u"c2"_s}),
                     liveChannel({u"c1"_s, u"News"_s, u"a"_s, false, u"New"_s})});
    const QHash<QString, MediaItem>& byId = store().liveById();
    EXPECT_EQ(byId.size(), 2);
    EXPECT_EQ(byId.value(u"c1"_s).title(), u"New"_s);
    lib->setCatalog({liveChannel({u"c3"_s})});
    EXPECT_EQ(store().liveById().keys(), QStringList{u"c3"_s});
}

TEST_F(LiveStoreTest, ChannelsInGroup) {
    lib->setCatalog({liveChannel({u"n1"_s, u"News"_s}), liveChannel({u"s1"_s, u"Sport"_s}),
                     liveChannel({u"n2"_s, u"News"_s, u"b"_s}), liveChannel({u"n3"_s, u" News"_s}),
                     liveChannel({u"x1"_s, u"Adult"_s, u"a"_s, true}), liveChannel({u"g0"_s})});
    struct Case {
        QString group;
        QStringList unlocked;
        QStringList locked; // "b" and the group "Sport" hidden, adult hiding on
    };
    const Case cases[] = {
        {u"News"_s, {u"n1"_s, u"n2"_s}, {u"n1"_s}},
        {u" News"_s, {u"n3"_s}, {u"n3"_s}}, // exact names: no trimming
        {u"news"_s, {}, {}},
        {u"Sport"_s, {u"s1"_s}, {}},
        {u"Adult"_s, {u"x1"_s}, {}},
        {u"Nowhere"_s, {}, {}},
        {QString(), {u"n1"_s, u"s1"_s, u"n2"_s, u"n3"_s, u"x1"_s, u"g0"_s}, {u"n1"_s, u"n3"_s, u"g0"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        EXPECT_EQ(idsOf(store().liveChannelsInGroup(c.group)), c.unlocked);
    }
    std::shared_ptr<StoredParentalLockProvider> lock = lockedParentalLock(u"p1"_s);
    runTask(
        lock->toggleHiddenLiveCategory(IptvCategory({.id = u"7"_s, .name = u"sport"_s, .sourceId = u"a"_s})));
    runTask(lock->setHiddenSourceIds({u"b"_s}));
    lib->sources().parentalLock = lock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        EXPECT_EQ(idsOf(store().liveChannelsInGroup(c.group)), c.locked);
    }
}

} // namespace
} // namespace zelv::test
