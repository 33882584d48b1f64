// Torrents in the program's own window, in the three layouts: a magnet typed into the library's
// Add magnet dialog, after the one-time privacy tip, plays in the player from a libtorrent seed
// on 127.0.0.1, the player names the torrent, and closing it forgets the torrent in the engine;
// a .torrent file's path typed there plays too, its seed found through opentracker.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/torrents/trevo_engine.h"
#include "services/torrents/trevo_torrent_stream_service.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/torrent/torrent_seed.h"
#include "support/tracker_servers.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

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
        field->setProperty("text", link);
        session.settle();
        session.screenshot(shot);
        session.click(session.find(u"libraryMagnetAdd"_s));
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
    session.settle();
    session.screenshot(u"torrent-player-file-"_s + layout);
    runTask(playback->stop());
}

INSTANTIATE_TEST_SUITE_P(Layouts, TorrentProgramScreen, ::testing::Values("desktop", "phone", "tv"));

} // namespace
} // namespace zelv::test
