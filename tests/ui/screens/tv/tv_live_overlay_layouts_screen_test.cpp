// The live overlay ("/tv/watch") through the program's own interface on a small playlist: nginx
// serves three channels in two groups with a guide around now and one live HLS stream that
// ffmpeg writes while the test runs. At the desktop and touch layouts the overlay shows the
// playing channel, its info bar and its browse panes (screenshots); on the television a long
// select of a category section opens the category's actions, which pin it and open it.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_pins.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/tv/tv_live_overlay_screen_state.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::NginxServer;

namespace {

QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const char* id : {"red", "green", "blue"}) {
        const QByteArray c = QByteArray("test.") + id;
        out += "<channel id=\"" + c + "\"><display-name>" + id + "</display-name></channel>\n";
        out += "<programme start=\"" + stamp(now.addSecs(-1800)) + "\" stop=\"" + stamp(now.addSecs(1800)) +
               "\" channel=\"" + c + "\"><title>" + id + " news</title><desc>The " + id +
               " headlines.</desc></programme>\n";
        out += "<programme start=\"" + stamp(now.addSecs(1800)) + "\" stop=\"" + stamp(now.addSecs(5400)) +
               "\" channel=\"" + c + "\"><title>" + id + " weather</title></programme>\n";
    }
    return out + "</tv>\n";
}

// A few distinct colours across the middle of the window: the test pattern shows.
bool colourfulAtMiddle(QQuickWindow* window) {
    const QImage frame = window->grabWindow();
    QSet<QRgb> colours;
    for (int x = 8; x < frame.width() - 8; x += 8)
        colours.insert(frame.pixel(x, frame.height() / 2) & 0xF0F0F0);
    return colours.size() >= 4;
}

class TvLiveOverlayLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<NginxServer>();
        ASSERT_TRUE(nginx->isRunning());
        const QString root = nginx->root();
        // One stream for all three: the query keeps the addresses apart.
        const QByteArray stream = nginx->url(u"hls/live.m3u8"_s).toUtf8();
        QFile list(root + u"/live.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(
            "#EXTM3U\n"
            "#EXTINF:-1 tvg-id=\"test.red\" tvg-chno=\"1\" group-title=\"News\",Red\n" +
            stream + "?c=1\n#EXTINF:-1 tvg-id=\"test.green\" tvg-chno=\"2\" group-title=\"News\",Green\n" +
            stream + "?c=2\n#EXTINF:-1 tvg-id=\"test.blue\" tvg-chno=\"3\" group-title=\"Sport\",Blue\n" +
            stream + "?c=3\n");
        list.close();
        QFile xml(root + u"/guide.xml"_s);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(guide());
        xml.close();
        QDir().mkpath(root + u"/hls"_s);
        writer = test::startLiveHlsWriter(root + u"/hls/live.m3u8"_s, u"testsrc=size=320x180:rate=10"_s);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::hlsSegmentsIn(root + u"/hls/live.m3u8"_s) >= 3; }, 30000));
    }
    void TearDown() override {
        if (writer) {
            writer->kill();
            writer->waitForFinished(5000);
        }
        if (m_oldInProcess.isNull())
            qunsetenv("ZELV_SYNC_INPROCESS");
        else
            qputenv("ZELV_SYNC_INPROCESS", m_oldInProcess);
    }

    // Adds the playlist with its guide; the channels of "News" once they are in.
    QList<MediaItem> addAndSync(ScreenSession& session) {
        LibraryProvider* lib = session.library();
        test::runTask(lib->sources().addM3uSource(
            u"Small"_s, nginx->url(u"live.m3u"_s),
            SourceAddOptions{.epgUrl = nginx->url(u"guide.xml"_s), .vodEnabled = false}));
        QList<MediaItem> news;
        ScreenSession::waitFor(
            [&] {
                if (!lib->live().hasLiveDb()) return false;
                news =
                    test::runTask(lib->live().pages().pageLiveChannels({.limit = 5, .groupName = u"News"_s}));
                return news.size() == 2;
            },
            120000);
        return news;
    }

    // Opens the channel in the overlay and waits for its picture.
    static TvLiveOverlayScreenState* openOverlay(ScreenSession& session, const MediaItem& channel) {
        PlaybackProvider* playback = session.state()->playback();
        test::runTask(playback->open(channel, true));
        session.router().push(u"/tv/watch"_s);
        const bool shown = ScreenSession::waitFor(
            [&] {
                auto* plane = PlaybackVideoSurface::forSession(playback);
                return session.find(u"TvLiveOverlayScreen"_s) && playback->playing() && plane &&
                       plane->rendering();
            },
            60000);
        if (!shown) return nullptr;
        auto* overlay = session.find(u"TvLiveOverlayScreen"_s)->findChild<TvLiveOverlayScreenState*>();
        if (!overlay || !ScreenSession::waitFor([&] { return overlay->bootstrapped(); })) return nullptr;
        return overlay;
    }

    // Opens the browse panes on a category once the overlay lists it among its sections.
    static bool browseCategory(ScreenSession& session, TvLiveOverlayScreenState* overlay, const QString& id,
                               int channels) {
        overlay->openBrowse();
        const bool listed = ScreenSession::waitFor([&] {
            for (const QVariant& v : overlay->sections())
                if (v.toMap().value(u"id"_s).toString() == id) return true;
            return false;
        });
        if (!listed) return false;
        overlay->selectSection(id);
        return waitVisible(session, u"tvLiveBrowsePanes"_s) &&
               ScreenSession::waitFor([&] { return overlay->channelList().size() == channels; });
    }

    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<QProcess> writer;
    QByteArray m_oldInProcess;
};

TEST_F(TvLiveOverlayLayouts, TheOverlayAtTheDesktopAndTouchLayouts) {
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {{"desktop", {1280, 800}}, {"phone", {420, 860}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenSession session({.layout = u"desktop"_s, .size = c.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        const QList<MediaItem> news = addAndSync(session);
        ASSERT_EQ(news.size(), 2) << "the playlist did not sync";
        TvLiveOverlayScreenState* overlay = openOverlay(session, news.first());
        ASSERT_NE(overlay, nullptr);
        const QString layout = QString::fromLatin1(c.name);
        // The picture (colour bars) fills the window behind the layers.
        EXPECT_TRUE(ScreenSession::waitFor([&] { return colourfulAtMiddle(session.window()); }))
            << "no picture in the overlay";

        // The info bar names the channel and its programme.
        overlay->key(Qt::Key_I, false);
        ASSERT_TRUE(waitVisible(session, u"tvLiveInfoBar"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return overlay->infoNowLine().contains(u"red news"_s); }));
        EXPECT_EQ(overlay->infoTitle().toLower(), u"red"_s);
        session.settle();
        session.screenshot(u"live-overlay-"_s + layout);

        // The browse panes list the section's channels beside the details.
        ASSERT_TRUE(browseCategory(session, overlay, u"cat:News"_s, 2));
        session.settle();
        QQuickItem* panes = visibleItem(session, u"tvLiveBrowsePanes"_s);
        ASSERT_NE(panes, nullptr);
        EXPECT_DOUBLE_EQ(panes->width(), c.size.width());
        session.screenshot(u"live-overlay-browse-"_s + layout);
    }
}

TEST_F(TvLiveOverlayLayouts, ALongSelectOfACategorySectionOpensItsActions) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    const QList<MediaItem> news = addAndSync(session);
    ASSERT_EQ(news.size(), 2) << "the playlist did not sync";
    LibraryProvider* lib = session.library();
    TvLiveOverlayScreenState* overlay = openOverlay(session, news.first());
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(browseCategory(session, overlay, u"cat:News"_s, 2));
    session.settle();

    // The fixed sections have no actions; a category has.
    EXPECT_TRUE(overlay->categoryActions(u"for_you"_s).isEmpty());
    EXPECT_EQ(overlay->categoryActions(u"cat:News"_s).value(u"title"_s).toString(), u"News"_s);

    // Left puts the focus on the chosen section; a long select (the menu key) opens the sheet.
    session.key(Qt::Key_Left);
    session.settle();
    session.key(Qt::Key_Menu);
    ASSERT_TRUE(waitVisible(session, u"tvCategoryActions"_s));
    EXPECT_EQ(visibleText(session, u"tvCategoryActionsTitle"_s), u"News"_s);
    QStringList actions;
    EXPECT_TRUE(ScreenSession::waitFor([&] {
        actions.clear();
        for (QQuickItem* row : session.findAll(u"tvCategoryAction"_s))
            if (row->isVisible()) actions.append(row->property("action").toString());
        return actions.mid(0, 2) == QStringList{u"open"_s, u"pin"_s};
    })) << actions.join(u", "_s).toStdString();
    session.settle();
    session.screenshot(u"live-overlay-category-actions-tv"_s);
    // Keys stay in the sheet: Left does not close the panes.
    session.key(Qt::Key_Left);
    EXPECT_EQ(overlay->overlay(), TvLiveOverlayScreenState::Overlay::browse);
    EXPECT_NE(visibleItem(session, u"tvCategoryActions"_s), nullptr);

    // Pin: the sheet closes, the category is pinned and its section says so.
    session.key(Qt::Key_Down);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvCategoryActions"_s) == nullptr; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const QStringList pins = lib->live().pins().favoriteCategoryIds();
        return pins.contains(u"News"_s);
    }));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return overlay->categoryActions(u"cat:News"_s).value(u"pinned"_s).toBool(); }));
    EXPECT_EQ(overlay->overlay(), TvLiveOverlayScreenState::Overlay::browse);

    // Back closes the sheet only; then the sheet of "Sport" opens that section.
    const auto focusSection = [&](const QString& id) {
        for (QQuickItem* row : session.findAll(u"tvBrowseSection"_s))
            if (row->isVisible() && row->property("modelData").toMap().value(u"id"_s).toString() == id) {
                row->forceActiveFocus();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(focusSection(u"cat:News"_s));
    session.key(Qt::Key_Menu);
    ASSERT_TRUE(waitVisible(session, u"tvCategoryActions"_s));
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvCategoryActions"_s) == nullptr; }));
    EXPECT_EQ(overlay->overlay(), TvLiveOverlayScreenState::Overlay::browse);
    ASSERT_TRUE(focusSection(u"cat:Sport"_s));
    session.key(Qt::Key_Menu);
    ASSERT_TRUE(waitVisible(session, u"tvCategoryActions"_s));
    EXPECT_EQ(visibleText(session, u"tvCategoryActionsTitle"_s), u"Sport"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return overlay->sectionId() == u"cat:Sport"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return overlay->channelList().size() == 1 &&
               overlay->channelList().first().title().toLower() == u"blue"_s;
    }));
}

} // namespace

// On the television a live channel handed to the player route is watched in the live overlay:
// the player opens it there and the location becomes "/tv/watch".
TEST_F(TvLiveOverlayLayouts, ThePlayerRouteHandsALiveChannelToTheOverlay) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    const QList<MediaItem> news = addAndSync(session);
    ASSERT_EQ(news.size(), 2) << "the playlist did not sync";
    PlaybackProvider* playback = session.state()->playback();
    session.router().push(u"/player"_s, QString::fromStdString(news.first().toJson()));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv/watch"_s; }, 60000))
        << session.router().currentPath().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            auto* plane = PlaybackVideoSurface::forSession(playback);
            return session.find(u"TvLiveOverlayScreen"_s) && playback->playing() && plane &&
                   plane->rendering();
        },
        60000));
    ASSERT_TRUE(playback->item());
    EXPECT_EQ(playback->item()->id(), news.first().id());
    EXPECT_TRUE(playback->isExpanded());
    session.settle();
    session.screenshot(u"player-route-to-live-overlay-tv"_s);
}
