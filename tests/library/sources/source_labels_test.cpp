// Play URLs with credentials, advertising tags, source labels with their fallbacks, and healing.

#include "../core/library_test_env.h"
#include "foundation/network/dns_fallback_http_client.h"
#include "foundation/network/network_settings.h"
#include "library/history/history_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "source_fixtures.h"
#include "storage/stores/library_store.h"
#include "support/fake_stalker_server.h"

#include <QEventLoop>
#include <QTimer>

namespace zelv::test {
namespace {

using T = IptvSourceType;
using O = MediaOrigin;

// Gives each test a library from makeLibrary() and disposes whichever library the member holds at
// the end, so a test may put another one in its place.
class SourceLabels : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
    }
    void TearDown() override {
        // The library is disposed while it still exists, then destroyed, and both happen before
        // the base class takes its environment down. Restoring the network settings here undoes
        // what a test installed, even when a failed assertion ended it early.
        runTask(lib->dispose());
        lib.reset();
        NetworkSettings::restoreDefaults();
        LibraryTestEnv::TearDown();
    }
    std::unique_ptr<LibraryProvider> lib;
};

IptvSource xtreamSource(QString id, QString server, QString alternate = {}) {
    IptvSource::Fields f;
    f.serverUrl = std::move(server);
    // With no alternate given, the field keeps its default instead of being set to an empty
    // address.
    if (!alternate.isEmpty()) f.alternateServerUrl = std::move(alternate);
    f.extraServerUrls = {QStringLiteral("http://extra.test:8080")};
    f.username = QStringLiteral("alice");
    f.password = QStringLiteral("s3cret");
    return sourceOf(std::move(id), T::xtream, QStringLiteral("X"), f);
}

// Credentials only go to the source's own scheme, host and port.
TEST_F(SourceLabels, XtreamCredentialsGoOnlyToTheSourcesOwnHosts) {
    // The main server is written with a capital letter and a trailing slash while the play URLs
    // use lower case, so the host comparison has to ignore case. The alternate names no port, so
    // the play URL with an explicit 443 matches only if the https default port is filled in.
    lib->sources().setSources({xtreamSource(QStringLiteral("x1"), QStringLiteral("http://Main.test:8080/"),
                                            QStringLiteral("https://alt.test")),
                               sourceOf(QStringLiteral("m1"), T::m3u)});
    struct Case {
        const char* sourceId;
        const char* playUrl;
        bool injected;
    };
    // The first four rows cover the main, alternate and extra servers. Each later x1 row differs
    // in port, scheme or host, and the last two have a source of another type and an id that is
    // not in the list.
    const Case cases[] = {
        {"x1", "http://main.test:8080/live/1.ts", true},
        {"x1", "https://alt.test/movie/9.mkv", true},
        {"x1", "https://alt.test:443/movie/9.mkv", true},
        {"x1", "http://extra.test:8080/series/4.mp4", true},
        {"x1", "http://main.test:9090/live/1.ts", false},  // other port
        {"x1", "https://main.test:8080/live/1.ts", false}, // other scheme
        {"x1", "http://evil.test/live/1.ts", false},       // another provider's host
        {"m1", "http://main.test:8080/live/1.ts", false},  // not an Xtream source
        {"gone", "http://main.test:8080/live/1.ts", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playUrl);
        const MediaItem item = itemOf(QStringLiteral("i"), O::iptvXtream, QString::fromUtf8(c.sourceId),
                                      QString::fromUtf8(c.playUrl));
        // An injected URL is checked for user name and password as neighbouring path segments. In
        // the other cases the play URL must come back unchanged, also when the source is unknown.
        const QString url = lib->sources().resolveXtreamStreamUrl(item);
        if (c.injected) {
            EXPECT_TRUE(url.contains(u"/alice/s3cret/")) << url.toStdString();
        } else {
            EXPECT_EQ(url, item.playUrl());
        }
    }
}

TEST_F(SourceLabels, StalkerLinksComeFromTheItemsOwnPortal) {
    // The portal is a real one on 127.0.0.1, reached through a real client.
    NetworkSettings settings;
    settings.dohResolvers.clear();
    NetworkSettings::install(settings);
    // The fixture's library uses the environment's own client, so it is disposed before the
    // assignment below destroys it. The client factory has to be in the options before they are
    // moved into the new library.
    runTask(lib->dispose());
    LibraryProviderOptions o = options();
    o.createDirectClient = [] { return createDnsFallbackHttpClient(); };
    lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
    FakeStalkerServer portal;
    // The command carries a player prefix, which the expected stream URL below no longer has.
    portal.setLinkCommand("ffmpeg http://cdn.test/play/stream.ts");
    IptvSource::Fields stalker;
    stalker.serverUrl = portal.url(QStringLiteral("/c/"));
    // For a Stalker source the user name field holds a MAC address.
    stalker.username = QStringLiteral("00:1A:79:00:00:01");
    // The M3U source is here for the last loop: its id exists, but its type has no portal to ask.
    lib->sources().setSources({sourceOf(QStringLiteral("st"), T::stalker, QStringLiteral("S"), stalker),
                               sourceOf(QStringLiteral("m"), T::m3u)});
    MediaItem::Data liveData, episodeData;
    liveData.kind = MediaKind::live;
    // The live item has an episode number too. The series value 0 expected below therefore shows
    // that the kind decides, not a number that happens to be absent.
    liveData.episodeNumber = 3;
    episodeData.kind = MediaKind::vod;
    episodeData.episodeNumber = 3;
    // The link the portal made, without its player prefix; a live channel asks for no episode.
    EXPECT_EQ(
        runTask(lib->sources().resolveStalkerStreamUrl(itemOf(
            QStringLiteral("a"), O::iptvStalker, QStringLiteral("st"), QStringLiteral("ffrt 1"), liveData))),
        QStringLiteral("http://cdn.test/play/stream.ts"));
    // The item's stored play URL is what the portal receives as cmd; it is a command to turn into
    // a link and not an address to open.
    EXPECT_EQ(portal.lastParam("create_link", "cmd"), "ffrt 1");
    EXPECT_EQ(portal.lastParam("create_link", "type"), "itv");
    EXPECT_EQ(portal.lastParam("create_link", "series"), "0");
    runTask(lib->sources().resolveStalkerStreamUrl(itemOf(
        QStringLiteral("b"), O::iptvStalker, QStringLiteral("st"), QStringLiteral("cmd"), episodeData)));
    // These read the parameters of the latest link request, so they have to follow the second
    // call. The vod kind changes the type and lets episode 3 through as the series.
    EXPECT_EQ(portal.lastParam("create_link", "cmd"), "cmd");
    EXPECT_EQ(portal.lastParam("create_link", "type"), "vod");
    EXPECT_EQ(portal.lastParam("create_link", "series"), "3");
    // A source of the wrong type and an unknown id must fail with the same message. A call that
    // returns normally is recorded as a failure by ADD_FAILURE.
    for (const char* sourceId : {"m", "gone"}) {
        try {
            runTask(lib->sources().resolveStalkerStreamUrl(itemOf(
                QStringLiteral("c"), O::iptvStalker, QString::fromUtf8(sourceId), QStringLiteral("cmd"))));
            ADD_FAILURE() << sourceId;
        } catch (const ZelvError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Stalker source not found for this item"));
        }
    }
}

TEST_F(SourceLabels, AdvertisingTagsComeFromTheItemElseItsSource) {
    IptvSource::Fields withTag;
    // The spaces around the source's tag are deliberate: the expected value has none, so the tag
    // must be trimmed.
    withTag.vastUrl = QStringLiteral(" https://ads.test/vast.xml ");
    lib->sources().setSources({sourceOf(QStringLiteral("s1"), T::custom, QStringLiteral("C"), withTag)});
    // An unset item tag means that the source is asked. A tag that is set ends the search, even
    // when it is blank.
    struct Case {
        std::optional<QString> itemTag;
        std::optional<QString> sourceId;
        std::optional<QString> expected;
    };
    // The ftp and hostless rows name a source with a usable tag and still expect nothing, so a
    // rejected item tag does not fall back to the source.
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("s1"), std::nullopt}, // blank item tag: no advertisement
        {std::nullopt, QStringLiteral("s1"), QStringLiteral("https://ads.test/vast.xml")},
        {std::nullopt, QStringLiteral("gone"), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("ftp://ads.test/v.xml"), QStringLiteral("s1"), std::nullopt},
        {QStringLiteral("https:///v.xml"), QStringLiteral("s1"), std::nullopt},
        {QStringLiteral("http://own.test/v"), QStringLiteral("s1"), QStringLiteral("http://own.test/v")},
    };
    for (const Case& c : cases) {
        MediaItem::Data d;
        d.vastUrl = c.itemTag;
        EXPECT_EQ(lib->sources().vastUrlFor(itemOf(QStringLiteral("i"), O::customCatalog, c.sourceId, {}, d)),
                  c.expected);
    }
}

TEST_F(SourceLabels, LabelsFallBackStepByStep) {
    IptvSource::Fields hosted;
    hosted.playlistUrl = QStringLiteral("https://www.cat.test/list.json");
    IptvSource::Fields hostless;
    hostless.playlistUrl = QStringLiteral("/data/list.json");
    IptvSource::Fields demo;
    demo.playlistUrl = QStringLiteral("asset://demo/catalog.json");
    IptvSource::Fields nyaa;
    nyaa.playlistUrl = QStringLiteral("https://feeds.test/nyaa.json");
    // The spaces in x1's name must not reach the label. c1 and c2 share the name "Custom catalog",
    // which is not shown as a label: c1 gets its host without the www part, and c2, whose path has
    // no host, gets nothing from its source.
    lib->sources().setSources({
        sourceOf(QStringLiteral("x1"), T::xtream, QStringLiteral(" Main TV ")),
        sourceOf(QStringLiteral("c1"), T::custom, QStringLiteral("Custom catalog"), hosted),
        sourceOf(QStringLiteral("c2"), T::custom, QStringLiteral("Custom catalog"), hostless),
        sourceOf(QStringLiteral("c3"), T::custom, QString(), demo),
        sourceOf(QStringLiteral("c4"), T::custom, QStringLiteral("Anime"), nyaa),
        sourceOf(QStringLiteral("j1"), T::jellyfin, QStringLiteral("Home")),
        sourceOf(QStringLiteral("j2"), T::jellyfin, QStringLiteral("Office")),
    });
    // This one entry lets the item with the same id and a stale source id find its way back to x1.
    lib->setCatalog({itemOf(QStringLiteral("known"), O::iptvXtream, QStringLiteral("x1"))});
    struct Case {
        MediaItem item;
        QString label;
    };
    // The rows go from the surest answer to the weakest: the item's own source, the catalogue
    // entry with the same id, the only source of the origin's type, the origin itself. The magnet
    // is matched by the index name in its tracker, which also occurs in c4's playlist URL.
    const Case cases[] = {
        {itemOf(QStringLiteral("a"), O::iptvXtream, QStringLiteral("x1")), QStringLiteral("Main TV")},
        {itemOf(QStringLiteral("b"), O::customCatalog, QStringLiteral("c1")), QStringLiteral("cat.test")},
        {itemOf(QStringLiteral("c"), O::customCatalog, QStringLiteral("c3")),
         QStringLiteral("Demo — open media")},
        // Stale source id, same item id in the catalogue: recovered.
        {itemOf(QStringLiteral("known"), O::url, QStringLiteral("old")), QStringLiteral("Main TV")},
        // No source id, the only enabled Xtream source.
        {itemOf(QStringLiteral("d"), O::iptvXtream, std::nullopt), QStringLiteral("Main TV")},
        // Two Jellyfin sources: the origin's label.
        {itemOf(QStringLiteral("e"), O::jellyfin, std::nullopt), QStringLiteral("Jellyfin")},
        // A hostless catalogue has no display name; its item falls through to the origin.
        {itemOf(QStringLiteral("f"), O::iptvM3u, QStringLiteral("c2")), QStringLiteral("M3U")},
        // A magnet from a torrent index, one matching catalogue.
        {itemOf(QStringLiteral("g"), O::torrent, std::nullopt,
                QStringLiteral("magnet:?xt=urn:btih:1&tr=nyaa.tracker")),
         QStringLiteral("Anime")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib->sources().sourceLabelFor(c.item), c.label) << c.item.id().toStdString();

    // A second matching catalogue makes the guess ambiguous: the torrent label.
    QList<IptvSource> more = lib->sources().sources();
    // This source has no playlist URL, so it can match the magnet only through its name.
    more.append(sourceOf(QStringLiteral("c5"), T::custom, QStringLiteral("Nyaa mirror")));
    lib->sources().setSources(more);
    const MediaItem magnet = itemOf(QStringLiteral("g"), O::torrent, std::nullopt,
                                    QStringLiteral("magnet:?xt=urn:btih:1&tr=nyaa.tracker"));
    // The expected label is taken from a torrent item without any hint, so the test does not
    // depend on the wording of that label.
    EXPECT_NE(lib->sources().sourceLabelFor(magnet), QStringLiteral("Anime"));
    EXPECT_EQ(lib->sources().sourceLabelFor(magnet),
              lib->sources().sourceLabelFor(itemOf(QStringLiteral("t"), O::torrent, std::nullopt)));

    // A series without a play URL takes the hint from its resume episode.
    const std::optional<MediaItem> resume = itemOf(QStringLiteral("ep"), O::url, std::nullopt,
                                                   QStringLiteral("magnet:?xt=urn:btih:2&dn=animetosho"));
    MediaItem::Data series;
    series.kind = MediaKind::series;
    // itemOf replaces an empty play URL with a made-up one, so the item is built with a
    // placeholder and the URL is cleared afterwards through copyWith.
    MediaItem s = itemOf(QStringLiteral("s"), O::url, std::nullopt, QStringLiteral("x"), series)
                      .copyWith(MediaItem::CopyWith{.playUrl = QString()});
    // The second match has to go first. With both catalogues in the list the guess would stay
    // ambiguous and the hint could not yield a name.
    more.removeLast();
    lib->sources().setSources(more);
    // Both the series and its resume episode have the plain URL origin, so the label can come only
    // from the episode's magnet.
    EXPECT_EQ(lib->sources().sourceLabelFor(s, resume), QStringLiteral("Anime"));
}

TEST_F(SourceLabels, TheNameIndexFollowsEveryNewList) {
    // The id stays the same and only the name changes. The label is read between the two lists so
    // that a name index kept from the first one would show up as "Old".
    lib->sources().setSources({sourceOf(QStringLiteral("a"), T::m3u, QStringLiteral("Old"))});
    const MediaItem item = itemOf(QStringLiteral("i"), O::iptvM3u, QStringLiteral("a"));
    EXPECT_EQ(lib->sources().sourceLabelFor(item), QStringLiteral("Old"));
    lib->sources().setSources({sourceOf(QStringLiteral("a"), T::m3u, QStringLiteral("New"))});
    EXPECT_EQ(lib->sources().sourceLabelFor(item), QStringLiteral("New"));
}

// A large catalogue's recovery index is built off the loop: labels fall back until it is ready,
// then the labels revision moves and listeners hear of it. A result for a catalogue replaced
// meanwhile is dropped; callers that need the answer now get it at once.
TEST_F(SourceLabels, TheRecoveryIndexOfALargeCatalogueIsBuiltOffTheLoop) {
    // Two Xtream sources rule out the guess that takes the only source of a type, so an item
    // without a usable source id gets the origin's label until the index is ready.
    lib->sources().setSources({sourceOf(QStringLiteral("x1"), T::xtream, QStringLiteral("Main")),
                               sourceOf(QStringLiteral("x2"), T::xtream, QStringLiteral("Second"))});
    auto catalogOwnedBy = [](const QString& owner) {
        QList<MediaItem> items;
        // The comparison includes the limit, so the catalogue has one item more than
        // kRecoveryIndexLoopItems.
        for (qsizetype i = 0; i <= SourcesTheme::kRecoveryIndexLoopItems; ++i)
            items.append(itemOf(QStringLiteral("v") + QString::number(i), O::iptvXtream, owner));
        return items;
    };
    // This id occurs in both catalogues under different owners, so the label it gets tells which
    // catalogue the index was built from.
    const MediaItem stale = itemOf(QStringLiteral("v7"), O::iptvXtream, QStringLiteral("removed"));
    const QString fallback =
        lib->sources().sourceLabelFor(itemOf(QStringLiteral("t"), O::iptvXtream, std::nullopt));
    // Waits for the next notification (a failsafe ends a test that would hang).
    auto waitForChange = [this] {
        // The wait sees only notifications sent after the connection is made. The timer has the
        // loop as its context object, so it cannot fire once the loop is gone.
        QEventLoop loop;
        QObject::connect(lib.get(), &ChangeNotifier::changed, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, [&loop] {
            ADD_FAILURE() << "no notification";
            loop.quit();
        });
        loop.exec();
    };

    lib->setCatalog(catalogOwnedBy(QStringLiteral("x1")));
    // Read after the catalogue is set, so that only changes from here on count.
    const int revision = lib->sources().sourceLabelsRevision();
    EXPECT_EQ(lib->sources().sourceLabelFor(stale), fallback);
    // Replaced before the first build is back: only the second one counts.
    lib->setCatalog(catalogOwnedBy(QStringLiteral("x2")));
    EXPECT_EQ(lib->sources().sourceLabelFor(stale), fallback);
    waitForChange();
    // One step and not two: the result for the replaced catalogue must neither move the revision
    // nor be used. "Main" as the label below would mean that it was.
    EXPECT_EQ(lib->sources().sourceLabelsRevision(), revision + 1);
    EXPECT_EQ(lib->sources().sourceLabelFor(stale), QStringLiteral("Second"));

    // The answer-now path walks the catalogue itself.
    lib->setCatalog(catalogOwnedBy(QStringLiteral("x1")));
    // No event loop runs between setting the catalogue and this call, so the answer cannot have
    // come from a background build. The label asked for next finds the owner as well, and the
    // revision stays where it was because no build has reported back.
    EXPECT_EQ(lib->sources().recoveredSourceIdFor(stale), QStringLiteral("x1"));
    EXPECT_EQ(lib->sources().sourceLabelFor(stale), QStringLiteral("Main"));
    EXPECT_EQ(lib->sources().sourceLabelsRevision(), revision + 1);
}

// Healing: a unique key heals to its source when the kinds match; a shared key, a key of another
// kind of provider, or an unreadable source list heals nothing.
TEST_F(SourceLabels, HealingAttachesOrphansOnlyToAClearOwnerOfTheirKind) {
    lib->sources().setSources({sourceOf(QStringLiteral("x1"), T::xtream),
                               sourceOf(QStringLiteral("x2"), T::xtream),
                               sourceOf(QStringLiteral("m1"), T::m3u)});
    MediaItem::Data unique, shared, other;
    // The catalogue's stream id has spaces around it and the history entry's has none, so keys
    // must be trimmed before they are compared.
    unique.streamId = QStringLiteral(" 101 ");
    shared.streamId = QStringLiteral("202");
    other.streamId = QStringLiteral("303");
    // Stream id 101 has one owner, 202 belongs to both Xtream sources, and 303 belongs to the M3U
    // source only.
    lib->setCatalog({
        itemOf(QStringLiteral("c1"), O::iptvXtream, QStringLiteral("x1"), {}, unique),
        itemOf(QStringLiteral("c2"), O::iptvXtream, QStringLiteral("x1"), {}, shared),
        itemOf(QStringLiteral("c3"), O::iptvXtream, QStringLiteral("x2"), {}, shared),
        itemOf(QStringLiteral("c4"), O::iptvM3u, QStringLiteral("m1"), {}, other),
    });
    MediaItem::Data h1, h2, h3;
    h1.streamId = QStringLiteral("101");
    h2.streamId = QStringLiteral("202");
    h3.streamId = QStringLiteral("303");
    lib->history().setHistory({
        itemOf(QStringLiteral("h1"), O::iptvXtream, QStringLiteral("removed"), {}, h1),
        itemOf(QStringLiteral("h2"), O::iptvXtream, QStringLiteral("removed"), {}, h2), // ambiguous
        itemOf(QStringLiteral("h3"), O::iptvXtream, QStringLiteral("removed"), {}, h3), // an M3U source's id
        itemOf(QStringLiteral("c4"), O::iptvM3u, QStringLiteral("removed")),            // by item id
    });
    // The history entries point to a source that no longer exists, while this one has no source id
    // at all; both count as orphans.
    lib->setWatchlist({itemOf(QStringLiteral("w1"), O::iptvXtream, std::nullopt, {}, h1)});
    int syncable = 0;
    lib->onSyncableChange = [&](bool) { ++syncable; };
    EXPECT_TRUE(runTask(lib->sources().healOrphanedSourceIds()));
    const QList<MediaItem>& h = lib->history().history();
    // The first entry heals by stream id and the last by item id, as it has no stream id. The two
    // in between must keep their old source id instead of getting a guessed one.
    EXPECT_EQ(h[0].sourceId(), QStringLiteral("x1"));
    EXPECT_EQ(h[1].sourceId(), QStringLiteral("removed"));
    EXPECT_EQ(h[2].sourceId(), QStringLiteral("removed"));
    EXPECT_EQ(h[3].sourceId(), QStringLiteral("m1"));
    EXPECT_EQ(lib->watchlist()[0].sourceId(), QStringLiteral("x1"));
    // Three items in two lists were healed, but the change is announced once for the whole run.
    EXPECT_EQ(syncable, 1);
    // Reads the watchlist back from the store, so the healed id must have been saved and not just
    // changed in memory. On an empty list value(0) returns a default item, which fails the
    // comparison instead of going out of range.
    EXPECT_EQ(runTask(lib->store().loadWatchlist()).value(0).sourceId(), QStringLiteral("x1"));
    // Nothing left to heal: nothing saved.
    EXPECT_FALSE(runTask(lib->sources().healOrphanedSourceIds()));
    EXPECT_EQ(syncable, 1);
}

TEST_F(SourceLabels, VodCountForSourceCountsFilmsAndSeriesElseTheFallback) {
    MediaItem::Data series, live;
    series.kind = MediaKind::series;
    live.kind = MediaKind::live;
    // Item a keeps the default kind and is counted along with the series; the live items are not.
    lib->vod().setVodStreamCache({
        {QStringLiteral("a"), itemOf(QStringLiteral("a"), O::iptvM3u, QStringLiteral("s1"))},
        {QStringLiteral("b"), itemOf(QStringLiteral("b"), O::iptvM3u, QStringLiteral("s1"), {}, series)},
        {QStringLiteral("c"), itemOf(QStringLiteral("c"), O::iptvM3u, QStringLiteral("s1"), {}, live)},
        {QStringLiteral("d"), itemOf(QStringLiteral("d"), O::iptvM3u, QStringLiteral("s2"), {}, live)},
    });
    // For s1 the fallback of 7 is ignored because two items count. s2 has just a live channel, so
    // its count is zero and the fallback is returned, as it is for a source with no items.
    EXPECT_EQ(lib->sources().vodCountForSource(QStringLiteral("s1"), 7), 2);
    EXPECT_EQ(lib->sources().vodCountForSource(QStringLiteral("s2"), 7), 7);
    EXPECT_EQ(lib->sources().vodCountForSource(QStringLiteral("none"), 0), 0);
}

} // namespace
} // namespace zelv::test
