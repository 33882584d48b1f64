// The downloads page in the program's own window, over its own library: nginx serves two films
// of a playlist, one of them not there yet. The Download row of a film's menu queues it; the page
// shows the finished copy below the queue, and the failed film with the server's answer and a
// Retry that, once the file is there, completes it. My List opens on the source its route names.
// On the television over a metered link the queue waits under the Wi-Fi banner until "Download
// anyway", reached with the remote's keys alone, starts it.

#include "app/zelv_app_state.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "models/my_list_ui_prefs.h"
#include "services/downloads/download_manager.h"
#include "storage/vod/vod_catalog_db.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/models/media_item_actions_model.h"
#include "ui/screens/browse/downloads_state.h"
#include "ui/screens/mylist/my_list_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// A download runs beside the other tests of a parallel run: the cap is for a hung one only.
constexpr int kDownloadCapMs = 60000;

template <typename State> State* pageState(ScreenSession& session, const QString& view) {
    QQuickItem* screen = session.find(view);
    return screen ? screen->property("state").value<State*>() : nullptr;
}

QQuickItem* visibleNamed(ScreenSession& session, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) return item;
    return nullptr;
}

// The display server answers each resize in its own time and in order: waiting for every size to
// reach the scene keeps a late answer from moving the page under a later click or screenshot.
void resizeTo(ScreenSession& session, int width, int height) {
    session.window()->resize(width, height);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        return session.window()->contentItem()->size() == QSizeF(width, height);
    })) << width
        << "x" << height;
}

// Shoots the page on the phone and the television; `check` looks at each before it goes back.
void shootLayouts(ScreenSession& session, const QString& name,
                  const std::function<void(const QString&)>& check = {}) {
    session.window()->setMinimumSize({0, 0});
    resizeTo(session, 412, 915);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    session.settle();
    session.settle();
    session.screenshot(name + u"-phone"_s);
    if (check) check(u"phone"_s);
    resizeTo(session, 1920, 1080);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
    session.settle();
    session.settle();
    session.screenshot(name + u"-tv"_s);
    if (check) check(u"tv"_s);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
    resizeTo(session, 1280, 800);
    session.settle();
}

// A phone on mobile data: the only link is metered.
class MeteredLink final : public NetworkConnectivity {
public:
    void subscribe(const void*, Listener) override {}
    void unsubscribe(const void*) override {}
    std::optional<QList<ConnectivityLink>> currentLinks() const override {
        return QList<ConnectivityLink>{ConnectivityLink::mobile};
    }
};

bool inside(QQuickItem* item, QQuickItem* ancestor) {
    for (QQuickItem* i = item; i; i = i->parentItem())
        if (i == ancestor) return true;
    return false;
}

class DownloadsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        // The films are served on 127.0.0.1, which downloads refuse by default.
        DownloadNetworkSettings::install({.allowLoopbackHosts = true});
        nginx = std::make_unique<test::NginxServer>();
        ASSERT_TRUE(test::makeTestClip(nginx->root() + u"/movie/one.mp4"_s, 2));
        QFile f(nginx->root() + u"/list.m3u"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Harbour Lights (2019)\n" +
                 nginx->url(u"/movie/one.mp4"_s).toUtf8() +
                 "\n#EXTINF:-1 group-title=\"Movies\",Night Comet (2020)\n" +
                 nginx->url(u"/movie/two.mp4"_s).toUtf8() + "\n"));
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

    std::unique_ptr<test::NginxServer> nginx;
    QByteArray m_oldInProcess;
};

} // namespace

TEST_F(DownloadsScreen, TheMenuQueuesAFilmAndTheQueueRetriesAFailedOne) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();

    session.router().push(u"/downloads"_s);
    DownloadsState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return (state = pageState<DownloadsState>(session, u"DownloadsScreen"_s)); }));
    session.settle();
    EXPECT_TRUE(state->empty());
    ASSERT_NE(visibleNamed(session, u"downloadsEmptyTitle"_s), nullptr);
    session.screenshot(u"downloads-empty-desktop"_s);
    session.router().pop();

    const IptvSource source =
        test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
        },
        60000));
    const MediaItem one = film(lib, u"Harbour Lights"_s);
    const MediaItem two = film(lib, u"Night Comet"_s);

    // The film's menu offers the download, and its row queues it.
    MediaItemActionsModel menu;
    menu.open(lib, one);
    ASSERT_TRUE(menu.ids().contains(u"download"_s)) << menu.ids().join(u","_s).toStdString();
    EXPECT_EQ(menu.labels().at(menu.ids().indexOf(u"download"_s)), u"Download"_s);
    AppMessenger::instance().clearNow();
    menu.trigger(u"download"_s);
    // Its word carries "View", which opens this page.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return AppMessenger::instance().text() == u"Download queued"_s; }));
    EXPECT_EQ(AppMessenger::instance().actionLabel(), u"View"_s);
    session.settle();
    QQuickItem* view = visibleNamed(session, u"messageAction"_s);
    ASSERT_NE(view, nullptr);
    session.click(view);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/downloads"_s; }));
    session.router().pop();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<DownloadTask> t = lib->downloads().downloadTaskFor(one);
            return t && t->status == DownloadStatus::completed;
        },
        kDownloadCapMs));
    menu.open(lib, one);
    EXPECT_EQ(menu.labels().at(menu.ids().indexOf(u"download"_s)), u"Downloaded"_s);
    ASSERT_TRUE(test::runTask(lib->downloads().enqueueDownload(two)));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<DownloadTask> t = lib->downloads().downloadTaskFor(two);
            return t && t->status == DownloadStatus::failed;
        },
        kDownloadCapMs));

    session.router().push(u"/downloads"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return (state = pageState<DownloadsState>(session, u"DownloadsScreen"_s)); }));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return state->queue()->count() == 1 && state->offline()->count() == 1; }));
    session.settle();
    EXPECT_EQ(session.texts(u"downloadTaskStatus"_s),
              QStringList{u"Movies · failed · Download failed (404)"_s});
    // Under a queue the offline heading counts the copies.
    EXPECT_EQ(session.texts(u"downloadsOfflineHeading"_s), QStringList{u"1 available offline"_s});
    EXPECT_EQ(session.texts(u"offlineLibraryTile"_s), QStringList{one.title()});
    EXPECT_EQ(state->statusLine(), u"1 available offline"_s);
    session.screenshot(u"downloads-failed-desktop"_s);
    // The copies line up with the queue's rows: their delete buttons under its cancel button.
    const auto linedUp = [&](const QString& layout) {
        SCOPED_TRACE(layout.toStdString());
        QQuickItem* cancel = visibleNamed(session, u"downloadCancel"_s);
        QQuickItem* remove = visibleNamed(session, u"offlineRemove"_s);
        ASSERT_TRUE(cancel && remove);
        const QRectF above = cancel->mapRectToScene(cancel->boundingRect());
        const QRectF below = remove->mapRectToScene(remove->boundingRect());
        EXPECT_NEAR(below.right(), above.right(), 1.0);
    };
    linedUp(u"desktop"_s);
    shootLayouts(session, u"downloads-failed"_s, linedUp);

    // The file is there now: Retry completes the film, and the queue empties.
    ASSERT_TRUE(QFile::copy(nginx->root() + u"/movie/one.mp4"_s, nginx->root() + u"/movie/two.mp4"_s));
    session.settle();
    QQuickItem* retry = visibleNamed(session, u"downloadRetry"_s);
    ASSERT_NE(retry, nullptr);
    // Back from the other layouts, the page may still be moving: a click on a stale place
    // opens the offline tile beside it instead.
    ASSERT_TRUE(session.waitStill(retry));
    session.click(retry);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return state->queue()->count() == 0 && state->offline()->count() == 2; }, kDownloadCapMs));
    session.settle();
    EXPECT_EQ(session.texts(u"offlineLibraryTile"_s).size(), 2);
    EXPECT_EQ(state->statusLine(), u"2 available offline"_s);
    const std::optional<DownloadTask> done = lib->downloads().downloadTaskFor(two);
    ASSERT_TRUE(done);
    EXPECT_TRUE(
        QFileInfo(done->localPath)
            .canonicalFilePath()
            .startsWith(QFileInfo(lib->profileFolder() + u"/downloads"_s).canonicalFilePath() + u'/'));
    session.screenshot(u"downloads-desktop"_s);
    shootLayouts(session, u"downloads"_s);
    session.router().pop();

    // My List opens on the source its route names.
    session.router().push(u"/mylist"_s, QVariant(u"local"_s));
    MyListState* myList = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        myList = pageState<MyListState>(session, u"MyListScreen"_s);
        return myList && myList->prefsLoaded();
    }));
    EXPECT_EQ(myList->prefs().source(), MyListSourceFilter::local);
}

TEST_F(DownloadsScreen, OnTheTelevisionAMeteredLinkHoldsTheQueueUntilDownloadAnyway) {
    ScreenSession session(
        {.layout = u"tv"_s, .size = {1920, 1080}, .connectivity = std::make_shared<MeteredLink>()});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const IptvSource source =
        test::runTask(lib->sources().addM3uSource(u"Main"_s, nginx->url(u"/list.m3u"_s)));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<IptvSource> s = lib->sources().sourceById(source.id());
            return s && s->lastSyncedAt() && !lib->syncingSourceIds().contains(source.id());
        },
        60000));
    const MediaItem one = film(lib, u"Harbour Lights"_s);
    ASSERT_TRUE(test::runTask(lib->downloads().enqueueDownload(one)));
    // Wi-Fi only (the television's default) on mobile data: it waits.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->downloadManager().waitingForWifi(); }));
    EXPECT_EQ(lib->downloads().downloadTaskFor(one)->status, DownloadStatus::queued);

    session.router().push(u"/downloads"_s);
    DownloadsState* state = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return (state = pageState<DownloadsState>(session, u"DownloadsScreen"_s)); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return state->waitingForWifi(); }));
    session.settle();
    QQuickItem* banner = visibleNamed(session, u"downloadsWifiBanner"_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(session.texts(u"downloadsWifiText"_s), QStringList{u"Waiting for Wi\u2011Fi"_s});
    EXPECT_EQ(session.texts(u"downloadTaskStatus"_s), QStringList{u"Movies · queued"_s});
    session.screenshot(u"downloads-wifi-tv"_s);

    // Down from the page's first stop to "Download anyway", then Select.
    QQuickItem* anyway = visibleNamed(session, u"downloadsAnyway"_s);
    ASSERT_NE(anyway, nullptr);
    for (int i = 0; i < 12 && !inside(session.window()->activeFocusItem(), anyway); ++i) {
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_TRUE(inside(session.window()->activeFocusItem(), anyway));
    session.screenshot(u"downloads-wifi-focused-tv"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const std::optional<DownloadTask> t = lib->downloads().downloadTaskFor(one);
            return t && t->status == DownloadStatus::completed;
        },
        kDownloadCapMs));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return !state->waitingForWifi() && state->offline()->count() == 1; }));
    session.settle();
    EXPECT_EQ(visibleNamed(session, u"downloadsWifiBanner"_s), nullptr);
    EXPECT_EQ(session.texts(u"downloadsOfflineHeading"_s), QStringList{u"Available offline"_s});
    session.screenshot(u"downloads-anyway-tv"_s);
}
