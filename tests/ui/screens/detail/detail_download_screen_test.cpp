// The film page's Download button in the program's own window, over its own library: nginx serves
// a playlist with a film; the button queues it, follows its progress and shows it downloaded,
// and a new start of the program still shows the film downloaded on its page.

#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "services/downloads/download_manager.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/models/media_item_list_model.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/widgets/media_item_navigation.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

QQuickItem* visibleNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

class DetailDownloadScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        // The film is served on 127.0.0.1, which downloads refuse by default.
        DownloadNetworkSettings::install({.allowLoopbackHosts = true});
        nginx = std::make_unique<test::NginxServer>();
        ASSERT_TRUE(test::makeTestClip(nginx->root() + u"/movie/one.mp4"_s, 2));
        QFile f(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Harbour Lights (2019)\n" +
                 nginx->url(u"/movie/one.mp4"_s).toUtf8() + "\n"));
    }
    void TearDown() override {
        DownloadNetworkSettings::restoreDefaults();
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    static MediaItem film(LibraryProvider* lib, const QString& title) {
        for (const MediaItem& m : test::runTask(lib->vodDb().pageItems({.series = false})))
            if (m.title().startsWith(title)) return m;
        ADD_FAILURE() << "no " << title.toStdString();
        return {};
    }

    static QString labelOf(QQuickItem* button) {
        return button ? button->property("label").toString() : QString();
    }

    std::unique_ptr<test::NginxServer> nginx;
    QByteArray m_oldInProcess;
};

} // namespace

TEST_F(DetailDownloadScreen, TheFilmPagesButtonQueuesTheFilmAndShowsItDownloadedAfterARestart) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    const IptvSource source =
        test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
        },
        60000));
    const MediaItem one = film(lib, u"Harbour Lights"_s);

    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(one));
    QQuickItem* button = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (button = visibleNamed(session, u"titleDownload"_s)); }));
    session.settle();
    EXPECT_EQ(labelOf(button), u"Download"_s);
    EXPECT_TRUE(button->isEnabled());
    // The status button's face is named by the item and its status.
    EXPECT_NE(visibleNamed(session, u"dl-btn-"_s + one.id() + u"-none"_s), nullptr);
    session.screenshot(u"title-download-desktop"_s);

    session.click(button);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const std::optional<DownloadTask> t = lib->downloads().downloadTaskFor(one);
        return t && t->status == DownloadStatus::completed;
    }));
    // The page follows the task: it reads "Downloaded" once the file is in.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return labelOf(visibleNamed(session, u"titleDownload"_s)) == u"Downloaded"_s; }));
    session.settle();
    EXPECT_NE(visibleNamed(session, u"dl-btn-"_s + one.id() + u"-completed"_s), nullptr);
    EXPECT_EQ(visibleNamed(session, u"dl-btn-"_s + one.id() + u"-none"_s), nullptr)
        << "the face was replaced";
    session.screenshot(u"title-downloaded-desktop"_s);
    session.window()->resize(1920, 1080);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
    session.settle();
    session.settle();
    session.screenshot(u"title-downloaded-tv"_s);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
    session.window()->resize(1280, 800);
    session.settle();

    // A new start: the catalogue's film still finds its copy.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    lib = session.library();
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(one));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return labelOf(visibleNamed(session, u"titleDownload"_s)) == u"Downloaded"_s; }));
}

// A film the program downloaded shows on the home's Downloaded shelf; the film page keeps its
// back control pinned over the header, and shows the title in the bar once the header scrolled
// under it. Back works by pointer and, on the television, by keys alone.
TEST_F(DetailDownloadScreen, ADownloadedFilmShowsOnHomeAndThePinnedBarGoesBack) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    const IptvSource source =
        test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
        },
        60000));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }, 60000));
    const MediaItem one = film(lib, u"Harbour Lights"_s);
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(one));
    QQuickItem* button = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (button = visibleNamed(session, u"titleDownload"_s)); }));
    session.click(button);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const std::optional<DownloadTask> t = lib->downloads().downloadTaskFor(one);
        return t && t->status == DownloadStatus::completed;
    }));

    // The pinned bar: the back control over the backdrop, the title once the header is under it.
    QQuickItem* bar = visibleNamed(session, u"detailPinnedBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->property("collapsed").toBool());
    QQuickItem* page = visibleNamed(session, u"titlePage"_s);
    ASSERT_NE(page, nullptr);
    page->setProperty("contentY", 400);
    session.settle();
    EXPECT_TRUE(bar->property("collapsed").toBool());
    session.screenshot(u"title-pinned-bar-desktop"_s);
    session.click(visibleNamed(session, u"detailBack"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));

    // The home shows the copy on its Downloaded shelf.
    HomeScreenState* home = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            QQuickItem* screen = session.find(u"HomeScreen"_s);
            home = screen ? screen->property("state").value<HomeScreenState*>() : nullptr;
            const MediaItemListModel* shelf = home ? home->sections()->itemsOf(u"downloaded"_s) : nullptr;
            return shelf && shelf->count() == 1 && shelf->itemAt(0)->title().startsWith(u"Harbour Lights"_s);
        },
        30000))
        << (home ? home->statusLine().toStdString() : "no home screen");
    session.settle();
    session.screenshot(u"home-downloaded-desktop"_s);

    // The phone layout: the same bar.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(412, 915);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(one));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleNamed(session, u"detailBack"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"title-pinned-bar-phone"_s);
    session.click(visibleNamed(session, u"detailBack"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));

    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
}

// On the television the film page's back control is a stop of the remote: Up from the page's
// actions reaches it, and select goes back.
TEST_F(DetailDownloadScreen, TheTelevisionReachesThePinnedBackControlByKeys) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    const IptvSource source =
        test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
        },
        60000));
    const MediaItem one = film(lib, u"Harbour Lights"_s);
    const QString before = session.router().currentPath();
    session.router().push(u"/title"_s, MediaItemNavigation::extraOf(one));
    QQuickItem* back = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (back = visibleNamed(session, u"detailBack"_s)); }));
    QQuickItem* download = nullptr;
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return (download = visibleNamed(session, u"titleDownload"_s)); }));
    session.settle();
    const auto inside = [&](QQuickItem* outer) {
        QQuickItem* focused = session.window()->activeFocusItem();
        return focused && (focused == outer || outer->isAncestorOf(focused));
    };
    // From the page's actions, Up goes to the bar's back control.
    if (!inside(download)) {
        QQuickItem* stop = nullptr;
        for (QQuickItem* s : FocusNavigator::focusStops(download))
            stop = stop ? stop : s;
        ASSERT_NE(stop, nullptr);
        stop->forceActiveFocus();
    }
    for (int i = 0; i < 3 && !inside(back); ++i) {
        session.key(Qt::Key_Up);
        session.settle();
    }
    ASSERT_TRUE(inside(back));
    session.screenshot(u"title-pinned-bar-tv"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == before; }));
}
