// The manager's task list on disk, watch progress mirrored onto tasks, the offline path of a
// download moved with the app data folder, and its torrent tasks on a scripted torrent
// service. The
// task list: an archive recording of an Xtream channel is fetched from an
// address that carries the account's password; the list keeps the task without it, and the task
// read back has no address until it is queued again with one built afresh.

#include "base/date_time.h"
#include "foundation/async/timer_source.h"
#include "services/downloads/http_download_manager.h"
#include "services/torrents/torrent_stream_service.h"
#include "storage/stores/app_documents.h"
#include "support/coro_test.h"

#include "../../storage/stores/store_test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(HttpDownloadManagerTasks, AnArchiveRecordingIsStoredWithoutTheAccountsPassword) {
    QTemporaryDir folder;
    FakeClock clock;
    FakeTimerSource timers(clock);
    const QString address =
        u"http://iptv.test/streaming/timeshift.php?username=viewer&password=s3cretPass&stream=42"
        "&start=2024-03-09:19-05&duration=60"_s;
    const MediaItem recording({.id = u"dvr-dl-42-300-600-1710010000000"_s,
                               .title = u"News (Offline)"_s,
                               .playUrl = address,
                               .kind = MediaKind::catchup,
                               .origin = MediaOrigin::iptvXtream,
                               .streamId = u"42"_s,
                               .catchupDays = 7});
    QString taskId;
    {
        HttpDownloadManager manager(timers);
        manager.setDownloadsFolder(folder.path());
        // Held back by the Wi-Fi rule: nothing is fetched, the task waits in the list.
        manager.setUnmeteredNetworkTest([] { return false; });
        manager.setWifiOnly(true);
        const DownloadTask task = test::runTask(manager.enqueue(recording, address));
        taskId = task.id;
        EXPECT_EQ(task.remoteUrl, address) << "the waiting task has its address";
        EXPECT_TRUE(manager.waitingForWifi());
        manager.dispose();
    }
    QFile list(folder.filePath(HttpDownloadManager::kTaskFileName));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray stored = list.readAll();
    EXPECT_TRUE(stored.contains(taskId.toUtf8()));
    EXPECT_FALSE(stored.contains("s3cretPass")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("viewer")) << stored.toStdString();

    // Read back: paused, with no address; queued again, it takes the one built now.
    HttpDownloadManager again(timers);
    again.setUnmeteredNetworkTest([] { return false; });
    again.setWifiOnly(true);
    again.setDownloadsFolder(folder.path());
    ASSERT_EQ(again.tasks().size(), 1);
    const DownloadTask restored = again.tasks().first();
    EXPECT_EQ(restored.status, DownloadStatus::paused);
    EXPECT_TRUE(restored.remoteUrl.isEmpty());
    EXPECT_FALSE(restored.item.playUrl().contains(u"s3cretPass"_s));
    const QString rebuilt = address;
    const DownloadTask resumed = test::runTask(again.enqueue(restored.item, rebuilt));
    EXPECT_EQ(resumed.id, taskId);
    EXPECT_EQ(resumed.remoteUrl, rebuilt);
    again.dispose();
    QFile after(folder.filePath(HttpDownloadManager::kTaskFileName));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_FALSE(after.readAll().contains("s3cretPass"));
}

// Watch progress reaches every task of the item: the copy of its item takes the progress (held
// to 0..1), the duration (kept when none is given) and the clock's time as its last watch.
// Listeners hear of a change once, and not when asked to keep quiet or when nothing changed.
TEST(HttpDownloadManagerTasks, WatchProgressReachesTheItemsTasksWithTheClocksTime) {
    FakeClock clock(DateTime::utc(2024, 3, 9, 20, 15));
    FakeTimerSource timers(clock);
    HttpDownloadManager manager(timers);
    MediaItem::Data stored{.id = u"dl-5f0c"_s,
                           .title = u"Chapter 3"_s,
                           .playUrl = u"/data/downloads/5f0c.mkv"_s,
                           .kind = MediaKind::local,
                           .origin = MediaOrigin::download};
    stored.duration = Duration(std::chrono::seconds(3000));
    manager.restoreCompletedTasks({MediaItem(stored)});
    ASSERT_EQ(manager.tasks().size(), 1);
    int heard = 0;
    manager.setListener(&heard, [&] { ++heard; });
    const MediaItem watched({.id = u"dl-5f0c"_s,
                             .title = u"Chapter 3"_s,
                             .playUrl = u"/data/downloads/5f0c.mkv"_s,
                             .kind = MediaKind::local,
                             .origin = MediaOrigin::download});

    manager.syncItemProgress(watched, Duration(std::chrono::seconds(3600)), 1.4, true);
    MediaItem item = manager.tasks().first().item;
    EXPECT_EQ(item.progress(), 1.0);
    EXPECT_EQ(item.duration(), Duration(std::chrono::seconds(3600)));
    EXPECT_EQ(item.lastWatchedAt(), clock.now());
    EXPECT_EQ(heard, 1);

    // The same again changes nothing and tells nobody.
    clock.advanceSeconds(60);
    manager.syncItemProgress(watched, std::nullopt, 1.0, true);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(manager.tasks().first().item.lastWatchedAt(), clock.now().addSeconds(-60));

    // Quiet: the task moves, the listeners are not called; the duration stays.
    manager.syncItemProgress(watched, std::nullopt, 0.25, false);
    item = manager.tasks().first().item;
    EXPECT_EQ(item.progress(), 0.25);
    EXPECT_EQ(item.duration(), Duration(std::chrono::seconds(3600)));
    EXPECT_EQ(item.lastWatchedAt(), clock.now());
    EXPECT_EQ(heard, 1);

    // Another item's progress leaves the task alone.
    const MediaItem other({.id = u"film-9"_s,
                           .title = u"Other"_s,
                           .playUrl = u"http://media.test/9.mkv"_s,
                           .kind = MediaKind::vod});
    manager.syncItemProgress(other, std::nullopt, 0.75, true);
    EXPECT_EQ(manager.tasks().first().item.progress(), 0.25);
    EXPECT_EQ(heard, 1);
    manager.removeListener(&heard);
    manager.dispose();
}

namespace {

class DownloadRelocation : public test::StoreTestEnv {};

} // namespace

// A download stored before the app data folder moved plays from where the file is now, whether
// its own item is played or a catalogue item that its task stands for; a file found nowhere
// plays from nothing.
TEST_F(DownloadRelocation, TheOfflinePathOfAMovedDownloadIsItsNewPlace) {
    const QString before = docs() + u"/downloads/5f0c.mkv"_s;
    const QString after = appData() + u"/downloads/5f0c.mkv"_s;
    QDir().mkpath(docs() + u"/downloads"_s);
    {
        QFile film(before);
        ASSERT_TRUE(film.open(QIODevice::WriteOnly));
        film.write("film");
    }
    // The first resolution moves the old folder's files into the app data folder.
    test::runTask(AppDocuments::directory());
    ASSERT_FALSE(QFileInfo::exists(before));
    ASSERT_TRUE(QFileInfo::exists(after));

    FakeClock clock;
    FakeTimerSource timers(clock);
    HttpDownloadManager manager(timers);
    MediaItem::Data stored{.id = u"dl-5f0c"_s,
                           .title = u"Film"_s,
                           .playUrl = before,
                           .kind = MediaKind::local,
                           .origin = MediaOrigin::download};
    stored.detailsId = u"film-5"_s;
    manager.restoreCompletedTasks({MediaItem(stored)});
    EXPECT_EQ(manager.offlinePlayPathFor(MediaItem(stored)), std::optional<QString>(after));
    // The catalogue's film matches the task by the "dl-" id.
    const MediaItem byTask({.id = u"dl-5f0c"_s,
                            .title = u"Film"_s,
                            .playUrl = u"http://media.test/film-5.mkv"_s,
                            .kind = MediaKind::vod});
    EXPECT_EQ(manager.offlinePlayPathFor(byTask), std::optional<QString>(after));

    QFile::remove(after);
    EXPECT_EQ(manager.offlinePlayPathFor(MediaItem(stored)), std::nullopt);
    EXPECT_EQ(manager.offlinePlayPathFor(byTask), std::nullopt);
    manager.dispose();
}

namespace {

// A torrent service whose download waits on the fake clock, then writes the delivered file.
class ScriptedTorrents final : public TorrentStreamService {
public:
    explicit ScriptedTorrents(FakeTimerSource& timers) : timers(timers) {}
    bool available() const override { return true; }
    bool applyProxySettings(const ProxySettings&) override { return true; }
    QCoro::Task<TorrentPlayback> resolveToStream(QString, std::optional<int64_t>, std::optional<QString>,
                                                 std::optional<int64_t>) override {
        throw ZelvError(u"no streams here"_s);
        co_return TorrentPlayback{};
    }
    bool hasActiveStream() const override { return false; }
    std::optional<TorrentStreamHealth> activeHealth() const override { return std::nullopt; }
    void stopActive() override {}
    QCoro::Task<QString> downloadOffline(TorrentOfflineRequest request) override {
        requests.push_back(request);
        request.onFileSelected(u"Show.S02E03.mkv"_s, int64_t(1536) << 20);
        request.onProgress(0.5);
        co_await timers.sleep(std::chrono::seconds(10));
        sawCancelled = request.isCancelled();
        if (!failWith.isEmpty()) throw ZelvError(failWith);
        QDir().mkpath(request.saveFolder);
        const QString path = request.saveFolder + u"/"_s + request.jobId + u".mkv"_s;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("film");
        co_return path;
    }
    QCoro::Task<> cancelOfflineDownload(QString jobId) override {
        cancelled.append(jobId);
        co_return;
    }

    FakeTimerSource& timers;
    std::vector<TorrentOfflineRequest> requests;
    QStringList cancelled;
    bool sawCancelled = false;
    QString failWith;
};

MediaItem torrentEpisode() {
    return MediaItem({.id = u"pack-s02e03"_s,
                      .title = u"Episode 3"_s,
                      .playUrl = u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"_s,
                      .kind = MediaKind::vod,
                      .origin = MediaOrigin::torrent,
                      .seasonNumber = 2,
                      .episodeNumber = 3,
                      .torrentFile = u"Show.S02E03.mkv"_s});
}

} // namespace

// A torrent task goes through the torrent service into its own folder; pausing it is its
// cancellation test, removing it cancels its transfer, and a failure keeps its data.
TEST(HttpDownloadManagerTorrents, FetchesThroughTheServiceAndCancelsOnRemoval) {
    QTemporaryDir folder;
    FakeClock clock;
    FakeTimerSource timers(clock);
    auto torrents = std::make_shared<ScriptedTorrents>(timers);
    HttpDownloadManager manager(timers);
    manager.setDownloadsFolder(folder.path());
    manager.setTorrentService(torrents);

    const MediaItem item = torrentEpisode();
    const DownloadTask task = test::runTask(manager.enqueue(item, item.playUrl()));
    ASSERT_EQ(torrents->requests.size(), 1u);
    const TorrentOfflineRequest& asked = torrents->requests.front();
    EXPECT_EQ(asked.jobId, task.id);
    EXPECT_EQ(asked.source, item.playUrl());
    EXPECT_EQ(asked.saveFolder, folder.path() + u"/torrent-"_s + task.id);
    EXPECT_EQ(asked.seasonNumber, 2);
    EXPECT_EQ(asked.episodeNumber, 3);
    EXPECT_EQ(asked.torrentFile, u"Show.S02E03.mkv"_s);
    EXPECT_EQ(manager.tasks().first().status, DownloadStatus::downloading);
    EXPECT_DOUBLE_EQ(manager.tasks().first().progress, 0.5);
    // The pack's chosen file and its size, not the pack's.
    EXPECT_EQ(manager.tasks().first().detail,
              u"Show.S02E03.mkv \u00B7 1.5 GB (selected file, not full pack)"_s);
    timers.advance(std::chrono::seconds(10));
    EXPECT_FALSE(torrents->sawCancelled);
    const DownloadTask done = manager.tasks().first();
    EXPECT_EQ(done.status, DownloadStatus::completed);
    EXPECT_EQ(done.localPath, folder.path() + u"/torrent-"_s + task.id + u"/"_s + task.id + u".mkv"_s);
    EXPECT_DOUBLE_EQ(done.progress, 1.0);
    // A finished task's removal deletes its folder and cancels nothing.
    test::runTask(manager.remove(task.id));
    EXPECT_TRUE(torrents->cancelled.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.path() + u"/torrent-"_s + task.id));

    // Paused while the engine works: the service's test says so; the task stays paused.
    const DownloadTask second = test::runTask(manager.enqueue(item, item.playUrl()));
    manager.pause(second.id);
    timers.advance(std::chrono::seconds(10));
    EXPECT_TRUE(torrents->sawCancelled);
    EXPECT_EQ(manager.tasks().first().status, DownloadStatus::paused);
    EXPECT_TRUE(manager.tasks().first().localPath.isEmpty());

    // Removed while running: its transfer is cancelled.
    test::runTask(manager.enqueue(item, item.playUrl()));
    ASSERT_EQ(manager.tasks().first().status, DownloadStatus::downloading);
    test::runTask(manager.remove(second.id));
    EXPECT_EQ(torrents->cancelled, QStringList{second.id});
    EXPECT_TRUE(manager.tasks().isEmpty());
    timers.advance(std::chrono::seconds(10));

    // A failure fails the task with the service's words; the data of the try stays.
    torrents->failWith = u"Torrent error"_s;
    const DownloadTask third = test::runTask(manager.enqueue(item, item.playUrl()));
    const QString data = folder.path() + u"/torrent-"_s + third.id;
    QDir().mkpath(data);
    timers.advance(std::chrono::seconds(10));
    EXPECT_EQ(manager.tasks().first().status, DownloadStatus::failed);
    EXPECT_EQ(manager.tasks().first().error, u"Torrent error"_s);
    EXPECT_TRUE(QFileInfo(data).isDir());
    manager.dispose();
}

TEST(HttpDownloadManagerTorrents, WithoutAServiceATorrentTaskFailsSayingWhy) {
    QTemporaryDir folder;
    FakeClock clock;
    FakeTimerSource timers(clock);
    HttpDownloadManager manager(timers);
    manager.setDownloadsFolder(folder.path());
    const MediaItem item = torrentEpisode();
    test::runTask(manager.enqueue(item, item.playUrl()));
    EXPECT_EQ(manager.tasks().first().status, DownloadStatus::failed);
    EXPECT_EQ(manager.tasks().first().error,
              u"Torrent offline download is not available (restart the app to finish wiring)"_s);
    manager.dispose();
}
