// The add-source link through the program's own interface and library: nginx serves the
// playlist on 127.0.0.1, the link asks in the source dialog, "Add & sync" runs the add inside it
// and the channels land in the live database; a missing playlist fails inside the dialog.

#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/test_servers.h"

#include <QFile>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Two entries in two groups. The first test waits for exactly these two titles, so adding a
// channel here means changing its count and its expected names too.
constexpr const char* kPlaylist = "#EXTM3U\n"
                                  "#EXTINF:-1 tvg-id=\"news.uk\" group-title=\"News\",News One\n"
                                  "http://127.0.0.1:9/news.ts\n"
                                  "#EXTINF:-1 tvg-id=\"sport.uk\" group-title=\"Sport\",Sport One\n"
                                  "http://127.0.0.1:9/sport.ts\n";

// Both tests use this fixture, so without nginx the second is skipped as well, although its
// playlist comes from a server of its own.
class SourceAddLink : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and the test body does not run, so no test meets
        // the null nginx pointer.
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<test::NginxServer>();
        // The file name has to match the path in the link, since nginx serves it straight from its
        // root. The QFile is flushed and closed when SetUp ends, so the whole playlist is on disk
        // before the link asks for it.
        QFile playlist(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write(kPlaylist);
    }

    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(SourceAddLink, AddAndSyncLandsTheChannelsInTheLiveDatabase) {
    // The link goes in as a start argument, so the way from the command line to the dialog is
    // covered too.
    ScreenSession session({.args = {u"zelv://add?type=m3u&name=Home&url="_s + nginx->url(u"/list.m3u"_s)}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* dialog = session.find(u"shellDialog"_s);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return dialog->isVisible(); }));
    EXPECT_EQ(visibleText(session, u"shellDialogTitle"_s), u"Add M3U playlist?"_s);
    QQuickItem* confirm = session.find(u"sourceAddConfirm"_s);
    ASSERT_NE(confirm, nullptr);
    session.screenshot(u"source-add-confirm"_s);

    // The press starts the work at once: the busy row and label show while it runs.
    session.click(confirm);
    // No wait stands before these two checks: the busy state has to be there as soon as the click
    // returns. A polling wait would also accept a late one.
    EXPECT_EQ(visibleText(session, u"sourceAddBusyLabel"_s), u"Adding…"_s);
    EXPECT_TRUE(session.state()->dialogsObject()->dialog().value(u"busy"_s).toBool());
    session.screenshot(u"source-add-running"_s);

    // The dialog closing is the sign of success. After a failure it stays open, and this wait
    // would run out after 60 seconds.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !dialog->isVisible(); }, 60000));
    LibraryProvider* library = session.library();
    ASSERT_EQ(library->sources().sources().size(), 1);
    EXPECT_EQ(library->sources().sources().first().name(), u"Home"_s);
    QStringList names;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            // The lambda runs once per poll, so the list starts empty each time. Without this,
            // titles read in an earlier poll would stay in it and the count could pass 2 without
            // ever matching.
            names.clear();
            if (!library->live().hasLiveDb()) return false;
            for (const MediaItem& item :
                 test::runTask(library->live().pages().pageLiveChannels({.limit = 50})))
                names.append(item.title());
            return names.size() == 2;
        },
        60000))
        << names.join(u", "_s).toStdString();
    // Sorted because the order in which the page returns the channels is not what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"News One"_s, u"Sport One"_s}));
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);
}

TEST_F(SourceAddLink, AMissingPlaylistFailsInsideTheDialog) {
    // The server holds the answer until the test lets it go, so that the second press lands
    // while the add runs.
    test::LocalHttpServer held;
    // The lock guards the release flag, which the test thread writes and the server's handler
    // thread reads. The hit count is read outside the lock and is therefore atomic.
    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    std::atomic<int> hits = 0;
    held.routes().Get("/held.m3u", [&](const httplib::Request&, httplib::Response& response) {
        // Counted before the handler blocks, so a count of 1 tells the test that a request has
        // arrived and is being held.
        ++hits;
        std::unique_lock<std::mutex> guard(lock);
        // The flag is the wait's predicate, so a request that comes after letGo passes straight
        // through instead of missing the wake-up.
        wake.wait(guard, [&] { return release; });
        response.status = 404;
    });
    held.start();
    const auto letGo = [&] {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        wake.notify_all();
    };
    // A failed ASSERT returns from the test early, and the handler would then wait for good. The
    // destructor lets it go on any way out; after a normal run it merely sets the flag to true a
    // second time.
    struct Release {
        std::function<void()> run;
        ~Release() { run(); }
    } releaseOnExit{letGo};

    ScreenSession session({.args = {u"zelv://add?type=m3u&name=Home&url="_s + held.url(u"/held.m3u"_s)}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* dialog = session.find(u"shellDialog"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return dialog->isVisible(); }));
    QQuickItem* confirm = session.find(u"sourceAddConfirm"_s);
    // A double press starts the work once; Back is refused while it runs.
    session.click(confirm);
    // Waiting for the request proves that the add is under way, so the second press and Escape
    // below surely meet a busy dialog.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return hits.load() == 1; }));
    session.click(confirm);
    session.key(Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(visibleText(session, u"sourceAddBusyLabel"_s), u"Adding…"_s);
    letGo();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleText(session, u"sourceAddFailure"_s).isEmpty(); },
                                       60000));
    EXPECT_TRUE(visibleText(session, u"sourceAddFailure"_s).startsWith(u"Could not add source: "_s))
        << visibleText(session, u"sourceAddFailure"_s).toStdString();
    EXPECT_TRUE(dialog->isVisible());
    // The busy row has to give way to the failure text, not stand beside it.
    EXPECT_EQ(visibleItem(session, u"sourceAddBusyRow"_s), nullptr);
    EXPECT_TRUE(session.library()->sources().sources().isEmpty());
    // Still one request: neither the second press nor the failure started another.
    EXPECT_EQ(hits.load(), 1);
    session.screenshot(u"source-add-failed"_s);

    // Back (Escape) closes it after the failure; nothing was added.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !dialog->isVisible(); }));
    EXPECT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    EXPECT_TRUE(session.library()->sources().sources().isEmpty());
}
