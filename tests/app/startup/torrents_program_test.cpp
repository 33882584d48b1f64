// Torrents through the program's library and player: a magnet of a film that a local libtorrent
// seed serves on 127.0.0.1 plays in libmpv through the engine beside the program, its position
// ticks, a seek near its end plays on, and stopping forgets the torrent in the engine; and the
// library's offline download of a magnet delivers the seed's file into the downloads folder.

#include "app/startup/program_library.h"
#include "library/downloads/library_downloads.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"
#include "services/downloads/download_manager.h"
#include "services/torrents/trevo_engine.h"
#include "services/torrents/trevo_torrent_stream_service.h"
#include "services/torrents/trevo_trackers.h"
#include "support/test_servers.h"
#include "support/torrent/torrent_seed.h"

#include <QDir>

#include <atomic>
#include <QProcess>
#include <QStandardPaths>

namespace zelv::test {
namespace {

// Builds a 20 second clip with picture and sound and blocks until ffmpeg ends. The result is true
// only if ffmpeg finished within 60 seconds with exit code 0. The length matters to the playback
// test, which waits for a duration above 10 seconds and then seeks to 80 percent of it.
bool makeFilm(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"testsrc=duration=20:size=160x120:rate=10"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"sine=duration=20"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s,
                               u"-c:a"_s, u"aac"_s, path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

class ProgramTorrents : public ProgramLibrary {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        setenv("TREVO_ENGINE_CONFIG",
               R"({"listen_interfaces":"127.0.0.1:0","enable_dht":false,"enable_lsd":false,)"
               R"("enable_upnp":false,"enable_natpmp":false,"enable_ip_notifier":false,)"
               R"("allow_multiple_connections_per_ip":true})",
               1);
        TrevoNative::installLibraryPath(QStringLiteral(TREVO_ENGINE_LIBRARY));
        ProgramLibrary::SetUp();
        // A skip inside the base set-up returns only from that function, so it has to be checked
        // again here.
        if (IsSkipped()) return;
        // The public tracker list, served here: nothing but 127.0.0.1 is asked.
        trackerList.routes().Get("/trackers.txt", [this](const httplib::Request&, httplib::Response& res) {
            ++requestsForList;
            res.set_content("udp://127.0.0.1:1/announce\n", "text/plain");
        });
        trackerList.start();
        // Installed before a test calls start(), and after the server is started, since the
        // address comes from the running server.
        TorrentServiceSettings settings;
        settings.publicTrackersUrl = QUrl(trackerList.url(u"/trackers.txt"_s));
        TorrentServiceSettings::install(settings);
    }
    void TearDown() override {
        // Googletest runs this after a skipped set-up too, and the download test never composes a
        // player, so playback may be null. The player is built over the library, so it is
        // disposed, stepped until its state holds no player, and destroyed before the base class
        // tears the library down.
        if (playback) {
            playback->dispose();
            stepUntil([&] { return !playback->state().player; });
        }
        playback.reset();
        seed.reset();
        ProgramLibrary::TearDown();
    }

    // Runs a task to its end while stepUntil keeps the injected timers moving. Exceptions are
    // swallowed, so callers check the outcome themselves, as with playback->error() or the queued
    // flag. A timeout is a fatal failure but returns only from this helper.
    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        // The task and flag are passed as parameters, not captured: parameters live in the
        // coroutine's frame, while captures would die with this temporary lambda at the first
        // suspension.
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            *flag = true;
        }(std::move(task), done);
        ASSERT_TRUE(stepUntil([&] { return *done; }));
    }
    // Each round moves the injected timers by 40 ms and handles events for up to 10 ms, so a 500
    // ms timer needs 13 rounds however long they really take. The 60 second limit is real time,
    // and the condition is evaluated once more at the end.
    bool stepUntil(const std::function<bool()>& cond) {
        const QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired()) {
            timers.advance(milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return cond();
    }

    LocalHttpServer trackerList;
    // Atomic because the HTTP server's handler counts on its own thread while the test reads.
    std::atomic<int> requestsForList{0};
    QTemporaryDir seeds;
    std::unique_ptr<TorrentSeed> seed;
    std::unique_ptr<PlaybackProvider> playback;
};

TEST_F(ProgramTorrents, AMagnetPlaysSeeksAndIsForgottenWhenStopped) {
    const QString film = seeds.path() + u"/Film (2020)/Film.2020.mkv"_s;
    ASSERT_TRUE(makeFilm(film));
    QFile f(film);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    seed = std::make_unique<TorrentSeed>(
        seeds.path().toStdString(), "Film (2020)",
        std::vector<SeedFile>{{"Film (2020)/Film.2020.mkv", f.readAll().toStdString()},
                              {"Film (2020)/readme.txt", "enjoy"}});
    f.close();
    ASSERT_TRUE(seed->start());

    start();
    EXPECT_FALSE(lib->unavailableServices().contains(u"torrents"_s));
    playback = composePlayback(*lib);
    const MediaItem item({.id = u"torrent-film"_s,
                          .title = u"Torrent"_s,
                          .playUrl = QString::fromStdString(seed->magnet()),
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::torrent});
    run(playback->open(item, true));
    ASSERT_FALSE(playback->error()) << playback->error()->toStdString();
    ASSERT_TRUE(stepUntil([&] { return playback->playing(); }));
    // Read while the film plays, because the id is needed after the stop to ask the engine about
    // this torrent. The reference cast throws if the library holds another kind of service.
    const std::optional<int64_t> id =
        dynamic_cast<TrevoTorrentStreamService&>(lib->torrentStreamService()).activeTorrentId();
    ASSERT_TRUE(id);
    const auto first = playback->position();
    ASSERT_TRUE(stepUntil([&] { return playback->position() > first + milliseconds(500); }));

    ASSERT_TRUE(stepUntil([&] { return playback->duration() > milliseconds(10000); }));
    // Multiplying before dividing keeps whole milliseconds exact: 20000 gives 16000, leaving about
    // 4 seconds in which the position must pass 16300.
    const auto target = milliseconds(playback->duration().count() * 8 / 10);
    run(playback->transport().seekTo(target));
    ASSERT_TRUE(stepUntil([&] { return playback->position() > target + milliseconds(300); }))
        << playback->position().count();

    // The list was fetched on the torrents' scope and its tracker joins magnets.
    EXPECT_TRUE(stepUntil([&] { return requestsForList > 0; }));
    run(playback->stop());
    bool gone = false;
    // Asks the engine again each round, since removal may finish after stop() returns. Only a 404
    // counts as forgotten; a successful answer or another status keeps waiting.
    ASSERT_TRUE(stepUntil([&] {
        try {
            runTask(TrevoEngine::instance()->client().details(*id));
        } catch (const TrevoApiException& e) {
            gone = e.status() == 404;
        }
        return gone;
    }));
}

TEST_F(ProgramTorrents, AMagnetIsDownloadedForOfflineViewing) {
    const QString film = seeds.path() + u"/Film (2021)/Film.2021.mkv"_s;
    ASSERT_TRUE(makeFilm(film));
    QFile f(film);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The second file is also an mkv, so the byte comparison below shows that the film was
    // delivered and not the sample.
    seed = std::make_unique<TorrentSeed>(
        seeds.path().toStdString(), "Film (2021)",
        std::vector<SeedFile>{{"Film (2021)/Film.2021.mkv", bytes.toStdString()},
                              {"Film (2021)/Film.2021.sample.mkv", seedBytes(70000, 5)}});
    ASSERT_TRUE(seed->start());

    start();
    EXPECT_FALSE(lib->unavailableServices().contains(u"torrents"_s));
    EXPECT_FALSE(lib->unavailableServices().contains(u"downloads"_s));
    const MediaItem item({.id = u"torrent-film-2021"_s,
                          .title = u"Film"_s,
                          .playUrl = QString::fromStdString(seed->magnet()),
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::torrent});
    bool queued = false;
    // The references stay valid because run() steps until the coroutine ends. If enqueueing
    // throws, out keeps its false and the assertion below catches it.
    run([](LibraryProvider& lib, MediaItem item, bool& out) -> QCoro::Task<> {
        out = co_await lib.downloads().enqueueDownload(item);
    }(*lib, item, queued));
    ASSERT_TRUE(queued);
    DownloadManager& manager = lib->downloadManager();
    ASSERT_EQ(manager.tasks().size(), 1);
    const QString taskId = manager.tasks().first().id;
    // A failed download ends the wait as well, so its error text is reported at once instead of
    // after the 60 second limit.
    ASSERT_TRUE(stepUntil([&] {
        const auto t = manager.taskForItemId(item.id());
        return t && (t->status == DownloadStatus::completed || t->status == DownloadStatus::failed);
    }));
    const DownloadTask done = *manager.taskForItemId(item.id());
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.error.toStdString();
    // The canonical path is empty for a folder that doesn't exist, so it is taken after the
    // download completed. With task id 7 the expected file is downloads/torrent-7/7.mkv.
    const QString downloads = QFileInfo(lib->profileFolder() + u"/downloads"_s).canonicalFilePath();
    EXPECT_EQ(done.localPath, downloads + u"/torrent-"_s + taskId + u"/"_s + taskId + u".mkv"_s);
    QFile delivered(done.localPath);
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    EXPECT_TRUE(delivered.readAll() == bytes);
    // The sample's boundary pieces and the torrent's folder went; the engine forgot it.
    EXPECT_EQ(QDir(downloads + u"/torrent-"_s + taskId).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{taskId + u".mkv"_s});
    // The finished copy plays offline.
    EXPECT_EQ(manager.offlinePlayPathFor(item), done.localPath);
    EXPECT_TRUE(stepUntil([&] { return requestsForList > 0; }));

    // Removing the task must delete its whole folder, not just the film inside it.
    run(manager.remove(taskId));
    EXPECT_FALSE(QFileInfo::exists(downloads + u"/torrent-"_s + taskId));
}

} // namespace
} // namespace zelv::test
