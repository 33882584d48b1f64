// The download notifications follow the task list: progress replaces the shown notification,
// an unchanged task shows nothing new, a finished or failed one says so once (also when it ended
// between two passes), and paused or removed tasks take theirs away.

#include "services/app_services/dbus_notifier.h"
#include "services/app_services/fake_notifier.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/download_notification_service.h"
#include "support/coro_test.h"
#include "support/dbus_session.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class ListedTasks final : public DownloadManager {
public:
    bool available() const override { return true; }
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    QCoro::Task<DownloadTask> enqueue(MediaItem, QString) override {
        throw ZelvError(u"refused"_s);
        co_return DownloadTask{};
    }
    QList<DownloadTask> tasks() const override { return list; }
    QList<DownloadTask> list;
};

DownloadTask task(const QString& id, DownloadStatus status, double progress = 0, QString error = {}) {
    return DownloadTask{.id = id,
                        .item = MediaItem({.id = id, .title = u"Title "_s + id, .playUrl = u"http://h/x"_s}),
                        .status = status,
                        .progress = progress,
                        .error = std::move(error)};
}

DownloadNotificationMessages messages() {
    return {.queued = u"Queued"_s,
            .complete = u"Download complete"_s,
            .downloadingPercent = [](int p) { return u"Downloading %1%"_s.arg(p); },
            .downloadingEllipsis = u"Downloading…"_s,
            .failedWithError = [](const QString& e) -> QString { return u"Download failed — "_s + e; },
            .failed = u"Download failed"_s};
}

TEST(DownloadNotifications, MirrorTheTaskList) {
    auto notifier = std::make_shared<FakeNotifier>();
    DownloadNotificationService service(notifier);
    ListedTasks manager;
    const auto pass = [&] { runTask(service.sync(manager, messages())); };

    manager.list = {task(u"a"_s, DownloadStatus::queued), task(u"b"_s, DownloadStatus::downloading)};
    pass();
    EXPECT_EQ(notifier->bodies(), (QStringList{u"Queued"_s, u"Downloading 0%"_s}));
    EXPECT_EQ(service.shownIds().value(u"download:a"_s), 100u);

    manager.list = {task(u"a"_s, DownloadStatus::downloading, 0.42),
                    task(u"b"_s, DownloadStatus::downloading)};
    pass(); // b unchanged: nothing new for it
    ASSERT_EQ(notifier->shown.size(), 3);
    EXPECT_EQ(notifier->shown.last().body, u"Downloading 42%"_s);
    EXPECT_EQ(notifier->shown.last().replacesId, 100u);

    manager.list = {task(u"a"_s, DownloadStatus::completed, 1),
                    task(u"b"_s, DownloadStatus::failed, 0, u"HTTP 404"_s),
                    task(u"c"_s, DownloadStatus::completed, 1)};
    pass(); // c was never shown active: nothing for it
    EXPECT_EQ(notifier->bodies().mid(3),
              (QStringList{u"Download complete"_s, u"Download failed — HTTP 404"_s}));
    pass(); // said once
    EXPECT_EQ(notifier->shown.size(), 5);
    // Active when the manager reported it, finished before the next pass: still said.
    service.noteActive(u"f"_s);
    manager.list = {task(u"f"_s, DownloadStatus::completed, 1)};
    pass();
    ASSERT_EQ(notifier->shown.size(), 6);
    EXPECT_EQ(notifier->shown.last().body, u"Download complete"_s);
    EXPECT_EQ(notifier->shown.last().summary, u"Title f"_s);

    manager.list = {task(u"d"_s, DownloadStatus::downloading), task(u"e"_s, DownloadStatus::downloading)};
    pass();
    const uint32_t d = service.shownIds().value(u"download:d"_s);
    const uint32_t e = service.shownIds().value(u"download:e"_s);
    manager.list = {task(u"d"_s, DownloadStatus::paused)};
    pass(); // paused and removed: both taken away
    EXPECT_EQ(notifier->closed, (QList<uint32_t>{d, e}));
    EXPECT_TRUE(service.shownIds().isEmpty());
}

// A running task is shown again only five points on (or at 100 %); a status line of its own
// (a retry notice, the bytes received) is the body; a failure without text says so plainly.
TEST(DownloadNotifications, ProgressStepsDetailsAndFailures) {
    auto notifier = std::make_shared<FakeNotifier>();
    DownloadNotificationService service(notifier);
    ListedTasks manager;
    const auto pass = [&] { runTask(service.sync(manager, messages())); };
    for (double progress : {0.0, 0.03, 0.06, 0.09, 0.12, 0.98, 1.0}) {
        manager.list = {task(u"a"_s, DownloadStatus::downloading, progress)};
        pass();
    }
    EXPECT_EQ(notifier->bodies(), (QStringList{u"Downloading 0%"_s, u"Downloading 3%"_s, u"Downloading 9%"_s,
                                               u"Downloading 98%"_s, u"Downloading 100%"_s}));

    notifier->shown.clear();
    DownloadTask retrying = task(u"b"_s, DownloadStatus::queued, 0.4);
    retrying.detail = u"Retrying (1/5)…"_s;
    DownloadTask bytes = task(u"c"_s, DownloadStatus::downloading, 0.25);
    bytes.detail = u"1.5 MB"_s;
    manager.list = {retrying, bytes};
    pass();
    EXPECT_EQ(notifier->bodies(), (QStringList{u"Retrying (1/5)…"_s, u"1.5 MB · 25%"_s}));
    manager.list = {task(u"b"_s, DownloadStatus::failed, 0, u"  "_s),
                    task(u"c"_s, DownloadStatus::failed, 0, u" Download failed (503) "_s)};
    pass();
    EXPECT_EQ(notifier->bodies().mid(2),
              (QStringList{u"Download failed"_s, u"Download failed — Download failed (503)"_s}));
}

TEST(DownloadNotifications, TitlesNameTheEpisodeAndItsSeries) {
    struct Case {
        QString title;
        std::optional<QString> subtitle;
        std::optional<int64_t> season;
        std::optional<int64_t> episode;
        QString shown;
        std::optional<QString> seriesId = std::nullopt;
    };
    const Case cases[] = {
        {u"The Heist"_s, u"Crime Show · The Heist"_s, 1, 5, u"S01E05 · Crime Show"_s},
        {u"Episode 3"_s, std::nullopt, std::nullopt, 3, u"S01E03"_s},
        {u"ep7"_s, u"Episode 7 · ep7"_s, 2, 7, u"S02E07"_s},
        {u"Pilot"_s, std::nullopt, 1, std::nullopt, u"S01E00 · Pilot"_s},
        {u"A Film"_s, u"2020 · Drama"_s, std::nullopt, std::nullopt, u"A Film"_s},
        // Bare episode titles in any case, with or without blanks and digits.
        {u" ÉPISODE 12 "_s, std::nullopt, 3, 12, u"S03E12"_s},
        {u"EP 4"_s, std::nullopt, 1, 4, u"S01E04"_s},
        {u"Episode"_s, std::nullopt, 1, 1, u"S01E01"_s},
        {u"Episodes 2"_s, std::nullopt, 1, 2, u"S01E02 · Episodes 2"_s},
        {u"  The Return  "_s, std::nullopt, 1, 2, u"S01E02 · The Return"_s},
        // The subtitle's head names the series only when it is text of its own.
        {u"Heist"_s, u" · Heist"_s, 1, 5, u"S01E05 · Heist"_s},
        {u"Heist"_s, u"Crime Show"_s, 1, 5, u"S01E05 · Heist"_s},
        // An episode by its series alone, without numbers: the series; without either, the title.
        {u"Heist"_s, u"Crime Show · Heist"_s, std::nullopt, std::nullopt, u"Crime Show"_s, u"show"_s},
        {u"  Heist  "_s, std::nullopt, std::nullopt, std::nullopt, u"  Heist  "_s, u"show"_s},
    };
    for (const Case& c : cases) {
        MediaItem::Data d{.id = u"x"_s, .title = c.title, .playUrl = u"http://h/x"_s};
        d.subtitle = c.subtitle;
        d.seasonNumber = c.season;
        d.episodeNumber = c.episode;
        d.seriesId = c.seriesId;
        EXPECT_EQ(DownloadNotificationService::titleFor(MediaItem(d)), c.shown) << c.title.toStdString();
    }
}

// Over the session bus to a notification server: one notification per task, replaced in place
// (0, 3 and 9 %, not 6), said complete once, failed with its reason, and closed when its task
// goes.
TEST(DownloadNotifications, TheDesktopServerSeesOneNotificationPerTask) {
    DbusSession bus;
    if (!bus.isRunning()) GTEST_SKIP() << bus.skipReason().toStdString();
    FakeNotificationServer server(bus.connect(u"zelv-test-server"_s));
    ASSERT_TRUE(server.registered());
    DownloadNotificationService service(std::make_shared<DbusNotifier>(bus.connect(u"zelv-test-client"_s)));
    ListedTasks manager;
    const auto pass = [&] { runTask(service.sync(manager, messages())); };
    for (double progress : {0.0, 0.03, 0.06, 0.09}) {
        manager.list = {task(u"a"_s, DownloadStatus::downloading, progress),
                        task(u"b"_s, DownloadStatus::downloading, 0.5)};
        pass();
    }
    manager.list = {task(u"a"_s, DownloadStatus::completed, 1),
                    task(u"b"_s, DownloadStatus::failed, 0.5, u"Download failed (503)"_s)};
    pass();
    pass();
    QStringList aBodies;
    QList<uint> aIds;
    for (const FakeNotificationServer::Notified& n : server.notified)
        if (n.summary == u"Title a"_s) {
            aBodies.append(n.body);
            aIds.append(n.id);
        }
    EXPECT_EQ(aBodies, (QStringList{u"Downloading 0%"_s, u"Downloading 3%"_s, u"Downloading 9%"_s,
                                    u"Download complete"_s}));
    EXPECT_EQ(QSet<uint>(aIds.cbegin(), aIds.cend()).size(), 1); // replaced, never a second one
    ASSERT_FALSE(server.notified.isEmpty());
    EXPECT_EQ(server.notified.last().body, u"Download failed — Download failed (503)"_s);

    // A running task removed from the list: its notification is closed.
    manager.list = {task(u"c"_s, DownloadStatus::downloading, 0.2)};
    pass();
    const uint c = server.notified.last().id;
    manager.list = {};
    pass();
    ASSERT_TRUE(spinUntil([&] { return server.closed.contains(c); }));
}

// A paused task's notification goes away at once and its end later says nothing; cancelling a
// task by hand does the same, and a refused close is no failure.
TEST(DownloadNotifications, PausedOrCancelledTasksLoseTheirNotification) {
    auto notifier = std::make_shared<FakeNotifier>();
    DownloadNotificationService service(notifier);
    ListedTasks manager;
    const auto pass = [&] { runTask(service.sync(manager, messages())); };
    service.noteActive(u"a"_s);
    manager.list = {task(u"a"_s, DownloadStatus::downloading, 0.5), task(u"b"_s, DownloadStatus::queued)};
    pass();
    const uint32_t a = service.shownIds().value(u"download:a"_s);
    const uint32_t b = service.shownIds().value(u"download:b"_s);
    manager.list = {task(u"a"_s, DownloadStatus::paused, 0.5), task(u"b"_s, DownloadStatus::queued)};
    pass();
    EXPECT_EQ(notifier->closed, QList<uint32_t>{a});
    manager.list = {task(u"a"_s, DownloadStatus::failed, 0.5, u"gone"_s),
                    task(u"b"_s, DownloadStatus::queued)};
    const qsizetype before = notifier->shown.size();
    pass();
    EXPECT_EQ(notifier->shown.size(), before) << "a task paused before it failed says nothing";

    runTask(service.cancel(u"b"_s));
    EXPECT_EQ(notifier->closed, (QList<uint32_t>{a, b}));
    EXPECT_FALSE(service.shownIds().contains(u"download:b"_s));
    runTask(service.cancel(u"unknown"_s)); // nothing shown: nothing to close
    EXPECT_EQ(notifier->closed.size(), 2);
    // Shown again at the next pass while it is still queued.
    pass();
    EXPECT_TRUE(service.shownIds().contains(u"download:b"_s));
}

TEST(DownloadNotifications, ARefusingServerFailsThePass) {
    auto notifier = std::make_shared<FakeNotifier>();
    notifier->failNext = true;
    DownloadNotificationService service(notifier);
    ListedTasks manager;
    manager.list = {task(u"a"_s, DownloadStatus::queued)};
    EXPECT_THROW(runTask(service.sync(manager, messages())), NotifierError);
    // The next pass shows it.
    runTask(service.sync(manager, messages()));
    EXPECT_EQ(service.shownIds().size(), 1);
}

} // namespace
} // namespace zelv::test
