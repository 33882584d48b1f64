// The manager's task list on disk, and its torrent tasks on a scripted torrent service. The
// task list: an archive recording of an Xtream channel is fetched from an
// address that carries the account's password; the list keeps the task without it, and the task
// read back has no address until it is queued again with one built afresh.

#include "base/date_time.h"
#include "foundation/async/timer_source.h"
#include "services/downloads/http_download_manager.h"
#include "services/torrents/torrent_stream_service.h"
#include "support/coro_test.h"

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
