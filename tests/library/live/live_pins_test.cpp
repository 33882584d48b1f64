// Favourite and recent channels over in-memory channels and over a real live database: the
// canonical pin of a family, the 40 recents, the collapse of per-copy pins, visibility, the
// snapshot's recents, the family-key re-index, and lists that could not be read or channels
// the database could not answer for.

#include "foundation/async/promise.h"
#include "foundation/async/ui_yield.h"
#include "library/core/library_test_env.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/home_shelf_snapshot.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem channel(const QString& id, const QString& title, const QString& sourceId = u"s"_s,
                  const QString& group = u"News"_s) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = sourceId;
    d.streamId = id;
    d.group = group;
    d.playUrl = u"http://x.test/"_s + id;
    return MediaItem(std::move(d));
}

QStringList idsOf(const QList<MediaItem>& items) {
    QStringList ids;
    for (const MediaItem& i : items)
        ids.append(i.id());
    return ids;
}

enum class Home { memory, database };

const char* nameOf(Home home) {
    return home == Home::memory ? "memory" : "database";
}

class LivePinsTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u)});
        lib->live().families().setSupportsUhd([] { return false; });
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    LivePins& pins() { return lib->live().pins(); }

    // A library of its own profile in place of the current one.
    void freshLibrary(const QString& profileId) {
        runTask(lib->dispose());
        lib = makeLibrary(profileId);
        lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u)});
        lib->live().families().setSupportsUhd([] { return false; });
    }

    // The channels served from memory (the catalogue) or from the live database.
    void serve(Home home, const QList<MediaItem>& channels) {
        if (home == Home::memory) {
            lib->setCatalog(channels);
            return;
        }
        QHash<QString, QList<MediaItem>> bySource;
        QStringList order;
        for (const MediaItem& c : channels) {
            if (!bySource.contains(*c.sourceId())) order.append(*c.sourceId());
            bySource[*c.sourceId()].append(c);
        }
        for (const QString& sourceId : order) {
            runTask(lib->liveDb().replaceSourceLive(bySource.value(sourceId), {}, {}, sourceId));
            lib->live().noteLiveDbSource(sourceId, true);
        }
        lib->live().markLiveDbOn();
    }

    // The id the family is pinned under where it is served.
    QString canonicalId(const MediaItem& item) { return runTask(pins().canonicalLivePinId(item)); }

    const MediaItem hd = channel(u"n-hd"_s, u"News HD"_s);
    const MediaItem fhd = channel(u"n-fhd"_s, u"News FHD"_s);
    const MediaItem uhd = channel(u"n-4k"_s, u"News 4K"_s);
    const MediaItem sport = channel(u"sp"_s, u"Sport"_s, u"s"_s, u"Sport"_s);
    const MediaItem kids = channel(u"k1"_s, u"Kids One"_s, u"t"_s, u"Kids"_s);
    std::unique_ptr<LibraryProvider> lib;
};

// A family is pinned once, under one id, whichever copy is toggled; every copy then reads as a
// favourite, and toggling another copy removes the pin instead of adding a second one.
TEST_F(LivePinsTest, OneFamilyIsOnePinWhicheverCopyIsToggled) {
    for (Home home : {Home::memory, Home::database}) {
        SCOPED_TRACE(nameOf(home));
        freshLibrary(home == Home::memory ? u"m"_s : u"d"_s);
        serve(home, {hd, fhd, uhd, sport});
        const QString pin = canonicalId(hd);
        EXPECT_EQ(canonicalId(fhd), pin);
        EXPECT_EQ(canonicalId(uhd), pin);

        runTask(pins().toggleFavoriteChannel(hd));
        EXPECT_EQ(pins().favoriteChannelIds(), QStringList{pin});
        EXPECT_EQ(runTask(lib->store().loadFavoriteChannelIds()), QStringList{pin});
        ASSERT_EQ(pins().favoriteChannels().size(), 1);
        // Read from the database, a pin takes its family's title; in memory it stays as listed.
        EXPECT_EQ(pins().favoriteChannels()[0].title(), home == Home::database ? u"News"_s : u"News FHD"_s);
        for (const MediaItem& copy : {hd, fhd, uhd})
            EXPECT_TRUE(pins().isFavoriteChannel(copy)) << copy.id().toStdString();
        EXPECT_FALSE(pins().isFavoriteChannel(sport));

        // FHD while HD is the favourite: the pin goes.
        runTask(pins().toggleFavoriteChannel(fhd));
        EXPECT_TRUE(pins().favoriteChannelIds().isEmpty());
        EXPECT_TRUE(pins().favoriteChannels().isEmpty());
        EXPECT_FALSE(pins().isFavoriteChannel(hd));

        // Newest first.
        runTask(pins().toggleFavoriteChannel(sport));
        runTask(pins().toggleFavoriteChannel(uhd));
        EXPECT_EQ(pins().favoriteChannelIds(), (QStringList{pin, u"sp"_s}));
    }
}

// The memo of isFavoriteChannel follows the pins and the families: a renamed channel that joins
// a pinned family is a favourite, one that leaves it is not.
TEST_F(LivePinsTest, TheFavouriteMemoFollowsTheFamilies) {
    serve(Home::memory, {hd, fhd, sport});
    runTask(pins().toggleFavoriteChannel(hd));
    const MediaItem renamed = channel(u"sp"_s, u"News SD"_s);
    EXPECT_FALSE(pins().isFavoriteChannel(sport));
    lib->setCatalog({hd, fhd, renamed});
    EXPECT_TRUE(pins().isFavoriteChannel(renamed));
    lib->setCatalog({channel(u"n-hd"_s, u"Weather HD"_s), fhd, renamed});
    runTask(pins().reloadPinnedLiveChannels());
    // The pin is the FHD copy, still in the family; the HD copy left it.
    EXPECT_FALSE(pins().isFavoriteChannel(channel(u"n-hd"_s, u"Weather HD"_s)));
    EXPECT_TRUE(pins().isFavoriteChannel(renamed));
}

// Visits keep the 40 newest channels, a revisit moves to the front, and only live and catch-up
// items count; the list is saved whole.
TEST_F(LivePinsTest, FortyOneVisitsKeepTheFortyNewest) {
    QList<MediaItem> channels;
    // Names of letters only: no two of them form a family.
    for (int i = 0; i < 41; ++i)
        channels.append(channel(u"c"_s + QString::number(i),
                                u"Chan "_s + QChar(u'a' + i % 26) + QChar(u'a' + i / 26), u"s"_s));
    serve(Home::memory, channels);
    for (const MediaItem& c : channels)
        runTask(pins().recordChannelVisit(c));
    QStringList newest;
    for (int i = 40; i >= 1; --i)
        newest.append(u"c"_s + QString::number(i));
    EXPECT_EQ(pins().recentChannelIds(), newest);
    EXPECT_EQ(runTask(lib->store().loadRecentChannelIds()), newest);
    EXPECT_EQ(idsOf(pins().recentChannels()), newest);

    runTask(pins().recordChannelVisit(channels[20]));
    EXPECT_EQ(pins().recentChannelIds().size(), 40);
    EXPECT_EQ(pins().recentChannelIds().first(), u"c20"_s);
    EXPECT_EQ(pins().recentChannelIds().count(u"c20"_s), 1);

    MediaItem film = itemOf(u"film"_s, MediaOrigin::iptvM3u, u"s"_s);
    runTask(pins().recordChannelVisit(film));
    EXPECT_EQ(pins().recentChannelIds().first(), u"c20"_s);

    // A catch-up item is recorded as the channel it came from.
    MediaItem::Data d = channels[5].data();
    d.id = u"dvr-c5-1700000000000"_s;
    d.kind = MediaKind::catchup;
    runTask(pins().recordChannelVisit(MediaItem(std::move(d))));
    EXPECT_EQ(pins().recentChannelIds().first(), u"c5"_s);
}

// Pins of older releases, one per copy, collapse at start-up into one canonical id in the
// position of the first copy; ids without a channel stay.
TEST_F(LivePinsTest, LegacyPinsCollapseIntoOneIdInPlaceOfTheFirst) {
    for (Home home : {Home::memory, Home::database}) {
        SCOPED_TRACE(nameOf(home));
        freshLibrary(home == Home::memory ? u"m"_s : u"d"_s);
        serve(home, {hd, fhd, uhd, sport});
        const QString pin = canonicalId(hd);
        pins().setFavoriteChannelIds({u"sp"_s, u"n-4k"_s, u"gone"_s, u"n-hd"_s, u"n-fhd"_s});
        pins().setRecentChannelIds({u"n-hd"_s, u"n-fhd"_s});
        runTask(pins().reloadPinnedLiveChannels());
        runTask(pins().collapseLegacyLivePins());
        EXPECT_EQ(pins().favoriteChannelIds(), (QStringList{u"sp"_s, pin, u"gone"_s}));
        EXPECT_EQ(pins().recentChannelIds(), QStringList{pin});
        EXPECT_EQ(runTask(lib->store().loadFavoriteChannelIds()), (QStringList{u"sp"_s, pin, u"gone"_s}));
        EXPECT_EQ(idsOf(pins().favoriteChannels()), (QStringList{u"sp"_s, pin}));
        // Collapsed pins collapse to themselves: nothing is saved again.
        runTask(lib->store().saveFavoriteChannelIds({u"marker"_s}));
        runTask(pins().collapseLegacyLivePins());
        EXPECT_EQ(runTask(lib->store().loadFavoriteChannelIds()), QStringList{u"marker"_s});
    }
}

// A stored list that could not be read stays as it is: no collapse, no prune and no save, while
// the screens still see the change; a later good read makes it savable again.
TEST_F(LivePinsTest, AnUnreadablePinListIsNeverCollapsedPrunedOrSaved) {
    serve(Home::database, {hd, fhd, sport});
    runTask(prefs->setString(u"profile.p1.favorite_channel_ids"_s, u"n-hd,n-fhd"_s));
    runTask(lib->store().saveRecentChannelIds({u"n-hd"_s, u"n-fhd"_s, u"gone"_s}));
    LibraryStore& store = lib->store();
    auto readFavorites = [&] {
        return runTask(
            pins().readStored(LivePins::PinList::favoriteChannels, store.loadFavoriteChannelIds()));
    };
    EXPECT_THROW(readFavorites(), UnreadableSectionError);
    EXPECT_TRUE(pins().unreadable(LivePins::PinList::favoriteChannels));
    pins().setRecentChannelIds(
        runTask(pins().readStored(LivePins::PinList::recentChannels, store.loadRecentChannelIds())));

    runTask(pins().collapseLegacyLivePins());
    runTask(pins().dropPinsWithoutChannels());
    // The readable list collapsed and lost the id without a channel; the other was left alone.
    EXPECT_EQ(pins().recentChannelIds(), QStringList{canonicalId(hd)});
    EXPECT_EQ(prefs->getString(u"profile.p1.favorite_channel_ids"_s), u"n-hd,n-fhd"_s);

    auto changes = countChanges(*lib);
    EXPECT_THROW(runTask(pins().toggleFavoriteChannel(sport)), UnreadableSectionError);
    EXPECT_EQ(pins().favoriteChannelIds(), QStringList{u"sp"_s});
    EXPECT_EQ(idsOf(pins().favoriteChannels()), QStringList{u"sp"_s});
    EXPECT_GE(*changes, 1);
    EXPECT_EQ(prefs->getString(u"profile.p1.favorite_channel_ids"_s), u"n-hd,n-fhd"_s);

    // Repaired (say, by a profile sync): read again, and saved from then on.
    runTask(store.saveFavoriteChannelIds({u"n-hd"_s}));
    pins().setFavoriteChannelIds(readFavorites());
    EXPECT_FALSE(pins().unreadable(LivePins::PinList::favoriteChannels));
    runTask(pins().toggleFavoriteChannel(sport));
    EXPECT_EQ(runTask(store.loadFavoriteChannelIds()), (QStringList{u"sp"_s, u"n-hd"_s}));
}

// The start-up reads the lists through the pins: an unreadable one is reported and kept.
TEST_F(LivePinsTest, StartUpKeepsAnUnreadableListAsStored) {
    runTask(lib->dispose());
    runTask(prefs->setString(u"profile.p1.recent_channel_ids"_s, u"broken"_s));
    runTask(LibraryStore(u"p1"_s).saveFavoriteChannelIds({u"f1"_s}));
    lib = makeLibrary();
    runTask(lib->startup().bootstrap());
    timers.advance(std::chrono::milliseconds(48));
    runTask(lib->startup().bootstrapDeferredFinished());
    EXPECT_EQ(pins().favoriteChannelIds(), QStringList{u"f1"_s});
    EXPECT_TRUE(pins().unreadable(LivePins::PinList::recentChannels));
    EXPECT_FALSE(pins().unreadable(LivePins::PinList::favoriteChannels));
    ASSERT_TRUE(lib->startup().startupError());
    EXPECT_TRUE(lib->startup().startupError()->contains(u"recent_channel_ids"_s));
    EXPECT_EQ(prefs->getString(u"profile.p1.recent_channel_ids"_s), u"broken"_s);
}

// A live database that can't be read drops no pin and keeps the pinned channels last read.
TEST_F(LivePinsTest, AFailedDatabaseReadPrunesNoPin) {
    serve(Home::database, {hd, sport});
    pins().setFavoriteChannelIds({u"sp"_s, u"gone"_s});
    pins().setRecentChannelIds({u"n-hd"_s});
    runTask(pins().reloadPinnedLiveChannels());
    ASSERT_EQ(idsOf(pins().favoriteChannelItems()), QStringList{u"sp"_s});
    lib->liveDb().dispose();
    runTask(pins().dropPinsWithoutChannels());
    runTask(pins().reloadPinnedLiveChannels());
    runTask(pins().collapseLegacyLivePins());
    EXPECT_EQ(pins().favoriteChannelIds(), (QStringList{u"sp"_s, u"gone"_s}));
    EXPECT_EQ(pins().recentChannelIds(), QStringList{u"n-hd"_s});
    EXPECT_EQ(idsOf(pins().favoriteChannelItems()), QStringList{u"sp"_s});
}

// What the screens see: a disabled source's favourite hides and comes back; the locked
// parental lock hides its groups without touching the stored ids.
TEST_F(LivePinsTest, HiddenSourcesAndLockedGroupsLeaveTheListsButKeepTheirIds) {
    serve(Home::memory, {sport, kids});
    runTask(pins().toggleFavoriteChannel(kids));
    runTask(pins().toggleFavoriteChannel(sport));
    EXPECT_EQ(idsOf(pins().favoriteChannels()), (QStringList{u"sp"_s, u"k1"_s}));

    IptvSource::Fields off;
    off.enabled = false;
    lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u, u"T"_s, off)});
    EXPECT_EQ(idsOf(pins().favoriteChannels()), QStringList{u"sp"_s});
    EXPECT_EQ(pins().favoriteChannelIds(), (QStringList{u"sp"_s, u"k1"_s}));
    lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u)});
    EXPECT_EQ(idsOf(pins().favoriteChannels()), (QStringList{u"sp"_s, u"k1"_s}));

    auto lock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, Clock::system());
    runTask(lock->load());
    runTask(lock->setPin(u"1234"_s));
    runTask(
        lock->toggleHiddenLiveCategory(IptvCategory({.id = u"kc"_s, .name = u"Kids"_s, .sourceId = u"t"_s})));
    lib->sources().parentalLock = lock;
    // Open: the locked group still shows.
    EXPECT_EQ(idsOf(pins().favoriteChannels()), (QStringList{u"sp"_s, u"k1"_s}));
    lock->lockSession();
    EXPECT_EQ(idsOf(pins().favoriteChannels()), QStringList{u"sp"_s});
    EXPECT_EQ(pins().favoriteChannelIds(), (QStringList{u"sp"_s, u"k1"_s}));
    lib->sources().parentalLock.reset();
}

// Favourite categories toggle by id and are saved; the toggle shows past the quiet gate.
TEST_F(LivePinsTest, TogglesShowPastTheQuietGate) {
    serve(Home::memory, {sport});
    const IptvCategory news({.id = u"News"_s, .name = u"News"_s, .sourceId = u"s"_s});
    auto changes = countChanges(*lib);
    lib->enterQuiet();
    runTask(pins().toggleFavoriteCategory(news));
    EXPECT_EQ(*changes, 1);
    runTask(pins().toggleFavoriteChannel(sport));
    EXPECT_EQ(*changes, 2);
    lib->leaveQuietSilently();
    EXPECT_TRUE(pins().isFavoriteCategory(news));
    EXPECT_EQ(runTask(lib->store().loadFavoriteCategoryIds()), QStringList{u"News"_s});
    runTask(pins().toggleFavoriteCategory(news));
    EXPECT_FALSE(pins().isFavoriteCategory(news));
    EXPECT_TRUE(runTask(lib->store().loadFavoriteCategoryIds()).isEmpty());
}

// The saved home shelves' recents show until live channels exist; a reload with none anywhere
// keeps them, the first real reload replaces them.
TEST_F(LivePinsTest, SnapshotRecentsStandInUntilChannelsAreRead) {
    runTask(lib->dispose());
    HomeShelfSnapshot::Data data;
    data.recentLive = {sport};
    lib = std::make_unique<LibraryProvider>(u"p1"_s, HomeShelfSnapshot(data), options());
    lib->sources().setSources({sourceOf(u"s"_s, T::m3u)});
    EXPECT_EQ(idsOf(pins().recentChannels()), QStringList{u"sp"_s});
    const int revision = pins().livePinsRevision();
    runTask(pins().reloadPinnedLiveChannels());
    EXPECT_EQ(idsOf(pins().recentChannels()), QStringList{u"sp"_s});
    EXPECT_EQ(pins().livePinsRevision(), revision);
    serve(Home::memory, {hd});
    pins().setRecentChannelIds({u"n-hd"_s});
    runTask(pins().reloadPinnedLiveChannels());
    EXPECT_EQ(idsOf(pins().recentChannels()), QStringList{u"n-hd"_s});
    EXPECT_EQ(pins().livePinsRevision(), revision + 1);
    // The same channels again: the revision stays.
    runTask(pins().reloadPinnedLiveChannels());
    EXPECT_EQ(pins().livePinsRevision(), revision + 1);
}

// A live database keyed by an older grouping rule is re-indexed once the home reveal has
// settled, and its revision grows; a current one is left alone.
TEST_F(LivePinsTest, FamilyKeysOfAnOlderRuleAreRebuiltAfterTheReveal) {
    serve(Home::database, {hd, fhd});
    runTask(lib->liveDb().setMeta(u"family_key_logic"_s, u"7"_s));
    Promise<> bumped;
    QObject::connect(&lib->live(), &LiveTheme::liveDbChanged, [bumped]() mutable { bumped.complete(); });
    const int revision = lib->live().liveDbRevision();
    pins().reindexLiveFamiliesAfterReveal();
    runTask(pumpUi());
    EXPECT_EQ(lib->live().liveDbRevision(), revision);
    lib->markHomeRevealSettled(u"test"_s);
    runTask([](Promise<> p) -> QCoro::Task<> { co_await p; }(bumped));
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 1);
    EXPECT_FALSE(runTask(lib->liveDb().needsFamilyKeyReindex()));
    runTask(pins().maybeReindexLiveFamilyKeys());
    EXPECT_EQ(lib->live().liveDbRevision(), revision + 1);
}

} // namespace
} // namespace zelv::test
