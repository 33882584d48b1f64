// The per-source sync over real databases and a real nginx on 127.0.0.1 serving playlists:
// the whole road from an add to channels and titles, the guard, the background slots, the
// failure record and removal during a sync.

#include "../core/library_test_env.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "l10n/app_localizations.h"
#include "library/core/not_built_calls.h"
#include "library/guide/library_epg.h"
#include "library/live/live_shelves.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "source_fixtures.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/log_capture.h"
#include "support/proxy_servers.h"

#include <QFile>
#include <QTimer>

namespace zelv::test {
namespace {

using T = IptvSourceType;

const char* const kFullPlaylist = "#EXTM3U url-tvg=\"http://guide.test/epg.xml\"\n"
                                  "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\n"
                                  "http://a.test/live/1.ts\n"
                                  "#EXTINF:-1 tvg-id=\"two\" group-title=\"News\",Two\n"
                                  "http://a.test/live/2.ts\n"
                                  "#EXTINF:-1 tvg-id=\"three\" group-title=\"Sports\",Three\n"
                                  "http://a.test/live/3.ts\n"
                                  "#EXTINF:-1 group-title=\"Movies\",Film A (2020)\n"
                                  "http://a.test/movie/a.mp4\n"
                                  "#EXTINF:-1 group-title=\"Movies\",Film B (2021)\n"
                                  "http://a.test/movie/b.mp4\n";

const char* const kLiveOnlyPlaylist = "#EXTM3U\n"
                                      "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\n"
                                      "http://a.test/live/1.ts\n"
                                      "#EXTINF:-1 tvg-id=\"two\" group-title=\"News\",Two\n"
                                      "http://a.test/live/2.ts\n"
                                      "#EXTINF:-1 tvg-id=\"three\" group-title=\"Sports\",Three\n"
                                      "http://a.test/live/3.ts\n";

class SourceSync : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        NetworkSettings s;
        s.dohResolvers.clear();
        NetworkSettings::install(s);
        nginx = std::make_unique<NginxServer>();
        LibraryProviderOptions o = options();
        o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
        lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
        lib->markHomeRevealSettled(QStringLiteral("test"));
        // Zero-length waits of the fake timers complete as the loop turns.
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runDue(); });
        pump.start();
    }
    void TearDown() override {
        pump.stop();
        if (lib) runTask(lib->dispose());
        lib.reset();
        nginx.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }

    void serve(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u"/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

    // An m3u source on the list, as an add would store it.
    IptvSource m3u(const QString& id, const QString& file, IptvSource::Fields extra = {}) {
        extra.playlistUrl = nginx->url(file);
        return sourceOf(id, T::m3u, id, std::move(extra));
    }
    void install(QList<IptvSource> sources) { lib->sources().setSources(std::move(sources)); }
    // Runs `during` each time a playlist's parse starts (the middle of its sync, before its write).
    void onPlaylistParse(QObject& context, std::function<void()> during) {
        QObject::connect(lib.get(), &LibraryCore::sourceSyncStatusChanged, &context,
                         [this, during](const QString& sourceId) {
                             if (lib->syncStatusFor(sourceId) == lib->uiL10n().sourceSyncParsingPlaylist())
                                 during();
                         });
    }
    IptvSource record(const QString& id) const { return *lib->sources().sourceById(id); }

    QStringList liveIds(const QString& sourceId) {
        LivePageQuery q;
        q.sourceId = sourceId;
        q.limit = 100;
        QStringList ids;
        for (const LiveListingEntry& e : runTask(lib->liveDb().pageListings(q)))
            ids.append(e.item.id());
        ids.sort();
        return ids;
    }
    QSet<QString> vodIds(const QString& sourceId) { return runTask(lib->vodDb().idsForSource(sourceId)); }

    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<LibraryProvider> lib;
    QTimer pump;
};

// The main road: an added playlist lands in both databases with the record's counts; a re-sync
// keeps every id; a playlist that lost its titles removes them.
TEST_F(SourceSync, AddedPlaylistFillsBothDatabasesAndResyncKeepsIds) {
    serve(QStringLiteral("list.m3u"), kFullPlaylist);
    Promise<> synced;
    lib->sync().syncSourceHook = [this, synced](QString id, bool blockUi, bool refreshVod,
                                                QString reason) mutable -> QCoro::Task<> {
        EXPECT_EQ(reason, u"add-m3u");
        co_await lib->sync().syncSource(id, blockUi, reason, refreshVod, true);
        synced.complete();
    };
    const IptvSource added =
        runTask(lib->sources().addM3uSource(QStringLiteral("Home"), nginx->url(QStringLiteral("list.m3u"))));
    runTask([](Promise<> p) -> QCoro::Task<> { co_await p; }(synced));
    lib->sync().syncSourceHook = {};

    const QString id = added.id();
    EXPECT_EQ(liveIds(id).size(), 3);
    EXPECT_EQ(vodIds(id).size(), 2);
    EXPECT_TRUE(lib->live().hasLiveDb());
    EXPECT_TRUE(lib->vod().useVodDb());
    EXPECT_TRUE(lib->live().liveDbSourceIds().contains(id));
    EXPECT_TRUE(lib->vod().vodDbSourceIds().contains(id));
    EXPECT_EQ(record(id).channelCount(), 3);
    EXPECT_EQ(record(id).vodCount(), 2);
    EXPECT_EQ(record(id).lastSyncedAt(), clock.now());
    EXPECT_EQ(record(id).lastVodSyncedAt(), clock.now());
    EXPECT_EQ(record(id).epgUrl(), QStringLiteral("http://guide.test/epg.xml"));
    EXPECT_FALSE(lib->sync().error());
    EXPECT_FALSE(lib->syncingSourceIds().contains(id));
    EXPECT_EQ(lib->debugSyncPhase(), u"-");
    // The stored list is the one in memory.
    const QList<IptvSource> stored = runTask(lib->store().loadSources());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().channelCount(), 3);

    const QStringList live = liveIds(id);
    const QSet<QString> vod = vodIds(id);
    clock.advanceSeconds(60);
    runTask(lib->sync().syncSource(id, true, QStringLiteral("manual"), false, true));
    EXPECT_EQ(liveIds(id), live);
    EXPECT_EQ(vodIds(id), vod);
    EXPECT_EQ(record(id).lastSyncedAt(), clock.now());

    serve(QStringLiteral("list.m3u"), kLiveOnlyPlaylist);
    clock.advanceSeconds(60);
    runTask(lib->sync().syncSource(id, false, QStringLiteral("idle-source-sync"), false, true));
    EXPECT_EQ(liveIds(id), live);
    EXPECT_TRUE(vodIds(id).isEmpty());
    EXPECT_FALSE(lib->vod().vodDbSourceIds().contains(id));
    EXPECT_EQ(record(id).vodCount(), 0);
    EXPECT_EQ(record(id).lastVodSyncedAt(), clock.now());
    EXPECT_EQ(record(id).channelCount(), 3);
}

// A playlist of 2,500 films, then the same films all renamed and 100 of them gone: the re-sync
// writes them over the committed rows at once (a bulk change), and the catalogue holds exactly
// the new set, searchable, with the record's count.
TEST_F(SourceSync, ALargePlaylistWhoseFilmsAllChangeIsReplacedWhole) {
    auto playlist = [](const char* word, int from) {
        QByteArray body =
            "#EXTM3U\n#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://a.test/live/1.ts\n";
        for (int i = from; i < 2500; ++i)
            body += "#EXTINF:-1 group-title=\"Movies " + QByteArray::number(i % 40) + "\"," + word + " " +
                    QByteArray::number(i) + "\nhttp://a.test/movie/" + QByteArray::number(i) + ".mp4\n";
        return body;
    };
    serve(QStringLiteral("big.m3u"), playlist("Before", 0));
    install({m3u(QStringLiteral("big"), QStringLiteral("big.m3u"))});
    runTask(lib->sync().syncSource(QStringLiteral("big"), true, QStringLiteral("manual"), true, true));
    ASSERT_EQ(vodIds(QStringLiteral("big")).size(), 2500);

    serve(QStringLiteral("big.m3u"), playlist("After", 100));
    clock.advanceSeconds(60);
    runTask(lib->sync().syncSource(QStringLiteral("big"), true, QStringLiteral("manual"), true, true));
    EXPECT_FALSE(lib->sync().error());
    EXPECT_EQ(vodIds(QStringLiteral("big")).size(), 2400);
    EXPECT_EQ(record(QStringLiteral("big")).vodCount(), 2400);
    QSet<QString> titles;
    for (const MediaItem& m :
         runTask(lib->vodDb().searchFts({.query = QStringLiteral("after"), .limit = 5000})))
        titles.insert(m.title());
    EXPECT_EQ(titles.size(), 2400);
    EXPECT_TRUE(titles.contains(QStringLiteral("After 2499")));
    EXPECT_TRUE(titles.contains(QStringLiteral("After 100")));
    EXPECT_FALSE(titles.contains(QStringLiteral("After 99")));
    EXPECT_TRUE(runTask(lib->vodDb().searchFts({.query = QStringLiteral("before")})).isEmpty());
}

// A playlist that parses to nothing is refused: for a source that has rows the refusal keeps
// the rows and counts and is recorded like any failure; a new source stays unsynced with the
// failure to show, never a synced source with nothing in it.
TEST_F(SourceSync, EmptyPlaylistNeverWipesASourceWithRows) {
    // No guide named: a guide reload started by the first sync would still be setting the
    // source's status when the refused sync's status is read.
    QByteArray noGuide(kFullPlaylist);
    noGuide.replace(" url-tvg=\"http://guide.test/epg.xml\"", "");
    serve(QStringLiteral("a.m3u"), noGuide);
    serve(QStringLiteral("empty.m3u"), "#EXTM3U\n");
    install({m3u(QStringLiteral("a"), QStringLiteral("a.m3u")),
             m3u(QStringLiteral("new"), QStringLiteral("empty.m3u"))});
    runTask(lib->sync().syncSource(QStringLiteral("a"), true, QStringLiteral("manual"), false, true));
    ASSERT_EQ(liveIds(QStringLiteral("a")).size(), 3);

    serve(QStringLiteral("a.m3u"), "#EXTM3U\n#EXTINF:-1,Not an entry\n");
    clock.advanceSeconds(30);
    runTask(lib->sync().syncSource(QStringLiteral("a"), false, QStringLiteral("idle-source-sync")));
    EXPECT_EQ(lib->sync().error(), QStringLiteral("The playlist has no channels or titles"));
    EXPECT_EQ(liveIds(QStringLiteral("a")).size(), 3);
    EXPECT_EQ(vodIds(QStringLiteral("a")).size(), 2);
    EXPECT_EQ(record(QStringLiteral("a")).channelCount(), 3);
    EXPECT_EQ(record(QStringLiteral("a")).vodCount(), 2);
    EXPECT_EQ(record(QStringLiteral("a")).lastSyncedAt(), clock.now());
    EXPECT_FALSE(lib->syncStatusFor(QStringLiteral("a")));

    runTask(lib->sync().syncSource(QStringLiteral("new"), true, QStringLiteral("add-m3u")));
    EXPECT_EQ(lib->sync().sourceSyncError(QStringLiteral("new")),
              QStringLiteral("The playlist has no channels or titles"));
    EXPECT_FALSE(record(QStringLiteral("new")).lastSyncedAt());
    EXPECT_EQ(record(QStringLiteral("new")).channelCount(), 0);
    EXPECT_EQ(record(QStringLiteral("new")).vodCount(), 0);
    EXPECT_EQ(runTask(lib->liveDb().countChannels(QStringLiteral("new"))), 0);
}

// Each source keeps its own failure until its own next good sync; a failure stamps the record
// but leaves its counts and the catalogue alone; with rethrowErrors the caller hears of it.
TEST_F(SourceSync, FailuresStayWithTheirSource) {
    serve(QStringLiteral("b.m3u"), kFullPlaylist);
    IptvSource::Fields counted;
    counted.channelCount = 7;
    counted.vodCount = 4;
    install({m3u(QStringLiteral("a"), QStringLiteral("missing.m3u"), counted),
             m3u(QStringLiteral("b"), QStringLiteral("b.m3u"))});
    const MediaItem kept = itemOf(QStringLiteral("old"), MediaOrigin::iptvM3u, QStringLiteral("a"), {},
                                  MediaItem::Data{.kind = MediaKind::vod});
    const MediaItem foreign =
        itemOf(QStringLiteral("elsewhere"), MediaOrigin::url, QStringLiteral("__local__"));
    lib->setCatalog({kept, foreign});

    runTask(lib->sync().syncSource(QStringLiteral("a"), true));
    const QString failed = QStringLiteral("Failed to fetch M3U (404)");
    EXPECT_EQ(lib->sync().error(), failed);
    EXPECT_EQ(record(QStringLiteral("a")).lastSyncedAt(), clock.now());
    EXPECT_EQ(record(QStringLiteral("a")).channelCount(), 7);
    EXPECT_EQ(record(QStringLiteral("a")).vodCount(), 4);
    ASSERT_EQ(lib->catalog().size(), 2);

    runTask(lib->sync().syncSource(QStringLiteral("b"), true));
    EXPECT_FALSE(lib->sync().sourceSyncError(QStringLiteral("b")));
    EXPECT_EQ(lib->sync().sourceSyncError(QStringLiteral("a")), failed);
    EXPECT_EQ(lib->sync().error(), failed);

    try {
        runTask(lib->sync().syncSource(QStringLiteral("a"), true, QStringLiteral("deep-link-resync"), true,
                                       true));
        ADD_FAILURE() << "no failure";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"Failed to fetch M3U (404)");
    }
    EXPECT_FALSE(lib->syncingSourceIds().contains(QStringLiteral("a")));

    serve(QStringLiteral("missing.m3u"), kLiveOnlyPlaylist);
    runTask(lib->sync().syncSource(QStringLiteral("a"), true));
    EXPECT_FALSE(lib->sync().sourceSyncError(QStringLiteral("a")));
    EXPECT_FALSE(lib->sync().error());
    EXPECT_EQ(record(QStringLiteral("a")).channelCount(), 3);
    // Its old in-memory title is gone from the catalogue, which is written once; others' stay.
    ASSERT_EQ(lib->catalog().size(), 1);
    EXPECT_EQ(lib->catalog().first().id(), u"elsewhere");
    EXPECT_EQ(std::count_if(
                  persistence->writes.begin(), persistence->writes.end(),
                  [](const RecordingPersistence::Write& w) { return w.target == PersistTarget::catalog; }),
              1);
}

// Films and episodes of a playlist (a video file, an IMDb id for tvg-id, a film group) are
// titles: the live "In your language" shelf, which pages the live channels, never offers them.
TEST_F(SourceSync, FilmsOfAPlaylistNeverReachTheLiveShelves) {
    serve(QStringLiteral("mixed.m3u"),
          "#EXTM3U\n"
          "#EXTINF:-1 tvg-id=\"en.news\" group-title=\"English\",News\nhttp://a.test/live/1.ts\n"
          "#EXTINF:-1 tvg-id=\"en.film\" group-title=\"English\",Heat (1995)\nhttp://a.test/heat.mp4\n"
          "#EXTINF:-1 tvg-id=\"tt0113277\" group-title=\"English Series\",Show S01E01\nhttp://a.test/e/1\n"
          "#EXTINF:-1 group-title=\"English Movies\",Ronin (1998)\nhttp://a.test/get/2\n"
          "#EXTINF:-1 tvg-id=\"en.sport\" group-title=\"English\",Sport\nhttp://a.test/live/3.ts\n");
    install({m3u(QStringLiteral("m"), QStringLiteral("mixed.m3u"))});
    runTask(lib->sync().syncSource(QStringLiteral("m"), true, QStringLiteral("manual"), false, true));
    EXPECT_EQ(record(QStringLiteral("m")).channelCount(), 2);
    EXPECT_EQ(vodIds(QStringLiteral("m")).size(), 3);
    const QList<ForYouShelf> shelves = runTask(lib->live().shelves().buildForYouLiveShelves(
        {.locale = IptvLocale{QStringLiteral("en"), QStringLiteral("GB")}}));
    QStringList offered;
    for (const ForYouShelf& shelf : shelves)
        for (const MediaItem& item : shelf.items) {
            EXPECT_EQ(item.kind(), MediaKind::live) << item.title().toStdString();
            offered.append(item.title());
        }
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("News"), QStringLiteral("Sport")}));
}

// A playlist on the device is read, its relative entries resolved against its folder.
TEST_F(SourceSync, LocalPlaylistFile) {
    const QString folder = profileFolder() + QStringLiteral("-lists");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile f(folder + QStringLiteral("/home.m3u"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#EXTM3U\n#EXTINF:-1 tvg-id=\"one\",One\nhttp://a.test/live/1.ts\n"
            "#EXTINF:5400,Holiday (2019)\nvideos/holiday.mp4\n");
    f.close();
    IptvSource::Fields fields;
    fields.playlistUrl = f.fileName();
    install({sourceOf(QStringLiteral("l"), T::m3u, QStringLiteral("L"), fields)});
    runTask(lib->sync().syncSource(QStringLiteral("l"), true, QStringLiteral("manual"), false, true));
    EXPECT_EQ(record(QStringLiteral("l")).channelCount(), 1);
    EXPECT_EQ(record(QStringLiteral("l")).vodCount(), 1);
    EXPECT_EQ(vodIds(QStringLiteral("l")).size(), 1);
}

// The guide URL of a playlist header is taken only by a source without a guide of its own.
TEST_F(SourceSync, PlaylistGuideUrlOnlyFillsAGap) {
    serve(QStringLiteral("list.m3u"), kFullPlaylist);
    struct Case {
        const char* name;
        std::optional<QString> epgUrl;
        std::optional<QString> epgSourceId;
        std::optional<QString> expected;
    };
    const QString header = QStringLiteral("http://guide.test/epg.xml");
    const QString own = QStringLiteral("http://own.test/guide.xml");
    const std::vector<Case> cases = {
        {"neither", std::nullopt, std::nullopt, header},
        {"own url", own, std::nullopt, own},
        {"guide source", std::nullopt, QStringLiteral("g"), std::nullopt},
    };
    QList<IptvSource> list;
    for (const Case& c : cases) {
        IptvSource::Fields f;
        f.epgUrl = c.epgUrl;
        f.epgSourceId = c.epgSourceId;
        list.append(m3u(QString::fromUtf8(c.name), QStringLiteral("list.m3u"), f));
    }
    install(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(
            lib->sync().syncSource(QString::fromUtf8(c.name), true, QStringLiteral("manual"), false, true));
        EXPECT_EQ(record(QString::fromUtf8(c.name)).epgUrl(), c.expected);
    }
}

// A remote playlist may name only remote guides; a local playlist, opened by the user, may name
// files beside it.
TEST_F(SourceSync, ARemotePlaylistNamesOnlyRemoteGuides) {
    const QByteArray body = "#EXTM3U url-tvg=\"/etc/guide.xml, http://g.test/a.xml,file:///tmp/b.xml\"\n"
                            "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://a.test/live/1.ts\n";
    serve(QStringLiteral("list.m3u"), body);
    const QString local = nginx->root() + QStringLiteral("/list.m3u");
    IptvSource::Fields localFields;
    localFields.playlistUrl = local;
    install({m3u(QStringLiteral("remote"), QStringLiteral("list.m3u")),
             sourceOf(QStringLiteral("local"), T::m3u, QStringLiteral("L"), localFields)});
    runTask(lib->sync().syncSource(QStringLiteral("remote"), true, QStringLiteral("manual"), false, true));
    EXPECT_EQ(record(QStringLiteral("remote")).epgUrl(), QStringLiteral("http://g.test/a.xml"));
    runTask(lib->sync().syncSource(QStringLiteral("local"), true, QStringLiteral("manual"), false, true));
    EXPECT_EQ(record(QStringLiteral("local")).epgUrl(),
              QStringLiteral("/etc/guide.xml, http://g.test/a.xml,file:///tmp/b.xml"));

    // Nothing remote named: no guide URL at all.
    serve(QStringLiteral("bare.m3u"), QByteArray(body).replace(" http://g.test/a.xml,", ""));
    install({m3u(QStringLiteral("bare"), QStringLiteral("bare.m3u"))});
    runTask(lib->sync().syncSource(QStringLiteral("bare"), true, QStringLiteral("manual"), false, true));
    EXPECT_FALSE(record(QStringLiteral("bare")).epgUrl());
}

// Guide-only sources store their record and hand the guide to the guide theme; without a URL
// they fail, and one that never synced is not stamped as if it had.
TEST_F(SourceSync, GuideOnlySources) {
    IptvSource::Fields withUrl;
    withUrl.epgUrl = QStringLiteral("http://guide.test/a.xml");
    IptvSource::Fields blank;
    blank.epgUrl = QStringLiteral("  ");
    install({sourceOf(QStringLiteral("g"), T::xmltv, QStringLiteral("G"), withUrl),
             sourceOf(QStringLiteral("b"), T::xmltv, QStringLiteral("B"), blank)});
    const QSet<QString> waitsForGuide{QStringLiteral("g")};

    runTask(lib->sync().syncSource(QStringLiteral("g"), false, QStringLiteral("manual"), true, true));
    EXPECT_EQ(record(QStringLiteral("g")).lastSyncedAt(), clock.now());
    EXPECT_EQ(lib->epgLoadingSourceIds(), waitsForGuide);
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("g")), QStringLiteral("Updating guide…"));
    EXPECT_TRUE(lib->epg().reloadPending());
    EXPECT_EQ(lib->epg().reloadReason(), QStringLiteral("soft-sync:xmltv"));

    runTask(lib->sync().syncSource(QStringLiteral("b")));
    EXPECT_EQ(lib->sync().error(), QStringLiteral("EPG / XMLTV URL is missing"));
    EXPECT_FALSE(record(QStringLiteral("b")).lastSyncedAt());
    EXPECT_EQ(lib->epgLoadingSourceIds(), waitsForGuide);
}

// The guard: a second request for a running sync returns at once (or fails when asked), and
// the running one is unaffected.
TEST_F(SourceSync, SecondRequestForARunningSyncIsNotQueued) {
    serve(QStringLiteral("a.m3u"), kLiveOnlyPlaylist);
    install({m3u(QStringLiteral("a"), QStringLiteral("a.m3u"))});
    // Every background slot is taken, so the first sync waits for one.
    ASSERT_TRUE(runTask(lib->acquireSoftSourceSyncSlot(QStringLiteral("test"))));
    ASSERT_TRUE(runTask(lib->acquireSoftSourceSyncSlot(QStringLiteral("test"))));
    QCoro::Task<> first =
        lib->sync().syncSource(QStringLiteral("a"), false, QStringLiteral("idle-source-sync"));
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("a")), QStringLiteral("Waiting for other sync…"));

    runTask(lib->sync().syncSource(QStringLiteral("a"), true));
    try {
        runTask(lib->sync().syncSource(QStringLiteral("a"), true, QStringLiteral("manual"), true, true));
        ADD_FAILURE() << "no failure";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"Source is already syncing");
    }
    try {
        runTask(lib->sync().syncSource(QStringLiteral("nope"), true, QStringLiteral("manual"), true, true));
        ADD_FAILURE() << "no failure";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"Source not found");
    }
    EXPECT_FALSE(lib->sync().error());

    lib->releaseSoftSourceSyncSlot();
    runTask(std::move(first));
    EXPECT_EQ(record(QStringLiteral("a")).channelCount(), 3);
    EXPECT_FALSE(lib->syncStatusFor(QStringLiteral("a")));
    lib->releaseSoftSourceSyncSlot();
}

// Before the home reveal one background sync runs at a time; the others wait in order.
TEST_F(SourceSync, BackgroundSyncsBeforeTheRevealRunOneAtATime) {
    runTask(lib->dispose());
    LibraryProviderOptions o = options();
    o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
    lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
    serve(QStringLiteral("a.m3u"), kLiveOnlyPlaylist);
    const QStringList ids = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QList<IptvSource> list;
    for (const QString& id : ids)
        list.append(m3u(id, QStringLiteral("a.m3u")));
    install(list);
    std::vector<int> slotsSeen;
    QObject context;
    onPlaylistParse(context, [&] { slotsSeen.push_back(lib->softSyncSlotsInUse()); });

    std::vector<QCoro::Task<>> running;
    for (const QString& id : ids)
        running.push_back(lib->sync().syncSource(id, false, QStringLiteral("add-m3u")));
    EXPECT_EQ(lib->softSyncSlotsInUse(), 1);
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("b")), QStringLiteral("Waiting for other sync…"));
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("c")), QStringLiteral("Waiting for other sync…"));
    for (auto& task : running)
        runTask(std::move(task));

    EXPECT_FALSE(slotsSeen.empty());
    for (int n : slotsSeen)
        EXPECT_EQ(n, 1);
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(record(id).channelCount(), 3);
    }
    EXPECT_EQ(lib->softSyncSlotsInUse(), 0);
    EXPECT_FALSE(lib->uiQuiet());
}

// A source removed while its sync waits for a slot ends that sync without an error and
// without a record; asked to, the sync reports "Source not found".
TEST_F(SourceSync, RemovalWhileWaitingForASlot) {
    for (const bool rethrow : {false, true}) {
        SCOPED_TRACE(rethrow);
        serve(QStringLiteral("a.m3u"), kLiveOnlyPlaylist);
        install({m3u(QStringLiteral("a"), QStringLiteral("a.m3u")),
                 m3u(QStringLiteral("b"), QStringLiteral("a.m3u"))});
        ASSERT_TRUE(runTask(lib->acquireSoftSourceSyncSlot(QStringLiteral("test"))));
        ASSERT_TRUE(runTask(lib->acquireSoftSourceSyncSlot(QStringLiteral("test"))));
        QCoro::Task<> waiting = lib->sync().syncSource(QStringLiteral("a"), false,
                                                       QStringLiteral("idle-source-sync"), false, rethrow);
        runTask(lib->sources().removeSource(QStringLiteral("a")));
        lib->releaseSoftSourceSyncSlot();
        QString failure;
        try {
            runTask(std::move(waiting));
        } catch (const ZelvError& e) {
            failure = e.message();
        }
        lib->releaseSoftSourceSyncSlot();
        EXPECT_EQ(failure, rethrow ? QStringLiteral("Source not found") : QString());
        EXPECT_FALSE(lib->sources().sourceById(QStringLiteral("a")));
        EXPECT_TRUE(liveIds(QStringLiteral("a")).isEmpty());
        const QList<IptvSource> stored = runTask(lib->store().loadSources());
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().id(), u"b");
        if (!rethrow) EXPECT_FALSE(lib->sync().error());
        EXPECT_EQ(lib->softSyncSlotsInUse(), 0);
    }
}

// A source removed while its playlist is parsed: the stage's writes refuse it, nothing of it
// reaches either database, and the sync ends quietly.
TEST_F(SourceSync, RemovalDuringTheStageWritesNothingBack) {
    serve(QStringLiteral("a.m3u"), kFullPlaylist);
    install({m3u(QStringLiteral("a"), QStringLiteral("a.m3u"))});
    std::optional<QCoro::Task<>> removal;
    QObject context;
    onPlaylistParse(context, [&] {
        if (!removal) removal.emplace(lib->sources().removeSource(QStringLiteral("a")));
    });
    runTask(lib->sync().syncSource(QStringLiteral("a"), true, QStringLiteral("manual")));
    ASSERT_TRUE(removal);
    runTask(std::move(*removal));
    EXPECT_FALSE(lib->sync().error());
    EXPECT_TRUE(lib->sources().sources().isEmpty());
    EXPECT_TRUE(liveIds(QStringLiteral("a")).isEmpty());
    EXPECT_TRUE(vodIds(QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(lib->live().liveDbSourceIds().contains(QStringLiteral("a")));
    EXPECT_TRUE(runTask(lib->store().loadSources()).isEmpty());
}

// A slow sync logs its summary as a warning and clears its status; a toggle and a rename made
// during the sync survive in the stored record.
TEST_F(SourceSync, StatusSummaryAndConcurrentToggle) {
    serve(QStringLiteral("a.m3u"), kFullPlaylist);
    install({m3u(QStringLiteral("a"), QStringLiteral("a.m3u"))});
    std::optional<QCoro::Task<>> toggle;
    QObject context;
    onPlaylistParse(context, [&] {
        if (!toggle) {
            clock.advanceSeconds(6);
            toggle.emplace([](LibraryProvider& l) -> QCoro::Task<> {
                co_await l.sources().setSourceEnabled(QStringLiteral("a"), false);
                co_await l.sources().renameSource(QStringLiteral("a"), QStringLiteral("Renamed"));
            }(*lib));
        }
    });
    LogCapture logs;
    runTask(lib->sync().syncSource(QStringLiteral("a"), true, QStringLiteral("manual")));
    runTask(std::move(*toggle));

    EXPECT_FALSE(record(QStringLiteral("a")).enabled());
    EXPECT_EQ(record(QStringLiteral("a")).name(), u"Renamed");
    EXPECT_EQ(record(QStringLiteral("a")).channelCount(), 3);
    const QStringList warned = logs.messages(LogLevel::Warning);
    EXPECT_TRUE(std::any_of(warned.begin(), warned.end(), [](const QString& m) {
        return m.startsWith(u"sync done in 6000ms type=m3u");
    })) << warned.join(u'\n').toStdString();
    EXPECT_FALSE(lib->syncStatusFor(QStringLiteral("a")));
}

TEST(SourceSyncFormat, ByteSizes) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, "0 B"},
                                           {1023, "1023 B"},
                                           {1024, "1 KB"},
                                           {1535, "1 KB"},
                                           {1536, "2 KB"},
                                           {1048575, "1024 KB"},
                                           {1048576, "1.0 MB"},
                                           {int64_t(1.5 * 1048576), "1.5 MB"}}) {
        EXPECT_EQ(SourceSyncTheme::formatByteSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

} // namespace
} // namespace zelv::test
