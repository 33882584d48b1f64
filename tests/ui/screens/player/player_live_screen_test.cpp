// A live channel in the full player, through the program's own interface: nginx serves a
// one-channel playlist with a guide of programmes around now, and a live HLS stream that ffmpeg
// writes while the test runs. The channel opens "/player" as the live tab does; the bottom bar
// reads "LIVE" with no speed chip and no scrubbing; with the browse panel folded the now-playing
// banner shows the programme on air, unfolds its description and opens the guide sheet.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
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
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
           "<channel id=\"test.red\"><display-name>Red</display-name></channel>\n"
           "<programme start=\"" +
           stamp(now.addSecs(-1800)) + "\" stop=\"" + stamp(now.addSecs(1800)) +
           "\" channel=\"test.red\"><title>Red News</title><desc>All the red headlines.</desc></programme>\n"
           "<programme start=\"" +
           stamp(now.addSecs(1800)) + "\" stop=\"" + stamp(now.addSecs(5400)) +
           "\" channel=\"test.red\"><title>Red Weather</title></programme>\n</tv>\n";
}

class PlayerLiveScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        nginx = std::make_unique<NginxServer>();
        ASSERT_TRUE(nginx->isRunning());
        const QString root = nginx->root();
        QFile list(root + u"/live.m3u"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n#EXTINF:-1 tvg-id=\"test.red\" group-title=\"Test\",Red\n" +
                   nginx->url(u"hls/red.m3u8"_s).toUtf8() + "\n");
        list.close();
        QFile xml(root + u"/guide.xml"_s);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(guide());
        xml.close();
        QDir().mkpath(root + u"/hls"_s);
        writer = test::startLiveHlsWriter(root + u"/hls/red.m3u8"_s, u"color=c=red:size=320x180:rate=10"_s);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return test::hlsSegmentsIn(root + u"/hls/red.m3u8"_s) >= 3; }, 30000));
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

    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<QProcess> writer;
    QByteArray m_oldInProcess;
};

TEST_F(PlayerLiveScreen, ALiveChannelShowsLiveTheBannerAndTheGuideSheet) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(lib);
    PlaybackProvider* playback = session.state()->playback();
    test::runTask(lib->sources().addM3uSource(
        u"Test"_s, nginx->url(u"live.m3u"_s),
        SourceAddOptions{.epgUrl = nginx->url(u"guide.xml"_s), .vodEnabled = false}));
    QList<MediaItem> channels;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            if (!lib->live().hasLiveDb()) return false;
            channels =
                test::runTask(lib->live().pages().pageLiveChannels({.limit = 5, .groupName = u"Test"_s}));
            return channels.size() == 1;
        },
        120000))
        << "the playlist did not sync";

    // The channel opens the full player, as its row in the live tab does.
    Liveness view;
    test::runTask(openLivePlayback(
        {.library = lib, .playback = playback, .router = &session.router(), .view = view.token()},
        channels.first()));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }, 30000));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            auto* plane = PlaybackVideoSurface::forSession(playback);
            return playback->playing() && plane && plane->rendering();
        },
        60000));
    session.settle();

    // Live without DVR: "LIVE", no speed chip, a bar that does not scrub, a label tap that does
    // nothing.
    auto* controls = session.find(u"PlayerScreen"_s)->findChild<GesturePlayerControlsState*>();
    ASSERT_NE(controls, nullptr);
    controls->wakeChrome();
    ASSERT_FALSE(playback->dvr().canLiveDvr());
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.texts(u"playerPositionLabel"_s).contains(u"LIVE"_s); }));
    EXPECT_EQ(visibleItem(session, u"playerSpeedChipBox"_s), nullptr);
    QQuickItem* bar = visibleItem(session, u"playerSeekBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->property("scrubbable").toBool());
    EXPECT_DOUBLE_EQ(controls->progress(), 1.0);
    ASSERT_TRUE(playback->playing());
    session.click(visibleItem(session, u"playerPositionLabel"_s));
    session.settle();
    EXPECT_FALSE(controls->showVodRemaining());
    EXPECT_TRUE(playback->playing()) << "the tap reached the picture";
    EXPECT_TRUE(session.texts(u"playerPositionLabel"_s).contains(u"LIVE"_s));

    // The browse panel beside the picture shows the programme itself: no banner.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->dvr().currentProgram().has_value(); }, 60000))
        << "no programme on air from the guide";
    ASSERT_NE(visibleItem(session, u"playerBrowsePanel"_s), nullptr);
    EXPECT_EQ(visibleItem(session, u"playerNowPlayingBanner"_s), nullptr);
    // The playlist has one channel: the Channels list is that channel, playing, not an empty
    // list.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.texts(u"playerBrowseRowTitle"_s) == QStringList{u"Red"_s}; }));
    EXPECT_EQ(visibleItem(session, u"playerBrowseEmpty"_s), nullptr);
    EXPECT_TRUE(session.texts(u"playerBrowseRowLine"_s).contains(u"Red News"_s));
    session.screenshot(u"player-live-desktop"_s);

    // Folded away, the banner shows the programme at the edge with its times.
    session.click(visibleItem(session, u"playerBrowseToggle"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerNowPlayingBanner"_s) != nullptr; }));
    EXPECT_EQ(session.texts(u"playerBannerTitle"_s), QStringList{u"Red News"_s});
    const QString times = session.texts(u"playerBannerTimes"_s).value(0);
    EXPECT_TRUE(times.endsWith(u"m left · Guide"_s)) << times.toStdString();
    EXPECT_EQ(controls->bannerBadge(), u"NOW"_s);
    EXPECT_NEAR(controls->bannerProgress(), 0.5, 0.05);
    EXPECT_EQ(visibleItem(session, u"playerBannerDescription"_s), nullptr);
    session.click(visibleItem(session, u"playerBannerExpand"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleItem(session, u"playerBannerDescription"_s) != nullptr; }));
    session.screenshot(u"player-live-banner-desktop"_s);

    // A tap on the banner opens the guide around now.
    controls->wakeChrome();
    session.click(visibleItem(session, u"playerBannerTimes"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerNearbySheet"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"player-live-guide-desktop"_s);
    // Each badge holds its whole word, "Upcoming" too.
    QStringList badges;
    for (QQuickItem* text : session.findAll(u"playerNearbyBadgeText"_s)) {
        if (!text->isVisible()) continue;
        badges.append(text->property("text").toString());
        EXPECT_LE(text->implicitWidth() + 8, text->parentItem()->width())
            << text->property("text").toString().toStdString();
    }
    EXPECT_TRUE(badges.contains(u"Upcoming"_s)) << badges.join(u", "_s).toStdString();
}

} // namespace
