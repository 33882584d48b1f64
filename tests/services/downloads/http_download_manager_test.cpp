// The manager's task list on disk: an archive recording of an Xtream channel is fetched from an
// address that carries the account's password; the list keeps the task without it, and the task
// read back has no address until it is queued again with one built afresh.

#include "base/date_time.h"
#include "foundation/async/timer_source.h"
#include "services/downloads/http_download_manager.h"
#include "support/coro_test.h"

#include <QFile>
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
