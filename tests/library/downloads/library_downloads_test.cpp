// Removing watched downloads: the delay, its restart, the cancel on a new open, the offline
// queue, and a file outside the downloads folder that is never deleted.

#include "base/zelv_error.h"
#include "foundation/async/promise.h"
#include "foundation/network/network_connectivity.h"
#include "library/core/library_test_env.h"
#include "library/downloads/library_downloads.h"
#include "library/startup/startup_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/stores/library_store.h"

#include <QFile>

#include <map>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Connectivity set by hand: currentLinks reads the public list at the moment of the call, and
// subscribe drops its listener, so assigning links changes the state without any notification. A
// null optional means there is no backend, which differs from a list holding none.
class SetLinks final : public NetworkConnectivity {
public:
    void subscribe(const void*, Listener) override {}
    void unsubscribe(const void*) override {}
    std::optional<QList<ConnectivityLink>> currentLinks() const override { return links; }
    std::optional<QList<ConnectivityLink>> links = QList<ConnectivityLink>{ConnectivityLink::wifi};
};

class LibraryDownloadsTest : public LibraryTestEnv {
protected:
    // The base set-up runs first because options() and the profile folder belong to it. The
    // provider shares the links object, so a test can go offline after the provider is built.
    void SetUp() override {
        LibraryTestEnv::SetUp();
        LibraryProviderOptions o = options();
        o.connectivity = links;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        // QFile creates no directories, so the folder has to exist before download() writes into
        // it.
        ASSERT_TRUE(QDir().mkpath(folder()));
        DownloadSettings::Fields f;
        f.removeAfterWatch = true;
        // The setting sits in this provider's state, so a test that builds another provider has to
        // set it again.
        lib->startup().sectionState().downloadSettings = DownloadSettings(f);
    }
    void TearDown() override {
        // Disposal is a task and needs the provider alive until it ends; only then is the provider
        // released, and the base environment last.
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    QString folder() const { return profileFolder() + u"/downloads"_s; }
    // Writes a one-byte file and describes it as a finished download. The play URL is the plain
    // path, so the tests can look for the file on disk through playUrl().
    MediaItem download(const QString& id, const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        MediaItem::Data d;
        // The item id carries the prefix but the removal keys do not: item "dl-a" is scheduled and
        // queued under "a".
        d.id = u"dl-"_s + id;
        d.title = id;
        d.playUrl = path;
        d.kind = MediaKind::local;
        d.origin = MediaOrigin::download;
        return MediaItem(d);
    }
    LibraryDownloads& downloads() { return lib->downloads(); }

    std::shared_ptr<SetLinks> links = std::make_shared<SetLinks>();
    std::unique_ptr<LibraryProvider> lib;
};

TEST_F(LibraryDownloadsTest, TheDelayRestartsAndANewOpenCancelsIt) {
    const MediaItem a = download(u"a"_s, folder() + u"/a.mp4"_s);
    downloads().restoreCompletedDownloads({a});
    EXPECT_TRUE(runTask(downloads().scheduleRemoveDownloadAfterWatch(a)));
    timers.advance(milliseconds(100'000));
    EXPECT_TRUE(runTask(downloads().scheduleRemoveDownloadAfterWatch(a))); // the full delay again
    timers.advance(milliseconds(100'000));
    // 200 s have passed since the first call but only 100 s since the second, so the file must be
    // measured against the later one.
    EXPECT_TRUE(QFile::exists(a.playUrl()));
    downloads().cancelScheduledRemoveDownload(a);
    // This brings the time since the last scheduling to 160 s, with the cancelled removal still
    // not carried out.
    timers.advance(milliseconds(60'000));
    EXPECT_TRUE(QFile::exists(a.playUrl()));
    EXPECT_FALSE(downloads().isRemovalScheduled(u"a"_s));

    // Scheduled again and left: gone after the delay, and never scheduled twice.
    EXPECT_TRUE(runTask(downloads().scheduleRemoveDownloadAfterWatch(a)));
    // Advances by exactly the constant, so a removal due at the very end of the delay has to run,
    // and the test follows a changed delay.
    timers.advance(std::chrono::duration_cast<milliseconds>(LibraryDownloads::kRemoveAfterWatchDelay));
    EXPECT_FALSE(QFile::exists(a.playUrl()));
    // The same item value was accepted two steps earlier, so the refusal comes from the removal
    // already done and not from the item.
    EXPECT_FALSE(runTask(downloads().scheduleRemoveDownloadAfterWatch(a)));
    // An item that only streams is never scheduled.
    MediaItem::Data s;
    s.id = u"stream"_s;
    s.title = u"Stream"_s;
    s.playUrl = u"http://a.test/s.mp4"_s;
    EXPECT_FALSE(runTask(downloads().scheduleRemoveDownloadAfterWatch(MediaItem(s))));
}

TEST_F(LibraryDownloadsTest, OfflineRemovalsWaitStoredAndRestoredOnesFlushAtStart) {
    const MediaItem a = download(u"a"_s, folder() + u"/a.mp4"_s);
    downloads().restoreCompletedDownloads({a});
    links->links = QList<ConnectivityLink>{ConnectivityLink::none};
    // False means nothing was removed now; the item goes to the pending queue instead.
    EXPECT_FALSE(runTask(downloads().maybeRemoveDownloadAfterWatch(a)));
    EXPECT_EQ(downloads().pendingRemovalKeys(), QStringList{u"a"_s});
    // The queue is held in memory and in the store, and both are checked here and again after the
    // flush, since a stale stored entry would come back at the next start.
    EXPECT_EQ(runTask(lib->store().loadPendingRemoveAfterWatch()).size(), 1);
    runTask(downloads().flushPendingRemoveAfterWatch()); // still offline: kept
    EXPECT_TRUE(QFile::exists(a.playUrl()));
    // No backend: counts as online.
    links->links.reset();
    runTask(downloads().flushPendingRemoveAfterWatch());
    EXPECT_FALSE(QFile::exists(a.playUrl()));
    EXPECT_TRUE(downloads().pendingRemovalKeys().isEmpty());
    EXPECT_TRUE(runTask(lib->store().loadPendingRemoveAfterWatch()).isEmpty());

    // Restored at start: a pending item whose download is gone is dropped.
    MediaItem::Data gone;
    // No file is written for this item and it is not among the restored downloads, so the pending
    // entry has nothing to refer to.
    gone.id = u"dl-gone"_s;
    gone.title = u"Gone"_s;
    gone.playUrl = folder() + u"/gone.mp4"_s;
    gone.origin = MediaOrigin::download;
    downloads().restorePendingRemovals({{u"gone"_s, MediaItem(gone)}});
    EXPECT_TRUE(downloads().pendingRemovalKeys().isEmpty());
}

TEST_F(LibraryDownloadsTest, AFileOutsideTheDownloadsFolderIsNeverDeleted) {
    QDir().mkpath(profileFolder() + u"/elsewhere"_s);
    const MediaItem outside = download(u"o"_s, profileFolder() + u"/elsewhere/o.mp4"_s);
    downloads().restoreCompletedDownloads({outside});
    // True reports that the download left the library, not that a file was deleted: the list ends
    // up empty while the file stays.
    EXPECT_TRUE(runTask(downloads().maybeRemoveDownloadAfterWatch(outside)));
    EXPECT_TRUE(QFile::exists(outside.playUrl()));
    EXPECT_TRUE(downloads().offlineLibraryItems().isEmpty());
}

// A manager of restored tasks whose deletion waits until the test lets it go on.
class HeldRemovals final : public DownloadManager {
public:
    bool available() const override { return true; }
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    QCoro::Task<DownloadTask> enqueue(MediaItem, QString) override {
        // The co_return after the throw is never reached, but it makes this a coroutine, so the
        // error surfaces where the task is awaited and not at the call.
        throw ZelvError(u"refused"_s);
        co_return DownloadTask{};
    }
    QList<DownloadTask> tasks() const override { return m_tasks; }
    void restoreCompletedTasks(QList<MediaItem> items) override {
        for (const MediaItem& item : items)
            if (std::optional<DownloadTask> t = DownloadTask::fromCompletedItem(item)) m_tasks.append(*t);
    }
    QCoro::Task<> remove(QString taskId) override {
        // The coroutine keeps its own copy of the promise while suspended, and completing hold
        // lets it go on.
        const Promise<> held = hold;
        co_await held.future();
        // The task leaves the list only after the wait, so tasks() still reports the download
        // while its deletion is held.
        m_tasks.removeIf([&](const DownloadTask& t) { return t.id == taskId; });
    }
    Promise<> hold;

private:
    QList<DownloadTask> m_tasks;
};

// A removal queued again for the same download while the flush deletes it stays queued: the
// flush drops only the entry it processed.
TEST_F(LibraryDownloadsTest, AnEntryQueuedAgainDuringTheFlushStays) {
    // The next provider uses the same profile, so the fixture's one is shut down before it is
    // replaced.
    runTask(lib->dispose());
    auto manager = std::make_shared<HeldRemovals>();
    LibraryProviderOptions o = options();
    o.connectivity = links;
    o.downloads = manager;
    lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
    DownloadSettings::Fields f;
    f.removeAfterWatch = true;
    lib->startup().sectionState().downloadSettings = DownloadSettings(f);

    const MediaItem a = download(u"a"_s, folder() + u"/a.mp4"_s);
    downloads().restoreCompletedDownloads({a});
    links->links = QList<ConnectivityLink>{ConnectivityLink::none};
    EXPECT_FALSE(runTask(downloads().maybeRemoveDownloadAfterWatch(a)));
    ASSERT_EQ(downloads().pendingRemovalKeys(), QStringList{u"a"_s});

    links->links = QList<ConnectivityLink>{ConnectivityLink::wifi};
    bool flushed = false;
    // The lambda captures nothing and takes its state as parameters: those live in the coroutine
    // frame, while captures would die with the temporary lambda at the first suspension. The flush
    // starts at the call and stops at the held deletion.
    auto flush = [](LibraryDownloads& d, bool& done) -> QCoro::Task<> {
        co_await d.flushPendingRemoveAfterWatch();
        done = true;
    }(downloads(), flushed);
    // Meanwhile a profile reload brings the same removal back, as another entry.
    downloads().restorePendingRemovals({{u"a"_s, a.copyWith({.progress = 0.9})}});
    // Released only after the second entry is in place. That entry has the same key "a" but
    // progress 0.9, so a flush that cleared by key alone would lose it.
    manager->hold.complete();
    // The turns are bounded, so a flush that never ends fails the assertion below instead of
    // hanging the run.
    for (int i = 0; i < 100 && !flushed; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(flushed);
    EXPECT_EQ(downloads().pendingRemovalKeys(), QStringList{u"a"_s});
}

} // namespace
} // namespace zelv::test
