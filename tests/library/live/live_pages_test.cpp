// Live channel pages from memory and from a real live database: families collapsed and titled,
// sort orders, catch-up filters, search, offsets and the parental lock; the warm-up of an empty
// tab against a fake Xtream server; the player's peer channels; the pages of one language.

#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/core/library_test_env.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/stored_parental_lock_provider.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "support/fake_xtream_server.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using T = IptvSourceType;

MediaItem channel(const QString& id, const QString& title, const QString& sourceId,
                  std::optional<QString> group, int64_t catchupDays = 0) {
    MediaItem::Data d;
    d.id = id;
    d.title = title;
    d.kind = MediaKind::live;
    d.origin = MediaOrigin::iptvM3u;
    d.sourceId = sourceId;
    d.group = std::move(group);
    d.streamId = id;
    d.playUrl = u"http://x.test/"_s + id;
    d.catchupDays = catchupDays;
    return MediaItem(std::move(d));
}

QStringList titlesOf(const QList<MediaItem>& items) {
    QStringList titles;
    for (const MediaItem& i : items)
        titles.append(i.title());
    return titles;
}

IptvCategory liveCategory(const QString& id, const QString& name, const QString& sourceId) {
    IptvCategory::Fields c;
    c.id = id;
    c.name = name;
    c.sourceId = sourceId;
    return IptvCategory(c);
}

class LivePagesTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        lib->sources().setSources({sourceOf(u"s"_s, T::m3u), sourceOf(u"t"_s, T::m3u)});
        lib->live().families().setSupportsUhd([] { return false; });
    }
    void TearDown() override {
        if (lock) lock->dispose();
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    LivePages& pages() { return lib->live().pages(); }
    QStringList page(LivePageRequest r) { return titlesOf(runTask(pages().pageLiveChannels(std::move(r)))); }

    // The lock with a PIN, the live category "c-news" (named "news") hidden, engaged.
    void lockNews() {
        lib->live().categories().setList({liveCategory(u"c-news"_s, u"news"_s, u"s"_s)});
        lock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, clock);
        lib->sources().parentalLock = lock;
        runTask(lock->load());
        runTask(lock->setPin(u"1234"_s));
        runTask(lock->setHiddenLiveCategoryIds({u"c-news"_s}));
        lock->lockSession();
        lib->live().categories().invalidateParentalLiveCaches();
    }

    // A News family of three copies (the 4K one with an archive), an archived Sport channel,
    // two more groups, a channel without a group and one of the second source.
    const QList<MediaItem> sChannels{
        channel(u"n-hd"_s, u"News HD"_s, u"s"_s, u"News"_s),
        channel(u"sp"_s, u"Sport"_s, u"s"_s, u"Sport"_s, 3),
        channel(u"n-fhd"_s, u"News FHD"_s, u"s"_s, u"News"_s),
        channel(u"ar"_s, u"Arte"_s, u"s"_s, u"Docs"_s),
        channel(u"n-4k"_s, u"News 4K"_s, u"s"_s, u"News"_s, 2),
        channel(u"br"_s, u"Bravo"_s, u"s"_s, std::nullopt),
    };
    const QList<MediaItem> tChannels{channel(u"kz"_s, u"Kids Zone"_s, u"t"_s, u"Kids"_s)};

    std::shared_ptr<StoredParentalLockProvider> lock;
    std::unique_ptr<LibraryProvider> lib;
};

// One table over both homes of the channels: what each request lists, in order.
TEST_F(LivePagesTest, PagesInMemoryAndFromTheDatabase) {
    struct Case {
        const char* name;
        LivePageRequest request;
        QStringList memory;
        // Where the database orders otherwise: it sorts by the days of catch-up, not their presence.
        std::optional<QStringList> database{};
    };
    const QStringList all{u"News"_s, u"Sport"_s, u"Arte"_s, u"Bravo"_s, u"Kids Zone"_s};
    const Case cases[] = {
        {"position", {}, all},
        {"name",
         {.sort = LiveListingSort::name},
         {u"Arte"_s, u"Bravo"_s, u"Kids Zone"_s, u"News"_s, u"Sport"_s}},
        // A missing group sorts as the empty name, first.
        {"category",
         {.sort = LiveListingSort::category},
         {u"Bravo"_s, u"Arte"_s, u"Kids Zone"_s, u"News"_s, u"Sport"_s}},
        // Catch-up first wins over the given sort; News has an archive through its 4K copy.
        {"catch-up first",
         {.catchupFirst = true, .sort = LiveListingSort::position},
         {u"News"_s, u"Sport"_s, u"Arte"_s, u"Bravo"_s, u"Kids Zone"_s},
         {{u"Sport"_s, u"News"_s, u"Arte"_s, u"Bravo"_s, u"Kids Zone"_s}}},
        {"catch-up only", {.catchupOnly = true}, {u"News"_s, u"Sport"_s}},
        {"group", {.groupName = u"News"_s}, {u"News"_s}},
        {"unknown group", {.groupName = u"Weather"_s}, {}},
        {"search", {.query = u"  news "_s}, {u"News"_s}},
        {"search in a word start", {.query = u"zone"_s}, {u"Kids Zone"_s}},
        {"blank search is none", {.query = u"   "_s}, all},
        {"one source", {.sourceId = u"t"_s}, {u"Kids Zone"_s}},
        {"blank selection is none", {.sourceIds = QSet<QString>{u" "_s}}, all},
        {"selection of both", {.sourceIds = QSet<QString>{u"s"_s, u"t"_s}}, all},
        {"unknown source", {.sourceIds = QSet<QString>{u"gone"_s}}, {}},
        {"offset", {.limit = 2, .offset = 2}, {u"Arte"_s, u"Bravo"_s}},
        {"last entry", {.limit = 10, .offset = 4}, {u"Kids Zone"_s}},
        {"offset at the end", {.limit = 10, .offset = 5}, {}},
        {"offset beyond", {.limit = 10, .offset = 50}, {}},
    };

    lib->setCatalog(sChannels + tChannels);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("memory: ") + c.name);
        EXPECT_EQ(page(c.request), c.memory);
    }
    // The family's size is remembered for the copy that stands for it.
    const QList<MediaItem> newsInMemory = runTask(pages().pageLiveChannels({.groupName = u"News"_s}));
    ASSERT_EQ(newsInMemory.size(), 1);
    EXPECT_EQ(newsInMemory.at(0).id(), u"n-fhd"_s);
    EXPECT_EQ(lib->live().families().liveVariantCount(newsInMemory.at(0)), 3);

    runTask(lib->liveDb().replaceSourceLive(sChannels, {}, {}, u"s"_s));
    runTask(lib->liveDb().replaceSourceLive(tChannels, {}, {}, u"t"_s));
    lib->live().markLiveDbOn();
    lib->live().families().forgetFamilyCatchupDays();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("database: ") + c.name);
        EXPECT_EQ(page(c.request), c.database.value_or(c.memory));
    }
    // The page runs as the watchdog's "live-page" phase while it waits for the database.
    QCoro::Task<QList<MediaItem>> running = pages().pageLiveChannels({});
    EXPECT_EQ(UiStallWatchdog::phase(), u"live-page"_s);
    EXPECT_EQ(runTask(std::move(running)).size(), all.size());
    EXPECT_EQ(UiStallWatchdog::phase(), u"-"_s);
    // The database's family size and catch-up days are remembered for the listed copy.
    const QList<MediaItem> news = runTask(pages().pageLiveChannels({.groupName = u"News"_s}));
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(lib->live().families().liveVariantCount(news.at(0)), 3);
    EXPECT_EQ(lib->live().families().liveFamilyCatchupDays(news.at(0)), 2);
}

// The lock: nothing while it loads; a hidden group answers empty at once; rows the query lets
// through (the hidden name differs in letter case) are dropped after paging, so a page of 50
// holds 48 while the next page still starts at 50.
TEST_F(LivePagesTest, TheLockHidesPagesAndRows) {
    QList<MediaItem> many;
    for (int i = 0; i < 52; ++i) {
        const QString n = QString::number(i).rightJustified(2, u'0');
        const bool news = i == 10 || i == 20;
        many.append(channel(u"c"_s + n, u"Channel "_s + QChar(u'a' + i % 26) + QChar(u'a' + i / 26), u"s"_s,
                            news ? u"News"_s : u"Other"_s));
    }
    runTask(lib->liveDb().replaceSourceLive(many, {}, {}, u"s"_s));
    lib->live().markLiveDbOn();

    lock = std::make_shared<StoredParentalLockProvider>(u"p1"_s, clock);
    lib->sources().parentalLock = lock;
    EXPECT_TRUE(page({.limit = 50}).isEmpty()) << "still loading";
    lock->dispose();
    lock.reset();

    lockNews();
    EXPECT_TRUE(page({.limit = 50, .groupName = u"NEWS"_s}).isEmpty());
    EXPECT_EQ(page({.limit = 50}).size(), 48);
    EXPECT_EQ(page({.limit = 50, .offset = 50}).size(), 2);
    runTask(lock->unlock(u"1234"_s));
    EXPECT_EQ(page({.limit = 50}).size(), 50);
}

// In memory, an active lock that hides adult content leaves an adult channel of a visible
// group out.
TEST_F(LivePagesTest, TheLockHidesAdultChannelsInMemory) {
    MediaItem::Data adult = channel(u"x"_s, u"Late"_s, u"s"_s, u"Docs"_s).data();
    adult.isAdult = true;
    lib->setCatalog(sChannels + QList<MediaItem>{MediaItem(adult)});
    EXPECT_EQ(page({.groupName = u"Docs"_s}), (QStringList{u"Arte"_s, u"Late"_s}));
    lockNews();
    runTask(lock->unlock(u"1234"_s));
    runTask(lock->setHideSourceAdult(true));
    lock->lockSession();
    lib->live().categories().invalidateParentalLiveCaches();
    EXPECT_EQ(page({.groupName = u"Docs"_s}), QStringList{u"Arte"_s});
    EXPECT_EQ(page({}), (QStringList{u"Sport"_s, u"Arte"_s, u"Bravo"_s}));
}

// In memory, position keeps the collapsed order exactly, past the size where the collapse
// reads the whole-list family index.
TEST_F(LivePagesTest, PositionKeepsTheCollapsedOrderOfALongList) {
    QList<MediaItem> many;
    QStringList expected;
    for (int i = 0; i < 1000; ++i) {
        // Descending names: a sort by name would reverse them.
        QString name = u"Ch "_s;
        for (int n = 999 - i; n > 0 || name.size() < 6; n /= 5)
            name.append(QChar(u"aeiou"_s.at(n % 5)));
        many.append(channel(u"c"_s + QString::number(i), name, u"s"_s, u"G"_s));
        expected.append(name);
    }
    lib->setCatalog(many);
    EXPECT_EQ(page({.limit = 2000}), expected);
    EXPECT_EQ(page({.limit = 3, .offset = 997}), expected.mid(997));
}

// Three Xtream categories and an empty tab: the warm-up loads categories one by one until a
// page of the selection has a channel.
TEST_F(LivePagesTest, WarmUpLoadsCategoriesUntilAPageHasAChannel) {
    struct Case {
        const char* name;
        const char* streams;
        int loads;
        QStringList first;
    };
    const Case cases[] = {
        {"past two empty categories",
         R"([{"stream_id":301,"name":"Kids One","category_id":"3"}])",
         3,
         {u"Kids One"_s}},
        {"the second has channels",
         R"([{"stream_id":201,"name":"Sport One","category_id":"2"},
             {"stream_id":301,"name":"Kids One","category_id":"3"}])",
         2,
         {u"Sport One"_s}},
        {"none has channels", "[]", 3, {}},
    };
    NetworkSettings s;
    s.dohResolvers.clear(); // nothing leaves 127.0.0.1
    NetworkSettings::install(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXtreamServer xtream;
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"},
                                     {"category_id":"2","category_name":"Sport"},
                                     {"category_id":"3","category_name":"Kids"}])");
        xtream.setLiveStreams(c.streams);
        runTask(lib->dispose());
        LibraryProviderOptions o = options();
        o.profileFolder = profileFolder() + u'/' + QString::fromLatin1(c.name).replace(u' ', u'-');
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(u"p-"_s + QString::fromLatin1(c.name).replace(u' ', u'-'),
                                                std::nullopt, std::move(o));
        IptvSource::Fields f;
        f.serverUrl = xtream.baseUrl();
        f.username = u"user"_s;
        f.password = u"pass"_s;
        lib->sources().setSources({sourceOf(u"x"_s, T::xtream, u"X"_s, f)});
        runTask(lib->store().saveSources(lib->sources().sources()));

        // No category rows yet: the warm-up fetches them first.
        runTask(pages().ensureLiveListingsWarm(QSet<QString>{u"x"_s}));
        EXPECT_EQ(xtream.requests("get_live_categories"), 1);
        EXPECT_EQ(xtream.requests("get_live_streams"), c.loads);
        EXPECT_EQ(page({.limit = 1, .sourceIds = QSet<QString>{u"x"_s}}), c.first);
    }
    NetworkSettings::restoreDefaults();
}

// The player's switcher: the playing channel's group without it and its other copies, at most
// 24 of the first 32; a blank group falls back to the favourites, then the recents.
TEST_F(LivePagesTest, PeerChannels) {
    QList<MediaItem> group;
    for (int i = 0; i < 100; ++i)
        group.append(channel(u"g"_s + QString::number(i),
                             u"Chan "_s + QString::number(i).rightJustified(3, u'0'), u"s"_s, u"Movies"_s));
    // A second row of the playing channel's stream (another id) must not show either.
    MediaItem::Data copy = group.at(1).data();
    copy.id = u"g1-copy"_s;
    group.insert(2, MediaItem(copy));
    const MediaItem playing = group.at(1);
    const MediaItem blank = channel(u"b"_s, u"Blank"_s, u"s"_s, u"  "_s);

    const auto expectEmptyForYou = [](const PlayerPeerChannels& peers) {
        EXPECT_EQ(peers.source, PlayerPeerSource::forYou);
        EXPECT_EQ(peers.category, std::nullopt);
        EXPECT_TRUE(peers.channels.isEmpty());
    };
    const auto check = [&](const PlayerPeerChannels& peers, const char* home) {
        SCOPED_TRACE(home);
        EXPECT_EQ(peers.source, PlayerPeerSource::category);
        EXPECT_EQ(peers.category, u"Movies"_s);
        ASSERT_EQ(peers.channels.size(), LivePages::kPeerShown);
        for (const MediaItem& p : peers.channels) {
            EXPECT_NE(p.streamId(), playing.streamId());
            EXPECT_LT(p.id().mid(1).toInt(), LivePages::kPeerPage);
        }
        EXPECT_EQ(peers.channels.first().id(), u"g0"_s);
        EXPECT_EQ(peers.channels.at(1).id(), u"g2"_s);
    };

    lib->setCatalog(group + QList<MediaItem>{blank});
    check(pages().playerPeerChannelsFor(playing), "memory");
    expectEmptyForYou(pages().playerPeerChannelsFor(blank));
    // From the live channel index once it is built: the first 32 of the group.
    runTask(lib->live().store().ensureLiveIndex(std::chrono::milliseconds(0)));
    ASSERT_TRUE(lib->live().store().hasLiveIndex());
    check(pages().playerPeerChannelsFor(playing), "index");
    // A blank group: the recents, then the favourites, never the playing channel itself.
    runTask(lib->live().pins().recordChannelVisit(group.at(5)));
    runTask(lib->live().pins().recordChannelVisit(blank));
    PlayerPeerChannels peers = pages().playerPeerChannelsFor(blank);
    EXPECT_EQ(peers.source, PlayerPeerSource::forYou);
    EXPECT_EQ(titlesOf(peers.channels), QStringList{group.at(5).title()});
    runTask(lib->live().pins().toggleFavoriteChannel(blank));
    runTask(lib->live().pins().toggleFavoriteChannel(group.at(7)));
    peers = pages().playerPeerChannelsFor(blank);
    EXPECT_EQ(peers.source, PlayerPeerSource::favorites);
    EXPECT_EQ(peers.category, std::nullopt);
    EXPECT_EQ(titlesOf(peers.channels), QStringList{group.at(7).title()});
    runTask(lib->live().pins().toggleFavoriteChannel(blank));
    runTask(lib->live().pins().toggleFavoriteChannel(group.at(7)));

    runTask(lib->liveDb().replaceSourceLive(group + QList<MediaItem>{blank}, {}, {}, u"s"_s));
    lib->live().markLiveDbOn();
    check(runTask(pages().playerPeerChannelsForAsync(playing)), "database");
    // The synchronous form reads no database: nothing of the group.
    EXPECT_EQ(pages().playerPeerChannelsFor(playing).source, PlayerPeerSource::forYou);
    // A blank group asks no page: the recents visited above.
    peers = runTask(pages().playerPeerChannelsForAsync(blank));
    EXPECT_EQ(peers.source, PlayerPeerSource::forYou);
    EXPECT_EQ(titlesOf(peers.channels), QStringList{group.at(5).title()});
}

// Language pages: the channels of the groups that fit the locale, best group first, each once,
// paged through every group; a locale that fits no group has no channels.
TEST_F(LivePagesTest, LanguagePages) {
    // Vowels only: no quality tag can make two of them one family.
    const auto name = [](int i) {
        QString n = u"Ch "_s;
        for (int k = i + 1; k > 0; k /= 5)
            n.append(u"aeiou"_s.at(k % 5));
        return n;
    };
    const auto groupOf = [&](const QString& group, int count, int first) {
        QList<MediaItem> out;
        for (int i = first; i < first + count; ++i)
            out.append(channel(u"c"_s + QString::number(i), name(i), u"s"_s, group));
        return out;
    };
    const IptvLocale fr{u"fr"_s, u"FR"_s};
    struct Case {
        const char* name;
        int firstGroup;
        int limit;
        int offset;
        int fromFirst; // how many of the first group, from the offset on
        int fromSecond;
    };
    const Case cases[] = {
        {"offset 50 over 70 and 40", 70, 50, 50, 20, 30},
        // The first group takes two pages of 80.
        {"offset 50 over 120 and 40", 120, 100, 50, 70, 30},
        {"everything", 70, 500, 0, 70, 40},
        {"past the end", 70, 50, 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MediaItem> alpha = groupOf(u"FR | Alpha"_s, c.firstGroup, 0);
        const QList<MediaItem> beta = groupOf(u"FR | Beta"_s, 40, 1000);
        lib->setCatalog(alpha + beta + groupOf(u"UK | Other"_s, 10, 2000));
        // Both fit the locale as well; the names order them.
        ASSERT_EQ(IptvLocaleHints::rankGroups({u"FR | Beta"_s, u"UK | Other"_s, u"FR | Alpha"_s}, fr),
                  (QStringList{u"FR | Alpha"_s, u"FR | Beta"_s}));
        QStringList expected = titlesOf(alpha.mid(c.offset, c.fromFirst));
        expected += titlesOf(beta.mid(std::max(0, c.offset - int(alpha.size())), c.fromSecond));
        EXPECT_EQ(titlesOf(runTask(pages().pageLocaleLiveChannels(c.limit, fr, c.offset))), expected);
    }
    // A channel listed in two fitting groups comes once, where it first occurs.
    QList<MediaItem> twice = groupOf(u"FR | Alpha"_s, 3, 0);
    MediaItem::Data again = twice.at(1).data();
    again.group = u"FR | Beta"_s;
    lib->setCatalog(twice + groupOf(u"FR | Beta"_s, 2, 1000) + QList<MediaItem>{MediaItem(again)});
    EXPECT_EQ(titlesOf(runTask(pages().pageLocaleLiveChannels(50, fr))),
              (QStringList{name(0), name(1), name(2), name(1000), name(1001)}));
    EXPECT_TRUE(runTask(pages().pageLocaleLiveChannels(50, {u"ja"_s, u"JP"_s})).isEmpty());
    EXPECT_TRUE(runTask(pages().pageLocaleLiveChannels(0, fr)).isEmpty());
}

// The indexed page: nothing without an index; with one, a group's first channels, each family
// as the copy that would play (this run's choice, else the automatic best, UHD allowed) under
// the family title, with the family's size remembered.
TEST_F(LivePagesTest, IndexedPages) {
    lib->setCatalog(sChannels + tChannels);
    EXPECT_TRUE(pages().indexedLivePage(u"News"_s, 32).isEmpty());
    runTask(lib->live().store().ensureLiveIndex(std::chrono::milliseconds(0)));
    ASSERT_TRUE(lib->live().store().hasLiveIndex());
    struct Case {
        QString group;
        int count;
        QStringList ids;
    };
    const Case cases[] = {
        {u"News"_s, 32, {u"n-4k"_s}},
        {QString(), 32, {u"n-4k"_s, u"sp"_s, u"ar"_s, u"br"_s, u"kz"_s}},
        {QString(), 2, {u"n-4k"_s, u"sp"_s}},
        {u"Weather"_s, 32, {}},
        {u"News"_s, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString() + " " + std::to_string(c.count));
        QStringList ids;
        for (const MediaItem& m : pages().indexedLivePage(c.group, c.count))
            ids.append(m.id());
        EXPECT_EQ(ids, c.ids);
    }
    const QList<MediaItem> news = pages().indexedLivePage(u"News"_s, 1);
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news.at(0).title(), u"News"_s);
    EXPECT_EQ(lib->live().families().liveVariantCount(news.at(0)), 3);
    runTask(lib->live().families().setSessionLiveQuality(sChannels.at(0)));
    EXPECT_EQ(pages().indexedLivePage(u"News"_s, 1).at(0).id(), u"n-hd"_s);
}

} // namespace
} // namespace zelv::test
