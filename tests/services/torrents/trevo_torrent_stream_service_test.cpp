// The streaming service on the real engine, opened by name, over a local swarm of one seed.

#include "services/torrents/trevo_engine.h"
#include "services/torrents/trevo_torrent_stream_service.h"

#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/torrent/torrent_seed.h"
#include "support/tracker_servers.h"

#include <httplib.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace zelv;
using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

const std::string kEpisode1 = test::seedBytes(90000, 11);
const std::string kEpisode2 = test::seedBytes(120000, 12);

class TorrentStreamServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TREVO_ENGINE_CONFIG",
               R"({"listen_interfaces":"127.0.0.1:0","enable_dht":false,"enable_lsd":false,)"
               R"("enable_upnp":false,"enable_natpmp":false,"enable_ip_notifier":false,)"
               R"("allow_multiple_connections_per_ip":true})",
               1);
        TrevoNative::installLibraryPath(QStringLiteral(TREVO_ENGINE_LIBRARY));
        dir_ = new QTemporaryDir();
        const std::string seeds = QString(dir_->path() + u"/seeds"_s).toStdString();
        seed_ = new test::TorrentSeed(seeds, "Show Pack",
                                      {{"Show Pack/Show.S01E01.mkv", kEpisode1},
                                       {"Show Pack/Show.S01E02.mkv", kEpisode2},
                                       {"Show Pack/Sample/Show.S01E02.sample.mkv", test::seedBytes(3000, 13)},
                                       {"Show Pack/notes.txt", "notes"}},
                                      {.pieceSize = 16384});
        ASSERT_TRUE(seed_->start());
    }
    static void TearDownTestSuite() {
        delete seed_;
        delete dir_;
    }

    TorrentServiceDeps deps() const {
        TorrentServiceDeps d;
        d.cacheFolder = dir_->path() + u"/cache"_s;
        return d;
    }
    static QString magnet() { return QString::fromStdString(seed_->magnet()); }

    static std::string fetch(const QString& url) {
        const QUrl u(url);
        httplib::Client c("127.0.0.1", u.port());
        c.set_read_timeout(60, 0);
        auto r = c.Get(QString(u.path() + u"?"_s + u.query()).toStdString());
        if (!r) return "<no answer>";
        if (r->status != 200) return "<status " + std::to_string(r->status) + ">";
        return r->body;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline test::TorrentSeed* seed_ = nullptr;
};

// Waits (on the loop) until the engine no longer knows the torrent.
bool forgotten(int64_t id) {
    for (int i = 0; i < 300; ++i) {
        bool gone = false;
        try {
            test::runTask(TrevoEngine::instance()->client().details(id));
        } catch (const TrevoApiException& e) {
            gone = e.status() == 404;
        }
        if (gone) return true;
        test::runTask(TimerSource::system().sleep(std::chrono::milliseconds(20)));
    }
    return false;
}

} // namespace

TEST_F(TorrentStreamServiceTest, StreamsTheEpisodeOfAPackAndForgetsItOnStop) {
    TrevoTorrentStreamService service(deps());
    EXPECT_TRUE(service.available());
    EXPECT_FALSE(service.activeHealth());
    const TorrentPlayback second =
        test::runTask(service.resolveToStream(u"  "_s + magnet(), 2, std::nullopt, 1));
    EXPECT_EQ(second.title, u"Show Pack"_s);
    EXPECT_EQ(second.fileName, u"Show.S01E02.mkv"_s);
    EXPECT_TRUE(second.streamUrl.startsWith(u"http://127.0.0.1:"_s));
    EXPECT_TRUE(second.streamUrl.contains(u"token="_s));
    EXPECT_TRUE(fetch(second.streamUrl) == kEpisode2);
    ASSERT_TRUE(service.activeTorrentId());
    const int64_t id = *service.activeTorrentId();
    EXPECT_EQ(second.torrentId, QString::number(id));
    // The stream folder lies in the cache folder.
    EXPECT_EQ(service.streamFolder(), dir_->path() + u"/cache/torrents"_s);
    EXPECT_TRUE(QFileInfo(service.streamFolder()).isDir());

    // Health is measured in the background: none at first, then the last measure.
    EXPECT_FALSE(service.activeHealth());
    std::optional<TorrentStreamHealth> health;
    for (int i = 0; i < 200 && !health; ++i) {
        test::runTask(TimerSource::system().sleep(std::chrono::milliseconds(20)));
        health = service.activeHealth();
    }
    ASSERT_TRUE(health);

    // The next episode of the same pack: the same torrent, its own file.
    const TorrentPlayback first = test::runTask(service.resolveToStream(magnet(), 1, std::nullopt, 1));
    EXPECT_EQ(first.fileName, u"Show.S01E01.mkv"_s);
    EXPECT_EQ(first.torrentId, QString::number(id));
    EXPECT_TRUE(fetch(first.streamUrl) == kEpisode1);

    service.stopActive();
    EXPECT_FALSE(service.hasActiveStream());
    EXPECT_FALSE(service.activeHealth());
    EXPECT_TRUE(forgotten(id));
}

TEST_F(TorrentStreamServiceTest, ADisposedServiceLetsGoOfItsTorrent) {
    auto service = std::make_unique<TrevoTorrentStreamService>(deps());
    test::runTask(service->resolveToStream(magnet(), 1, std::nullopt, 1));
    ASSERT_TRUE(service->activeTorrentId());
    const int64_t id = *service->activeTorrentId();
    service->dispose();
    EXPECT_FALSE(service->hasActiveStream());
    try {
        test::runTask(service->resolveToStream(magnet(), 1, std::nullopt, 1));
        ADD_FAILURE() << "a disposed service resolved";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), u"The torrent service was closed"_s);
    }
    service.reset();
    EXPECT_TRUE(forgotten(id));
}

TEST_F(TorrentStreamServiceTest, ProxiesThatCantCarryTorrentsStopThem) {
    if (!test::MicrosocksServer::isInstalled()) GTEST_SKIP() << "microsocks is not installed";
    test::MicrosocksServer socks(test::ProxyLogin{u"peer"_s, u"right"_s});
    auto settings = [&](ProxyType type, const QString& password, bool fallback) {
        ProxySettings::Fields f;
        f.enabled = true;
        f.type = type;
        f.host = u"127.0.0.1"_s;
        f.port = socks.port();
        f.username = u"peer"_s;
        f.password = password;
        f.allowDirectFallback = fallback;
        return ProxySettings(f);
    };
    TrevoTorrentStreamService service(deps());
    // Before the start the settings are kept for it.
    EXPECT_FALSE(service.applyProxySettings(settings(ProxyType::socks5, u"wrong"_s, false)));
    try {
        test::runTask(service.resolveToStream(magnet(), 1, std::nullopt, 1));
        ADD_FAILURE() << "resolved with a refused proxy login";
    } catch (const ZelvError& e) {
        EXPECT_TRUE(e.message().contains(u"refused the user name or password"_s))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(u"wrong"_s));
    }
    EXPECT_FALSE(service.hasActiveStream());

    EXPECT_FALSE(service.applyProxySettings(settings(ProxyType::http, u"right"_s, false)));
    try {
        test::runTask(service.resolveToStream(magnet(), 1, std::nullopt, 1));
        ADD_FAILURE() << "resolved around an HTTP proxy";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), TrevoTorrentStreamService::kProxyRefused);
    }

    // Through the proxy with the right login, the peer on 127.0.0.1 is reached.
    EXPECT_TRUE(service.applyProxySettings(settings(ProxyType::socks5, u"right"_s, false)));
    const TorrentPlayback viaProxy = test::runTask(service.resolveToStream(magnet(), 2, std::nullopt, 1));
    EXPECT_TRUE(fetch(viaProxy.streamUrl) == kEpisode2);
    service.stopActive();

    // Allowed to, an HTTP proxy leaves torrents direct.
    EXPECT_FALSE(service.applyProxySettings(settings(ProxyType::http, u"right"_s, true)));
    const TorrentPlayback direct = test::runTask(service.resolveToStream(magnet(), 1, std::nullopt, 1));
    EXPECT_TRUE(fetch(direct.streamUrl) == kEpisode1);
    service.stopActive();
    EXPECT_TRUE(service.applyProxySettings(ProxySettings()));
}

TEST_F(TorrentStreamServiceTest, PlaysATorrentFileFoundThroughItsTrackerAndRefusesBadOnes) {
    if (!test::OpentrackerServer::isInstalled()) GTEST_SKIP() << "opentracker is not installed";
    // A .torrent names no peer: the seed is found through the local tracker alone.
    const std::vector<test::SeedFile> files{{"Show Pack/Show.S01E01.mkv", kEpisode1},
                                            {"Show Pack/Show.S01E02.mkv", kEpisode2}};
    const std::string folder = QString(dir_->path() + u"/tracked"_s).toStdString();
    // The announce address lies outside the info-hash: the tracker is told the hash first.
    const std::string hash = test::TorrentSeed(folder, "Show Pack", files, {.pieceSize = 16384}).infoHash();
    test::OpentrackerServer tracker({QString::fromStdString(hash)});
    test::TorrentSeed seed(folder, "Show Pack", files,
                           {.pieceSize = 16384, .tracker = tracker.announceUrl().toStdString()});
    ASSERT_TRUE(seed.start());
    const QString path = dir_->path() + u"/pack.torrent"_s;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(seed.torrentBytes()));
    }
    TrevoTorrentStreamService service(deps());
    const TorrentPlayback byHint =
        test::runTask(service.resolveToStream(path, std::nullopt, u"s01e02.mkv"_s, std::nullopt));
    EXPECT_EQ(byHint.fileName, u"Show.S01E02.mkv"_s);
    EXPECT_TRUE(fetch(byHint.streamUrl) == kEpisode2);
    service.stopActive();

    struct Case {
        QString source;
        QString says;
    };
    const QString big = dir_->path() + u"/big.torrent"_s;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10 * 1024 * 1024 + 1, 'd'));
    }
    const std::vector<Case> cases{
        {dir_->path() + u"/missing.torrent"_s, u"can't be read"_s},
        {u"relative.torrent"_s, u"full path"_s},
        {big, u"larger than 10 MiB"_s},
    };
    for (const auto& c : cases) {
        try {
            test::runTask(service.resolveToStream(c.source, std::nullopt, std::nullopt, std::nullopt));
            ADD_FAILURE() << c.source.toStdString();
        } catch (const ZelvError& e) {
            EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
        }
    }
}

// A torrent added from its file has its metadata at once and nothing wanted: joining the swarm
// then, it would tell the seed it only uploads, the seed would drop it as one of its own kind and
// stay away for a minute. It waits off the swarm until a file is chosen, however late.
TEST_F(TorrentStreamServiceTest, ATorrentFileWaitsOffTheSwarmUntilItsFileIsChosen) {
    if (!test::OpentrackerServer::isInstalled()) GTEST_SKIP() << "opentracker is not installed";
    const std::vector<test::SeedFile> files{{"Late Pack/Show.S01E01.mkv", kEpisode1},
                                            {"Late Pack/Show.S01E02.mkv", kEpisode2}};
    const std::string folder = QString(dir_->path() + u"/late"_s).toStdString();
    const std::string hash = test::TorrentSeed(folder, "Late Pack", files, {.pieceSize = 16384}).infoHash();
    test::OpentrackerServer tracker({QString::fromStdString(hash)});
    test::TorrentSeed seed(folder, "Late Pack", files,
                           {.pieceSize = 16384, .tracker = tracker.announceUrl().toStdString()});
    ASSERT_TRUE(seed.start());
    TrevoTorrentStreamService service(deps());
    test::runTask(service.ensureInitialized());
    TrevoClient& engine = TrevoEngine::instance()->client();
    const TrevoTorrent added =
        test::runTask(engine.addTorrentBytes(QByteArray::fromStdString(seed.torrentBytes())));
    ASSERT_EQ(added.files.size(), 2);
    // Held until the choice, or (as before) met by the seed and dropped.
    QString state;
    for (int i = 0; i < 600 && seed.incomingPeers() == 0; ++i) {
        state = test::runTask(engine.stats(added.id)).state;
        if (state == u"paused"_s) break;
        test::runTask(TimerSource::system().sleep(std::chrono::milliseconds(20)));
    }
    EXPECT_EQ(state, u"paused"_s);
    EXPECT_EQ(seed.incomingPeers(), 0);

    int episode2 = -1;
    for (const TrevoFile& f : added.files) {
        if (f.fileName == u"Show.S01E02.mkv"_s) episode2 = f.index;
    }
    ASSERT_GE(episode2, 0);
    test::runTask(engine.updateOnlyFiles(added.id, {episode2}));
    EXPECT_TRUE(fetch(engine.streamUrl(added.id, episode2)) == kEpisode2);
    EXPECT_GT(seed.incomingPeers(), 0);
    test::runTask(engine.remove(added.id, true));
    EXPECT_TRUE(forgotten(added.id));
}

// Offline: the chosen episode of the pack is fetched into the job's folder under the downloads
// folder and delivered there as "<job>.mkv", the rest of the pack's data goes, and the engine
// forgets the torrent. A paused job, a cancelled one and a folder elsewhere deliver nothing.
TEST_F(TorrentStreamServiceTest, DownloadsTheChosenEpisodeForOfflineViewing) {
    // A pack of its own: no earlier test's forget of the suite's pack is still on its way.
    test::TorrentSeed pack(QString(dir_->path() + u"/offline-seed"_s).toStdString(), "Offline Pack",
                           {{"Offline Pack/Show.S01E01.mkv", kEpisode2},
                            {"Offline Pack/Show.S01E02.mkv", kEpisode1},
                            {"Offline Pack/extras.txt", "extras"}},
                           {.pieceSize = 16384});
    ASSERT_TRUE(pack.start());
    const QString downloads = dir_->path() + u"/downloads"_s;
    ASSERT_TRUE(QDir().mkpath(downloads));
    TrevoTorrentStreamService service(deps());
    service.setDownloadsFolder(downloads);
    std::vector<double> reports;
    TorrentOfflineRequest request;
    request.source = QString::fromStdString(pack.magnet());
    request.jobId = u"job1"_s;
    request.saveFolder = downloads + u"/torrent-job1"_s;
    request.episodeNumber = 2;
    request.seasonNumber = 1;
    request.onProgress = [&](double f) { reports.push_back(f); };
    QStringList selected;
    request.onFileSelected = [&](const QString& name, int64_t bytes) {
        selected << name + u' ' + QString::number(bytes);
    };
    const QString delivered = test::runTask(service.downloadOffline(request));
    // Told once, of the episode's own file.
    EXPECT_EQ(selected, QStringList{u"Show.S01E02.mkv "_s + QString::number(kEpisode1.size())});
    EXPECT_EQ(delivered, QFileInfo(downloads).canonicalFilePath() + u"/torrent-job1/job1.mkv"_s);
    QFile f(delivered);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == kEpisode1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1.0);
    // Only the delivered file is left in the job's folder.
    EXPECT_EQ(QDir(downloads + u"/torrent-job1"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"job1.mkv"_s});
    EXPECT_FALSE(service.activeTorrentId());

    struct Case {
        const char* what;
        QString jobId;
        QString folder;
        bool pausedByCaller;
        bool cancelledFirst;
        QString says;
    };
    const std::vector<Case> cases{
        {"paused by its caller", u"job2"_s, downloads + u"/torrent-job2"_s, true, false,
         u"Download cancelled"_s},
        {"cancelled before it ran", u"job3"_s, downloads + u"/torrent-job3"_s, false, true,
         u"Download cancelled"_s},
        {"a folder outside the downloads", u"job4"_s, dir_->path() + u"/elsewhere"_s, false, false,
         u"only in the downloads folder"_s},
        {"a climbing folder", u"job5"_s, downloads + u"/../elsewhere"_s, false, false,
         u"only in the downloads folder"_s},
        {"a job id that is a path", u"../job"_s, downloads + u"/torrent-job6"_s, false, false,
         u"plain job id"_s},
    };
    for (const auto& c : cases) {
        TorrentOfflineRequest r = request;
        r.jobId = c.jobId;
        r.saveFolder = c.folder;
        r.isCancelled = [&] { return c.pausedByCaller; };
        if (c.cancelledFirst) test::runTask(service.cancelOfflineDownload(c.jobId));
        try {
            test::runTask(service.downloadOffline(r));
            ADD_FAILURE() << c.what << ": delivered";
        } catch (const ZelvError& e) {
            EXPECT_TRUE(e.message().contains(c.says)) << c.what << ": " << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(c.folder + u"/"_s + c.jobId + u".mkv"_s)) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(dir_->path() + u"/elsewhere"_s));
}

// A stream and an offline job of the same pack share one torrent: the job's delivery is a copy
// and the stream plays on; stopping the stream afterwards forgets the torrent.
TEST_F(TorrentStreamServiceTest, AStreamAndADownloadShareOneTorrent) {
    test::TorrentSeed pack(
        QString(dir_->path() + u"/shared-seed"_s).toStdString(), "Shared Pack",
        {{"Shared Pack/Show.S01E01.mkv", kEpisode1}, {"Shared Pack/Show.S01E02.mkv", kEpisode2}},
        {.pieceSize = 16384});
    ASSERT_TRUE(pack.start());
    const QString link = QString::fromStdString(pack.magnet());
    const QString downloads = dir_->path() + u"/downloads-shared"_s;
    ASSERT_TRUE(QDir().mkpath(downloads));
    TrevoTorrentStreamService service(deps());
    service.setDownloadsFolder(downloads);
    const TorrentPlayback stream = test::runTask(service.resolveToStream(link, 1, std::nullopt, 1));
    const int64_t id = *service.activeTorrentId();
    TorrentOfflineRequest request;
    request.source = link;
    request.jobId = u"shared"_s;
    request.saveFolder = downloads + u"/torrent-shared"_s;
    request.episodeNumber = 2;
    request.seasonNumber = 1;
    const QString delivered = test::runTask(service.downloadOffline(request));
    QFile f(delivered);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == kEpisode2);
    EXPECT_EQ(service.activeTorrentId(), id);
    EXPECT_TRUE(fetch(stream.streamUrl) == kEpisode1);
    service.stopActive();
    EXPECT_TRUE(forgotten(id));
}

// The other way round: the job's torrent, saved in its folder, is shared by a stream before the
// episode is in. The job delivers a copy beside the torrent's data, which stays while the stream
// plays and goes once the stream stops; the delivered file alone is left.
TEST_F(TorrentStreamServiceTest, ADeliveryCopiedWhileAStreamSharesTheTorrentIsCleanedUpAfterIt) {
    if (!test::OpentrackerServer::isInstalled()) GTEST_SKIP() << "opentracker is not installed";
    const std::vector<test::SeedFile> files{{"Kept Pack/Show.S01E01.mkv", kEpisode1},
                                            {"Kept Pack/Show.S01E02.mkv", kEpisode2}};
    const std::string folder = QString(dir_->path() + u"/kept-seed"_s).toStdString();
    const std::string hash = test::TorrentSeed(folder, "Kept Pack", files, {.pieceSize = 16384}).infoHash();
    test::OpentrackerServer tracker({QString::fromStdString(hash)});
    // Not seeding yet: nothing arrives before the stream has joined.
    test::TorrentSeed seed(folder, "Kept Pack", files,
                           {.pieceSize = 16384, .tracker = tracker.announceUrl().toStdString()});
    const QString torrent = dir_->path() + u"/kept.torrent"_s;
    {
        QFile f(torrent);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(seed.torrentBytes()));
    }
    const QString downloads = dir_->path() + u"/downloads-kept"_s;
    ASSERT_TRUE(QDir().mkpath(downloads));
    TrevoTorrentStreamService service(deps());
    service.setDownloadsFolder(downloads);
    TorrentOfflineRequest request;
    request.source = torrent;
    request.jobId = u"kept"_s;
    request.saveFolder = downloads + u"/torrent-kept"_s;
    request.episodeNumber = 2;
    request.seasonNumber = 1;
    bool polling = false;
    request.onProgress = [&polling](double) { polling = true; };
    auto delivered = std::make_shared<std::optional<QString>>();
    auto ended = std::make_shared<bool>(false);
    [](QCoro::Task<QString> job, std::shared_ptr<std::optional<QString>> out,
       std::shared_ptr<bool> ended) -> QCoro::Task<> {
        try {
            *out = co_await std::move(job);
        } catch (...) {
        }
        *ended = true;
    }(service.downloadOffline(request), delivered, ended);
    const auto turnUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i)
            test::runTask(TimerSource::system().sleep(std::chrono::milliseconds(20)));
        return done();
    };
    ASSERT_TRUE(turnUntil([&] { return polling || *ended; }));
    ASSERT_FALSE(*ended);
    const TorrentPlayback stream = test::runTask(service.resolveToStream(torrent, 1, std::nullopt, 1));
    const int64_t id = *service.activeTorrentId();
    ASSERT_TRUE(seed.start());
    ASSERT_TRUE(turnUntil([&] { return *ended; }));
    ASSERT_TRUE(delivered->has_value());
    const QString saved = QFileInfo(request.saveFolder).canonicalFilePath();
    EXPECT_EQ(**delivered, saved + u"/kept.mkv"_s);
    QFile f(**delivered);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == kEpisode2);
    const auto entries = [&] { return QDir(saved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    EXPECT_EQ(entries(), (QStringList{u"Kept Pack"_s, u"kept.mkv"_s}));
    EXPECT_TRUE(fetch(stream.streamUrl) == kEpisode1);

    service.stopActive();
    EXPECT_TRUE(forgotten(id));
    EXPECT_TRUE(turnUntil([&] { return entries() == QStringList{u"kept.mkv"_s}; }))
        << entries().join(u' ').toStdString();
}

// A peer of another make: a film that only aria2 seeds streams and downloads.
TEST_F(TorrentStreamServiceTest, AFilmSeededOnlyByAria2StreamsAndDownloads) {
    if (!test::Aria2Seed::isInstalled()) GTEST_SKIP() << "aria2 is not installed";
    const std::string film = test::seedBytes(150000, 21);
    const QString folder = dir_->path() + u"/aria2"_s;
    // Only made, never started: the files and the torrent are aria2's to seed.
    test::TorrentSeed made(folder.toStdString(), "Film.mkv", {{"Film.mkv", film}}, {.pieceSize = 16384});
    const QString torrent = dir_->path() + u"/aria2-film.torrent"_s;
    {
        QFile f(torrent);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(made.torrentBytes()));
    }
    test::Aria2Seed aria2(torrent, folder);
    const QString link =
        QString::fromStdString(made.magnet(false)) + u"&x.pe=127.0.0.1:"_s + QString::number(aria2.port());

    const QString downloads = dir_->path() + u"/downloads-aria2"_s;
    ASSERT_TRUE(QDir().mkpath(downloads));
    TrevoTorrentStreamService service(deps());
    service.setDownloadsFolder(downloads);
    const TorrentPlayback playback =
        test::runTask(service.resolveToStream(link, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(playback.fileName, u"Film.mkv"_s);
    EXPECT_TRUE(fetch(playback.streamUrl) == film);
    const int64_t id = *service.activeTorrentId();
    service.stopActive();
    EXPECT_TRUE(forgotten(id));

    TorrentOfflineRequest request;
    request.source = link;
    request.jobId = u"aria"_s;
    request.saveFolder = downloads + u"/torrent-aria"_s;
    const QString delivered = test::runTask(service.downloadOffline(request));
    QFile f(delivered);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == film);
    EXPECT_TRUE(delivered.endsWith(u"/torrent-aria/aria.mkv"_s));
}

// Cancelled while its file comes in slowly: the download says so at its next look, the engine
// drops the torrent with the data it fetched, and nothing is delivered; an HTTP proxy refuses
// an offline download as it refuses a stream.
TEST_F(TorrentStreamServiceTest, ACancelledDownloadDeletesWhatItFetched) {
    test::TorrentSeed slow(QString(dir_->path() + u"/slow-seed"_s).toStdString(), "Slow.mkv",
                           {{"Slow.mkv", test::seedBytes(4 << 20, 31)}},
                           {.pieceSize = 16384, .uploadRateLimit = 64 * 1024});
    ASSERT_TRUE(slow.start());
    const QString downloads = dir_->path() + u"/downloads-cancel"_s;
    ASSERT_TRUE(QDir().mkpath(downloads));
    TrevoTorrentStreamService service(deps());
    service.setDownloadsFolder(downloads);
    TorrentOfflineRequest request;
    request.source = QString::fromStdString(slow.magnet());
    request.jobId = u"slow"_s;
    request.saveFolder = downloads + u"/torrent-slow"_s;
    double progress = 0;
    request.onProgress = [&](double f) { progress = f; };
    std::optional<QString> outcome;
    [](QCoro::Task<QString> t, std::optional<QString>& out) -> QCoro::Task<> {
        try {
            co_await std::move(t);
            out = u"delivered"_s;
        } catch (const ZelvError& e) {
            out = e.message();
        }
    }(service.downloadOffline(request), outcome);
    for (int i = 0; i < 3000 && !outcome && progress <= 0; ++i)
        test::runTask(TimerSource::system().sleep(std::chrono::milliseconds(10)));
    ASSERT_FALSE(outcome) << outcome->toStdString();
    ASSERT_GT(progress, 0);
    test::runTask(service.cancelOfflineDownload(u"slow"_s));
    for (int i = 0; i < 3000 && !outcome; ++i)
        test::runTask(TimerSource::system().sleep(std::chrono::milliseconds(10)));
    EXPECT_EQ(outcome, u"Download cancelled"_s);
    EXPECT_FALSE(QFileInfo::exists(downloads + u"/torrent-slow/slow.mkv"_s));
    bool emptied = false;
    for (int i = 0; i < 3000 && !emptied; ++i) {
        emptied = !QFileInfo::exists(downloads + u"/torrent-slow/Slow.mkv"_s);
        if (!emptied) test::runTask(TimerSource::system().sleep(std::chrono::milliseconds(10)));
    }
    EXPECT_TRUE(emptied) << "the fetched data stayed";

    ProxySettings::Fields f;
    f.enabled = true;
    f.type = ProxyType::http;
    f.host = u"127.0.0.1"_s;
    f.port = 9;
    service.applyProxySettings(ProxySettings(f));
    try {
        test::runTask(service.downloadOffline(request));
        ADD_FAILURE() << "downloaded around an HTTP proxy";
    } catch (const ZelvError& e) {
        EXPECT_EQ(e.message(), TrevoTorrentStreamService::kProxyRefused);
    }
    service.applyProxySettings(ProxySettings());
}
