// Torrents in the program's own window, in the three layouts: a magnet typed into the library's
// Add magnet dialog, after the one-time privacy tip, plays in the player from a libtorrent seed
// on 127.0.0.1, the player names the torrent, a seek to 80 % plays on, and closing it forgets the
// torrent in the engine; a .torrent file's path typed there plays too, its seed found through
// opentracker, and the same file chosen with Pick .torrent plays, its end counting as watched once
// the engine has the film whole. A magnet whose only seed is aria2 plays. A custom catalogue's
// series whose episodes all name one season pack plays the episode clicked, and its film of a
// magnet plays and downloads for offline viewing from its page. Behind a SOCKS5 proxy with a
// login, a magnet the tracker alone knows stops with the proxy's reason while the password is
// wrong and plays once it is right.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/proxy_settings.h"
#include "services/downloads/download_manager.h"
#include "services/torrents/trevo_engine.h"
#include "services/torrents/trevo_torrent_stream_service.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/test_servers.h"
#include "support/torrent/torrent_seed.h"
#include "support/tracker_servers.h"
#include "ui/widgets/media_item_navigation.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// The row of a file dialog's list that shows the file, under item.
QQuickItem* itemShowingFile(QQuickItem* item, const QUrl& file) {
    if (!item) return nullptr;
    if (item->isVisible() && item->property("file").toUrl() == file) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = itemShowingFile(child, file)) return found;
    return nullptr;
}

// The engine answers 404 for a torrent it no longer knows.
bool forgottenTorrent(int64_t id) {
    try {
        runTask(TrevoEngine::instance()->client().details(id));
    } catch (const TrevoApiException& e) {
        return e.status() == 404;
    }
    return false;
}

class TorrentProgramScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        setenv("TREVO_ENGINE_CONFIG",
               R"({"listen_interfaces":"127.0.0.1:0","enable_dht":false,"enable_lsd":false,)"
               R"("enable_upnp":false,"enable_natpmp":false,"enable_ip_notifier":false,)"
               R"("allow_multiple_connections_per_ip":true})",
               1);
        TrevoNative::installLibraryPath(QStringLiteral(TREVO_ENGINE_LIBRARY));
        const QString film = seeds.path() + u"/Harbour (2019)/Harbour.2019.mp4"_s;
        QDir().mkpath(QFileInfo(film).path());
        ASSERT_TRUE(makeTestClip(film, 20));
        QFile f(film);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::vector<SeedFile> files{{"Harbour (2019)/Harbour.2019.mp4", f.readAll().toStdString()},
                                          {"Harbour (2019)/info.txt", "seeded here"}};
        // A .torrent names no peer: with opentracker on 127.0.0.1 the seed is found through it.
        SeedOptions options;
        if (OpentrackerServer::isInstalled()) {
            const std::string hash =
                TorrentSeed(seeds.path().toStdString(), "Harbour (2019)", files).infoHash();
            tracker = std::make_unique<OpentrackerServer>(QStringList{QString::fromStdString(hash)});
            options.tracker = tracker->announceUrl().toStdString();
        }
        seed = std::make_unique<TorrentSeed>(seeds.path().toStdString(), "Harbour (2019)", files, options);
        ASSERT_TRUE(seed->start());
        torrentFile = seeds.path() + u"/Harbour.torrent"_s;
        QFile out(torrentFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(seed->torrentBytes()));
    }

    // Types the link into the library's Add magnet dialog and adds it.
    static void addInDialog(InterfaceSession& session, const QString& link, const QString& shot) {
        if (QQuickItem* add = visibleItem(session, u"libraryAddMagnet"_s))
            session.click(add);
        else
            session.find(u"libraryMagnetDialog"_s)->setProperty("open", true);
        ASSERT_TRUE(waitVisible(session, u"libraryMagnetField"_s));
        QQuickItem* field = session.find(u"libraryMagnetField"_s)->property("input").value<QQuickItem*>();
        ASSERT_NE(field, nullptr);
        // A long link wraps onto up to three lines, the field growing with it; a short one keeps
        // one line.
        QQuickItem* box = session.find(u"libraryMagnetField"_s);
        const QFontMetricsF metrics(field->property("font").value<QFont>());
        field->setProperty("text", QString(u"magnet:?xt=urn:btih:"_s + QString(400, u'a')));
        session.settle();
        EXPECT_GT(field->property("contentHeight").toDouble(), 3 * metrics.height());
        EXPECT_NEAR(box->height(), 3 * metrics.height() + 20, 1);
        field->setProperty("text", link);
        session.settle();
        const double content = field->property("contentHeight").toDouble();
        EXPECT_NEAR(box->height(), std::max(40.0, std::min(content, 3 * metrics.height()) + 20), 1);
        session.screenshot(shot);
        session.click(session.find(u"libraryMagnetAdd"_s));
    }

    static QString playerTitle(InterfaceSession& session) {
        QQuickItem* title = session.find(u"playerTitle"_s);
        return title ? title->property("text").toString() : QString();
    }

    QTemporaryDir seeds;
    std::unique_ptr<OpentrackerServer> tracker;
    std::unique_ptr<TorrentSeed> seed;
    QString torrentFile;
};

TEST_P(TorrentProgramScreen, AMagnetAddedInTheLibraryPlaysAndIsForgottenWhenClosed) {
    const QString layout = QString::fromLatin1(GetParam());
    ScreenOptions options;
    options.layout = layout;
    if (layout == u"phone") options.size = {412, 915};
    if (layout == u"tv") options.size = {1280, 720};
    InterfaceSession session(options);
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    EXPECT_FALSE(lib->unavailableServices().contains(u"torrents"_s));
    session.router().go(u"/library"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"libraryMagnetDialog"_s) != nullptr; }));
    session.settle();
    addInDialog(session, QString::fromStdString(seed->magnet()), u"torrent-add-magnet-"_s + layout);
    if (HasFatalFailure()) return;
    // The first torrent brings the privacy tip, once; going on plays it.
    ASSERT_TRUE(waitVisible(session, u"shellDialogSecondary"_s));
    session.settle();
    session.screenshot(u"torrent-privacy-tip-"_s + layout);
    session.click(visibleItem(session, u"shellDialogSecondary"_s));

    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback);
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(800); }, 60000))
        << (playback->error() ? playback->error()->toStdString() : std::string("no error"));
    auto& torrents = dynamic_cast<TrevoTorrentStreamService&>(lib->torrentStreamService());
    const std::optional<int64_t> id = torrents.activeTorrentId();
    ASSERT_TRUE(id);
    session.settle();
    session.screenshot(u"torrent-player-"_s + layout);
    // The player names what plays: the torrent's item, titled after the magnet's name.
    EXPECT_EQ(playback->item()->playUrl(), QString::fromStdString(seed->magnet()));
    EXPECT_EQ(playerTitle(session), u"Harbour (2019)"_s);
    // A seek to 80 % plays on from there.
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return playback->duration() > std::chrono::seconds(15); }));
    const auto target = std::chrono::milliseconds(playback->duration().count() * 8 / 10);
    runTask(playback->transport().seekTo(target));
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        return playback->playing() && playback->position() > target + std::chrono::milliseconds(300);
    })) << playback->position().count();

    // Leaving the player and closing what plays: the engine forgets the torrent.
    session.router().back();
    runTask(playback->stop());
    bool gone = false;
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        try {
            runTask(TrevoEngine::instance()->client().details(*id));
        } catch (const TrevoApiException& e) {
            gone = e.status() == 404;
        }
        return gone;
    }));
    EXPECT_FALSE(torrents.hasActiveStream());
    session.settle();
    session.screenshot(u"torrent-library-"_s + layout);

    // A .torrent file's path in the same field: found through the tracker, it plays too.
    if (!tracker) GTEST_SKIP() << "opentracker is not installed: the .torrent half is left out";
    session.router().go(u"/library"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"libraryMagnetDialog"_s) != nullptr; }));
    session.settle();
    addInDialog(session, torrentFile, u"torrent-add-file-"_s + layout);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(800); }, 60000))
        << (playback->error() ? playback->error()->toStdString() : std::string("no error"));
    EXPECT_EQ(playback->item()->playUrl(), torrentFile);
    EXPECT_EQ(playback->item()->title(), u"Harbour.torrent"_s);
    EXPECT_EQ(playerTitle(session), u"Harbour.torrent"_s);
    session.settle();
    session.screenshot(u"torrent-player-file-"_s + layout);
    const std::optional<int64_t> typedId = torrents.activeTorrentId();
    ASSERT_TRUE(typedId);
    runTask(playback->stop());
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return forgottenTorrent(*typedId); }));

    // The same file chosen with Pick .torrent: it plays, and once the engine has it whole the
    // film's end counts as watched (the torrent's health says nothing is left to come).
    session.router().go(u"/library"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"libraryMagnetDialog"_s) != nullptr; }));
    session.settle();
    if (QQuickItem* add = visibleItem(session, u"libraryAddMagnet"_s))
        session.click(add);
    else
        session.find(u"libraryMagnetDialog"_s)->setProperty("open", true);
    ASSERT_TRUE(waitVisible(session, u"libraryPickTorrent"_s));
    session.click(visibleItem(session, u"libraryPickTorrent"_s));
    // The picker is a dialog, not an item: found among the window's objects.
    QObject* picker = session.window()->findChild<QObject*>(u"libraryTorrentPicker"_s);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return picker->property("visible").toBool(); }));
    // The user goes to the file's folder and clicks the file in the dialog's list.
    picker->setProperty("currentFolder", QUrl::fromLocalFile(seeds.path()));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        session.settle();
        row = itemShowingFile(session.window()->contentItem(), QUrl::fromLocalFile(torrentFile));
        return row != nullptr;
    }));
    session.screenshot(u"torrent-pick-file-"_s + layout);
    session.click(row);
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return picker->property("selectedFile").toUrl() == QUrl::fromLocalFile(torrentFile); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(picker, "accept"));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(800); }, 60000))
        << (playback->error() ? playback->error()->toStdString() : std::string("no error"));
    EXPECT_EQ(playback->item()->playUrl(), torrentFile);
    EXPECT_EQ(playerTitle(session), u"Harbour.torrent"_s);
    const QString pickedItem = playback->item()->id();
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        const std::optional<TorrentStreamHealth> health = torrents.activeHealth();
        return health && !health->incomplete;
    }));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return playback->duration() > std::chrono::seconds(15); }));
    runTask(playback->transport().seekTo(playback->duration() - std::chrono::milliseconds(2500)));
    EXPECT_TRUE(
        InterfaceSession::waitFor([&] { return playback->state().completedItemId == pickedItem; }, 60000))
        << playback->position().count() << " of " << playback->duration().count();
    session.settle();
    session.screenshot(u"torrent-player-picked-"_s + layout);
    runTask(playback->stop());
}

INSTANTIATE_TEST_SUITE_P(Layouts, TorrentProgramScreen, ::testing::Values("desktop", "phone", "tv"));

class TorrentProxyScreen : public TorrentProgramScreen {};

TEST_P(TorrentProxyScreen, AMagnetOnlyTheTrackerKnowsPlaysThroughTheSocksProxy) {
    if (!tracker) GTEST_SKIP() << "opentracker is not installed";
    if (!MicrosocksServer::isInstalled()) GTEST_SKIP() << "microsocks is not installed";
    MicrosocksServer socks(ProxyLogin{u"peer"_s, u"right"_s});
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    auto proxy = [&](const QString& password) {
        return ProxySettings({.enabled = true,
                              .type = ProxyType::socks5,
                              .host = u"127.0.0.1"_s,
                              .port = socks.port(),
                              .username = u"peer"_s,
                              .password = password});
    };
    runTask(lib->saveProxySettings(proxy(u"wrong"_s)));
    const QString magnet = QString::fromStdString(seed->magnet(false));
    session.router().go(u"/library"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"libraryMagnetDialog"_s) != nullptr; }));
    session.settle();
    addInDialog(session, magnet, u"torrent-socks-add"_s);
    if (HasFatalFailure()) return;
    // Behind a proxy no privacy tip comes first.
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback);
    // The wrong password: nothing is fetched, and the error says why.
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return playback->error().has_value(); }, 60000));
    EXPECT_TRUE(playback->error()->contains(u"refused the user name or password"_s))
        << playback->error()->toStdString();
    EXPECT_FALSE(playback->error()->contains(u"wrong"_s));
    EXPECT_FALSE(lib->torrentStreamService().hasActiveStream());
    session.settle();
    session.screenshot(u"torrent-socks-refused"_s);
    runTask(playback->stop());

    // The right one: the magnet's tracker and its seed are reached through the proxy.
    runTask(lib->saveProxySettings(proxy(u"right"_s)));
    session.router().go(u"/library"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"libraryMagnetDialog"_s) != nullptr; }));
    session.settle();
    addInDialog(session, magnet, u"torrent-socks-add-again"_s);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(800); }, 60000))
        << (playback->error() ? playback->error()->toStdString() : std::string("no error"));
    session.settle();
    session.screenshot(u"torrent-socks-player"_s);
    runTask(playback->stop());
    runTask(lib->saveProxySettings(ProxySettings()));
}

INSTANTIATE_TEST_SUITE_P(Desktop, TorrentProxyScreen, ::testing::Values("desktop"));

class TorrentForeignPeerScreen : public TorrentProgramScreen {};

// A peer of another make: a magnet whose only seed is aria2 plays in the window, and having no
// display name it is named in the player after the torrent, its file as the subtitle.
TEST_P(TorrentForeignPeerScreen, AMagnetOnlyAria2SeedsPlays) {
    if (!Aria2Seed::isInstalled()) GTEST_SKIP() << "aria2 is not installed";
    const QString folder = seeds.path() + u"/aria2"_s;
    const QString clip = seeds.path() + u"/clips/Quay.2020.mp4"_s;
    QDir().mkpath(QFileInfo(clip).path());
    ASSERT_TRUE(makeTestClip(clip, 10));
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only made, never started: the files and the torrent are aria2's to seed.
    const TorrentSeed made(folder.toStdString(), "Quay (2020)",
                           {{"Quay (2020)/Quay.2020.mp4", f.readAll().toStdString()},
                            {"Quay (2020)/notes.txt", "seeded by aria2"}});
    const QString torrent = seeds.path() + u"/quay.torrent"_s;
    QFile out(torrent);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(made.torrentBytes()));
    out.close();
    Aria2Seed aria2(torrent, folder);
    // No display name: the library calls it "Torrent …" and the player names it from its metadata.
    const QString magnet = u"magnet:?xt=urn:btih:"_s + QString::fromStdString(made.infoHash()) +
                           u"&x.pe=127.0.0.1:"_s + QString::number(aria2.port());

    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    session.router().go(u"/library"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"libraryMagnetDialog"_s) != nullptr; }));
    session.settle();
    addInDialog(session, magnet, u"torrent-aria2-add"_s);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitVisible(session, u"shellDialogSecondary"_s));
    session.click(visibleItem(session, u"shellDialogSecondary"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback);
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(800); }, 60000))
        << (playback->error() ? playback->error()->toStdString() : std::string("no error"));
    EXPECT_EQ(playerTitle(session), u"Quay (2020)"_s);
    EXPECT_EQ(playback->item()->subtitle(), u"Quay.2020.mp4"_s);
    auto& torrents = dynamic_cast<TrevoTorrentStreamService&>(lib->torrentStreamService());
    ASSERT_TRUE(torrents.activeTorrentId() && torrents.activeFileIndex());
    const TrevoTorrent details =
        runTask(TrevoEngine::instance()->client().details(*torrents.activeTorrentId()));
    QString picked;
    for (const TrevoFile& file : details.files)
        if (file.index == *torrents.activeFileIndex()) picked = file.fileName;
    EXPECT_EQ(picked, u"Quay.2020.mp4"_s);
    session.settle();
    session.screenshot(u"torrent-aria2-player"_s);
    runTask(playback->stop());
}

INSTANTIATE_TEST_SUITE_P(Desktop, TorrentForeignPeerScreen, ::testing::Values("desktop"));

class TorrentCatalogueScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        setenv("TREVO_ENGINE_CONFIG",
               R"({"listen_interfaces":"127.0.0.1:0","enable_dht":false,"enable_lsd":false,)"
               R"("enable_upnp":false,"enable_natpmp":false,"enable_ip_notifier":false,)"
               R"("allow_multiple_connections_per_ip":true})",
               1);
        TrevoNative::installLibraryPath(QStringLiteral(TREVO_ENGINE_LIBRARY));
        // Episodes of unlike lengths: the one playing tells which file was picked.
        std::vector<SeedFile> files;
        for (int episode : {1, 2}) {
            const QString name = u"Harbour Show S1/Harbour.Show.S01E0%1.mp4"_s.arg(episode);
            const QString clip = seeds.path() + u"/clips/"_s + name;
            QDir().mkpath(QFileInfo(clip).path());
            ASSERT_TRUE(makeTestClip(clip, 4 + 4 * episode));
            QFile f(clip);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            files.push_back({name.toStdString(), f.readAll().toStdString()});
        }
        files.push_back({"Harbour Show S1/notes.txt", "a pack"});
        seed = std::make_unique<TorrentSeed>(seeds.path().toStdString(), "Harbour Show S1", files);
        ASSERT_TRUE(seed->start());
        // A film of its own torrent, beside its sample.
        const QString clip = seeds.path() + u"/clips/Lantern.2018.mp4"_s;
        ASSERT_TRUE(makeTestClip(clip, 6));
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        filmBytes = f.readAll();
        filmSeed = std::make_unique<TorrentSeed>(
            seeds.path().toStdString(), "Lantern (2018)",
            std::vector<SeedFile>{{"Lantern (2018)/Lantern.2018.mp4", filmBytes.toStdString()},
                                  {"Lantern (2018)/Lantern.2018.sample.mp4", seedBytes(40000, 3)}});
        ASSERT_TRUE(filmSeed->start());
        // The season's episodes all point at the pack; only their numbers tell them apart.
        const std::string magnet = seed->magnet();
        catalogue = R"({"name":"Pack Films","items":[{"id":"pack-show","title":"Harbour Show",)"
                    R"("kind":"series","group":"Shows","seasons":[{"season":1,"episodes":[)"
                    R"({"episode":1,"title":"Pilot","url":")" +
                    magnet + R"("},{"episode":2,"title":"Fog","url":")" + magnet + R"("}]}]},)" +
                    R"({"id":"lantern","title":"Lantern","kind":"vod","group":"Films","year":2018,"url":")" +
                    filmSeed->magnet() + R"("}]})";
        server.routes().Get("/pack.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(catalogue, "application/json");
        });
        server.start();
    }
    void TearDown() override {
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // Adds the catalogue and waits for its sync; the library's entry of that title.
    std::optional<MediaItem> syncedItem(LibraryProvider* lib, const QString& title, bool series) {
        const IptvSource source =
            runTask(lib->sources().addCustomCatalogSource(server.url(u"/pack.json"_s), u"Packs"_s, {}));
        const bool synced = InterfaceSession::waitFor(
            [&] {
                const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
                return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
            },
            60000);
        if (!synced) return std::nullopt;
        for (const MediaItem& m : runTask(lib->vodDb().pageItems({.limit = 50, .series = series})))
            if (m.title() == title) return m;
        return std::nullopt;
    }

    QTemporaryDir seeds;
    std::unique_ptr<TorrentSeed> seed;
    std::unique_ptr<TorrentSeed> filmSeed;
    QByteArray filmBytes;
    std::string catalogue;
    LocalHttpServer server;

private:
    QByteArray m_oldInProcess;
};

TEST_F(TorrentCatalogueScreen, ASeasonPackEntryPlaysTheEpisodeClicked) {
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const IptvSource source =
        runTask(lib->sources().addCustomCatalogSource(server.url(u"/pack.json"_s), u"Packs"_s, {}));
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
        },
        60000));
    std::optional<MediaItem> series;
    for (const MediaItem& m : runTask(lib->vodDb().pageItems({.limit = 50, .series = true})))
        if (m.title() == u"Harbour Show"_s) series = m;
    ASSERT_TRUE(series);

    session.router().push(u"/series"_s, MediaItemNavigation::extraOf(*series));
    QQuickItem* fog = nullptr;
    ASSERT_TRUE(InterfaceSession::waitFor([&] {
        session.settle();
        for (QQuickItem* card : session.findAll(u"episodeCard"_s))
            if (card->property("title").toString() == u"Fog"_s) fog = card;
        return fog != nullptr;
    }));
    session.screenshot(u"torrent-season-pack-series"_s);
    session.click(fog);
    // The first torrent brings the privacy tip; going on plays it.
    ASSERT_TRUE(waitVisible(session, u"shellDialogSecondary"_s));
    session.click(visibleItem(session, u"shellDialogSecondary"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback);
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(800); }, 60000))
        << (playback->error() ? playback->error()->toStdString() : std::string("no error"));
    // Episode 2 of the pack plays: its file was picked, and the film is its length.
    auto& torrents = dynamic_cast<TrevoTorrentStreamService&>(lib->torrentStreamService());
    ASSERT_TRUE(torrents.activeTorrentId() && torrents.activeFileIndex());
    const TrevoTorrent details =
        runTask(TrevoEngine::instance()->client().details(*torrents.activeTorrentId()));
    QString picked;
    for (const TrevoFile& f : details.files)
        if (f.index == *torrents.activeFileIndex()) picked = f.fileName;
    EXPECT_EQ(picked, u"Harbour.Show.S01E02.mp4"_s);
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return playback->duration() > std::chrono::seconds(10); }))
        << playback->duration().count();
    EXPECT_LT(playback->duration(), std::chrono::seconds(14));
    session.settle();
    session.screenshot(u"torrent-season-pack-player"_s);
    runTask(playback->stop());
}

// A catalogue's film whose address is a magnet: its page plays it, and its download button
// delivers the film itself (not its sample) into the profile's downloads folder, byte for byte.
TEST_F(TorrentCatalogueScreen, ACatalogueFilmMagnetPlaysAndDownloadsForOfflineViewing) {
    InterfaceSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const std::optional<MediaItem> film = syncedItem(lib, u"Lantern"_s, false);
    ASSERT_TRUE(film);

    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(*film));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.find(u"titlePlay"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"torrent-catalogue-film"_s);
    session.click(session.find(u"titlePlay"_s));
    ASSERT_TRUE(waitVisible(session, u"shellDialogSecondary"_s));
    session.click(visibleItem(session, u"shellDialogSecondary"_s));
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(playback);
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] { return playback->playing() && playback->position() > std::chrono::milliseconds(800); }, 60000))
        << (playback->error() ? playback->error()->toStdString() : std::string("no error"));
    auto& torrents = dynamic_cast<TrevoTorrentStreamService&>(lib->torrentStreamService());
    ASSERT_TRUE(torrents.activeTorrentId());
    const int64_t streamed = *torrents.activeTorrentId();
    runTask(playback->stop());
    session.router().back();

    // The download button on the film's page.
    ASSERT_TRUE(InterfaceSession::waitFor([&] { return session.router().currentPath() == u"/title"_s; }));
    ASSERT_TRUE(waitVisible(session, u"titleDownload"_s));
    session.settle();
    session.click(visibleItem(session, u"titleDownload"_s));
    DownloadManager& manager = lib->downloadManager();
    ASSERT_TRUE(InterfaceSession::waitFor(
        [&] {
            const std::optional<DownloadTask> t = manager.taskForItemId(film->id());
            return t && (t->status == DownloadStatus::completed || t->status == DownloadStatus::failed);
        },
        90000));
    const DownloadTask done = *manager.taskForItemId(film->id());
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
    const QString downloads = QFileInfo(lib->profileFolder() + u"/downloads"_s).canonicalFilePath();
    EXPECT_EQ(done.localPath, downloads + u"/torrent-"_s + done.id + u"/"_s + done.id + u".mp4"_s);
    QFile delivered(done.localPath);
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    EXPECT_TRUE(delivered.readAll() == filmBytes);
    EXPECT_EQ(QDir(downloads + u"/torrent-"_s + done.id).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{done.id + u".mp4"_s});
    // The stream's torrent was forgotten when it stopped; the download's once it delivered.
    EXPECT_FALSE(torrents.hasActiveStream());
    EXPECT_TRUE(InterfaceSession::waitFor([&] { return forgottenTorrent(streamed); }));
    session.settle();
    session.screenshot(u"torrent-catalogue-film-downloaded"_s);
}

} // namespace
} // namespace zelv::test
