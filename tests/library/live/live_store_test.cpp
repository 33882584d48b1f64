// The in-memory live channels of the store: what they are cached on, the lookups by id and by
// group, and what the parental lock takes out of them.

#include "library/core/library_test_env.h"
#include "library/live/live_channel_fixtures.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/profile_snapshot_files.h"
#include "support/log_capture.h"

#include <QCoreApplication>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

class LiveStoreTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        ASSERT_TRUE(QDir().mkpath(profileFolder())); // as the program's profile folder is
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

    // Three copies of News, Sport and Kids.
    QList<MediaItem> newsAndMore() const {
        return {liveChannel({u"n-hd"_s, u"News"_s, u"a"_s, false, u"News HD"_s}),
                liveChannel({u"sp"_s, u"Sport"_s, u"a"_s, false, u"Sport"_s}),
                liveChannel({u"n-fhd"_s, u"News"_s, u"a"_s, false, u"News FHD"_s}),
                liveChannel({u"n-4k"_s, u"News"_s, u"a"_s, false, u"News 4K"_s}),
                liveChannel({u"kids"_s, u"Kids"_s, u"b"_s, false, u"Kids"_s})};
    }
    QString fingerprint() { return runTask(store().currentLiveIndexFingerprint()); }
    // The writes started and not awaited (the stored index) end.
    void settleScope() {
        while (lib->taskScope().running() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    LiveChannelIndexFile indexFile() {
        return LiveChannelIndexFile([folder = lib->profileFolder()] { return folder; });
    }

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

// The fingerprint names the count, the ends and the guide's size, then a hash of every row field
// and guide name: a renamed middle channel changes it, an equal list in a new object does not.
TEST_F(LiveStoreTest, IndexFingerprints) {
    EXPECT_EQ(store().liveIndexFingerprint(), u"0"_s);
    EXPECT_EQ(fingerprint(), u"0"_s);
    lib->setCatalog(newsAndMore());
    // Until its hash is known, the fingerprint matches no index.
    EXPECT_EQ(store().liveIndexFingerprint(), u"5|n-hd|kids|0|pending"_s);
    const QString base = fingerprint();
    EXPECT_TRUE(base.startsWith(u"5|n-hd|kids|0|"_s)) << base.toStdString();
    EXPECT_EQ(store().liveIndexFingerprint(), base);

    struct Case {
        const char* what;
        std::function<void(MediaItem::Data&)> edit;
    };
    const Case cases[] = {
        {"title", [](MediaItem::Data& d) { d.title = u"News FHD+"_s; }},
        {"group", [](MediaItem::Data& d) { d.group = u"Info"_s; }},
        {"source", [](MediaItem::Data& d) { d.sourceId = u"b"_s; }},
        {"stream id", [](MediaItem::Data& d) { d.streamId = u"77"_s; }},
        {"guide id", [](MediaItem::Data& d) { d.epgChannelId = u"news.fr"_s; }},
        {"channel name", [](MediaItem::Data& d) { d.channelName = u"News"_s; }},
        {"catch-up days", [](MediaItem::Data& d) { d.catchupDays = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<MediaItem> channels = newsAndMore();
        MediaItem::Data d = channels.at(2).data();
        c.edit(d);
        channels[2] = MediaItem(std::move(d));
        lib->setCatalog(channels);
        const QString fp = fingerprint();
        EXPECT_TRUE(fp.startsWith(u"5|n-hd|kids|0|"_s));
        EXPECT_NE(fp, base);
    }
    lib->setCatalog(newsAndMore());
    EXPECT_EQ(fingerprint(), base);

    // One more guide name changes it (and its prefix).
    auto names = std::make_shared<GuideNames>();
    names->names.insert(u"news.fr"_s, u"News"_s);
    lib->live().families().setGuideNames(names);
    const QString guided = fingerprint();
    EXPECT_TRUE(guided.startsWith(u"5|n-hd|kids|1|"_s));
    EXPECT_NE(guided, base);
    auto renamed = std::make_shared<GuideNames>();
    renamed->names.insert(u"news.fr"_s, u"News 24"_s);
    lib->live().families().setGuideNames(renamed);
    EXPECT_NE(fingerprint(), guided);
}

// Built after the delay, applied to the families, stored and told once; the stored copy serves
// the next start while it is current.
TEST_F(LiveStoreTest, IndexIsBuiltAfterTheDelayAndStored) {
    lib->setCatalog(newsAndMore());
    (void)fingerprint();
    store().forgetLiveIndex(true); // as after a sync: the stored file is not tried
    int changes = 0;
    QObject::connect(lib.get(), &ChangeNotifier::changed, [&] { ++changes; });
    LogCapture log;
    QCoro::Task<> ensure = store().ensureLiveIndex(std::chrono::milliseconds(1000));
    timers.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(store().hasLiveIndex());
    timers.advance(std::chrono::milliseconds(1));
    runTask(std::move(ensure));
    ASSERT_TRUE(store().hasLiveIndex());
    EXPECT_EQ(store().liveIndexRevision(), 1);
    EXPECT_EQ(changes, 1);
    // One listed id per family, its best copy.
    EXPECT_EQ(store().liveIndex()->allIds(), (QStringList{u"n-4k"_s, u"sp"_s, u"kids"_s}));
    const QStringList lines = log.messages(u"live");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(u"ensureLiveIndex in "_s) && l.endsWith(u"ms channels=5"_s);
    })) << lines.join(u'\n').toStdString();
    // The families read the index: the family of News and its size.
    const MediaItem hd = store().liveById().value(u"n-hd"_s);
    EXPECT_EQ(idsOf(lib->live().families().qualityVariantsFor(hd)),
              (QStringList{u"n-4k"_s, u"n-fhd"_s, u"n-hd"_s}));
    EXPECT_EQ(lib->live().families().liveVariantCount(store().liveById().value(u"n-4k"_s)), 3);
    // A valid index is not built again.
    runTask(store().ensureLiveIndex(std::chrono::milliseconds(0)));
    EXPECT_EQ(store().liveIndexRevision(), 1);

    settleScope();
    const std::optional<LiveChannelIndex> stored = runTask(indexFile().load());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fingerprint(), store().liveIndex()->fingerprint());

    // A fresh library on the profile applies the stored copy at once, without the delay.
    runTask(lib->dispose());
    lib = makeLibrary();
    lib->sources().setSources({sourceOf(u"a"_s, T::m3u), sourceOf(u"b"_s, T::m3u)});
    lib->setCatalog(newsAndMore());
    runTask(store().ensureLiveIndex(std::chrono::milliseconds(400)));
    EXPECT_TRUE(store().hasLiveIndex());
    EXPECT_EQ(store().liveIndexRevision(), 1);
}

// A stored index of other channels is ignored and rebuilt; a list that changes while the index
// is built drops the result, unseen; an equal list keeps the index, an empty one has none.
TEST_F(LiveStoreTest, IndexEdges) {
    lib->setCatalog(newsAndMore());
    LiveChannelIndex::Data old;
    old.fingerprint = u"5|n-hd|kids|0|0123456789abcdef"_s; // the right prefix, other rows
    old.allIds = {u"n-hd"_s};
    runTask(indexFile().save(LiveChannelIndex(old)));
    ASSERT_TRUE(runTask(indexFile().load()));
    runTask(store().ensureLiveIndex(std::chrono::milliseconds(0)));
    ASSERT_TRUE(store().hasLiveIndex());
    EXPECT_EQ(store().liveIndex()->allIds().size(), 3);
    EXPECT_EQ(store().liveIndexRevision(), 1);

    int changes = 0;
    QObject::connect(lib.get(), &ChangeNotifier::changed, [&] { ++changes; });
    for (const bool fingerprintKnown : {false, true}) {
        SCOPED_TRACE(fingerprintKnown);
        QList<MediaItem> more = newsAndMore();
        more.append(liveChannel({u"extra"_s, u"Kids"_s}));
        lib->setCatalog(more);
        if (fingerprintKnown) (void)fingerprint(); // the change then lands during the worker's build
        QCoro::Task<> rebuild = store().rebuildLiveIndex();
        EXPECT_TRUE(store().liveIndexBuilding());
        lib->setCatalog(newsAndMore() + QList<MediaItem>{liveChannel({u"late"_s})});
        runTask(std::move(rebuild));
        EXPECT_FALSE(store().liveIndexBuilding());
        EXPECT_EQ(store().liveIndexRevision(), 1);
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(store().hasLiveIndex());
    }

    // The same rows in a new list: the index stands, nothing is built or told.
    lib->setCatalog(newsAndMore());
    runTask(store().ensureLiveIndex(std::chrono::milliseconds(1000)));
    EXPECT_TRUE(store().hasLiveIndex());
    EXPECT_EQ(store().liveIndexRevision(), 1);
    EXPECT_EQ(changes, 0);

    // No channels: nothing to index, and a rebuild clears the index.
    lib->setCatalog({});
    EXPECT_FALSE(store().hasLiveIndex());
    runTask(store().ensureLiveIndex(std::chrono::milliseconds(1000)));
    runTask(store().rebuildLiveIndex());
    EXPECT_FALSE(store().liveIndex());

    // Served by the database: no channels, no index, nothing built.
    lib->setCatalog(newsAndMore());
    lib->live().markLiveDbOn();
    EXPECT_EQ(store().liveIndexFingerprint(), u"0"_s);
    runTask(store().ensureLiveIndex(std::chrono::milliseconds(0)));
    EXPECT_FALSE(store().hasLiveIndex());
    EXPECT_EQ(store().liveIndexRevision(), 1);
}

// The old catalogue's live rows move into the database, which is switched on; an empty list
// switches it on only when it already holds listings.
TEST_F(LiveStoreTest, EnableLiveDbFromChannels) {
    LiveTheme& live = lib->live();
    runTask(live.enableLiveDbFromChannels({}));
    EXPECT_FALSE(live.hasLiveDb());
    EXPECT_EQ(live.liveDbRevision(), 0);

    lib->setCatalog(newsAndMore());
    runTask(live.enableLiveDbFromChannels(newsAndMore()));
    EXPECT_TRUE(live.hasLiveDb());
    EXPECT_EQ(live.liveDbRevision(), 1);
    EXPECT_EQ(live.liveDbSourceIds(), (QSet<QString>{u"a"_s, u"b"_s}));
    EXPECT_TRUE(store().liveChannels().isEmpty());
    EXPECT_EQ(runTask(lib->liveDb().countChannels(u"a"_s)), 4);

    runTask(lib->dispose());
    lib = makeLibrary();
    runTask(lib->live().enableLiveDbFromChannels({}));
    EXPECT_TRUE(lib->live().hasLiveDb());
}

} // namespace
} // namespace zelv::test
