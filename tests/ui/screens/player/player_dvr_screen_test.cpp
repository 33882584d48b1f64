// A live channel with an archive in the full player, through the program's own interface: an
// Xtream panel of ours (behind nginx) lists one channel with two days of archive, nginx serves
// its live HLS (which ffmpeg writes while the test runs), its archive (one clip for every
// time-shift address) and a guide whose programme on air began twenty minutes ago. On the
// desktop the time label switches to the programme scrubber, the channel pauses, the bar is
// dragged ten minutes back (the label previews the place, nothing plays from it until the
// release), the LIVE chip brings it back to the edge; the settings panel offers the scrubber,
// the recording of the programme, lock and the shortcuts, and its boost page is a slider; the
// sleep timer's end is said; a pop from elsewhere docks the playback. On the phone the centre
// transport and the lock show.

#include "app/router/zelv_router.h"
#include "foundation/async/timer_source.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::NginxServer;

namespace {

// "Red News" from twenty minutes ago to ten minutes ahead, then "Red Weather".
QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
           "<channel id=\"test.red\"><display-name>Red</display-name></channel>\n"
           "<programme start=\"" +
           stamp(now.addSecs(-1200)) + "\" stop=\"" + stamp(now.addSecs(600)) +
           "\" channel=\"test.red\"><title>Red News</title></programme>\n"
           "<programme start=\"" +
           stamp(now.addSecs(600)) + "\" stop=\"" + stamp(now.addSecs(4200)) +
           "\" channel=\"test.red\"><title>Red Weather</title></programme>\n</tv>\n";
}

// A test picture and tone as an MPEG transport stream: the archive's clip.
bool makeArchiveClip(const QString& path, int seconds) {
    const QString d = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                               u"error"_s,
                               u"-y"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"testsrc=duration="_s + d + u":size=160x120:rate=10"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"sine=duration="_s + d,
                               u"-c:v"_s,
                               u"mpeg2video"_s,
                               u"-b:v"_s,
                               u"200k"_s,
                               u"-c:a"_s,
                               u"mp2"_s,
                               u"-b:a"_s,
                               u"64k"_s,
                               u"-f"_s,
                               u"mpegts"_s,
                               path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

QString rowTitles(ScreenSession& session) {
    QStringList titles;
    for (QQuickItem* item : session.findAll(u"playerSettingsRowTitle"_s))
        if (item->isVisible()) titles << item->property("text").toString();
    return titles.join(u", "_s);
}

// The visible settings row titled so.
QQuickItem* settingsRow(ScreenSession& session, const QString& title) {
    for (QQuickItem* row : session.findAll(u"playerSettingsRow"_s)) {
        if (!row->isVisible()) continue;
        for (QQuickItem* child : row->childItems())
            if (child->objectName() == u"playerSettingsRowTitle"_s &&
                child->property("text").toString() == title)
                return row;
    }
    return nullptr;
}

QPoint onBar(QQuickItem* bar, double fraction) {
    // The track runs 6 in from both ends.
    const double x = 6 + (bar->width() - 12) * fraction;
    return bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
}

class PlayerDvrScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        m_oldInProcess = qgetenv("ZELV_SYNC_INPROCESS");
        qputenv("ZELV_SYNC_INPROCESS", "1");
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories(R"([{"category_id":"1","category_name":"Test"}])");
        xtream.setLiveStreams(R"([{"stream_id":101,"name":"Red","category_id":"1",
                                   "epg_channel_id":"test.red","tv_archive":1,"tv_archive_duration":2}])");
        // The panel's API goes to the fake; the live stream (either form) is the HLS ffmpeg
        // writes, its segments beside it; every time-shift address is the one archive clip.
        nginx = std::make_unique<NginxServer>(
            u"    location = /player_api.php { proxy_pass "_s + xtream.baseUrl() +
            u"; }\n"
            "    location ~ ^/live/[^/]+/[^/]+/101\\.(ts|m3u8)$ { rewrite ^ /hls/red.m3u8 break; }\n"
            "    location ~ ^/live/[^/]+/[^/]+/red[0-9]+\\.ts$ {\n"
            "        rewrite ^/live/[^/]+/[^/]+/(.*)$ /hls/$1 break; }\n"
            "    location ~ ^/timeshift/.*\\.ts$ { rewrite ^ /archive.ts break; }\n"
            "    location /streaming/ { return 404; }\n"_s);
        ASSERT_TRUE(nginx->isRunning());
        const QString root = nginx->root();
        ASSERT_TRUE(makeArchiveClip(root + u"/archive.ts"_s, 90));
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

    // The channel synced and opened in the full player as the live tab opens it, playing, with
    // its programme on air known.
    void openChannel(ScreenSession& session) {
        LibraryProvider* lib = session.library();
        ASSERT_TRUE(lib);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        PlaybackProvider* playback = session.state()->playback();
        test::runTask(lib->sources().addXtreamSource(
            nginx->url(QString()), std::nullopt, u"Test"_s, u"alice"_s, u"s3cret"_s,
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
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return playback->dvr().currentProgram().has_value(); }, 60000))
            << "no programme on air from the guide";
        ASSERT_TRUE(playback->dvr().canLiveDvr());
        session.settle();
    }

    test::FakeXtreamServer xtream;
    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<QProcess> writer;
    QByteArray m_oldInProcess;
};

TEST_F(PlayerDvrScreen, TheDesktopBarRewindsALiveChannelAndReturnsToLive) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(openChannel(session));
    LibraryProvider* lib = session.library();
    PlaybackProvider* playback = session.state()->playback();
    auto* controls = session.find(u"PlayerScreen"_s)->findChild<GesturePlayerControlsState*>();
    ASSERT_NE(controls, nullptr);
    controls->wakeChrome();

    // At the edge on the timeline: the bar full and draggable, "DVR · " and the programme, the
    // LIVE chip lit, the speed chip offered.
    ASSERT_EQ(lib->live().families().liveScrubMode(), LiveScrubMode::timeline);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return visibleText(session, u"playerPositionLabel"_s) == u"DVR · Red News"_s;
    })) << visibleText(session, u"playerPositionLabel"_s).toStdString();
    QQuickItem* bar = visibleItem(session, u"playerSeekBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->property("scrubbable").toBool());
    EXPECT_DOUBLE_EQ(controls->progress(), 1.0);
    EXPECT_TRUE(controls->atLiveEdge());
    ASSERT_NE(visibleItem(session, u"playerLiveChip"_s), nullptr);
    EXPECT_NE(visibleItem(session, u"playerSpeedChipBox"_s), nullptr);
    session.screenshot(u"player-dvr-desktop-edge"_s);

    // A tap on the label switches to the programme scrubber: the bar is the programme's aired
    // share, the label "LIVE · " with the title and the clock.
    session.click(visibleItem(session, u"playerPositionLabel"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return lib->live().families().liveScrubMode() == LiveScrubMode::program; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return visibleText(session, u"playerPositionLabel"_s).startsWith(u"LIVE · Red News · "_s);
    })) << visibleText(session, u"playerPositionLabel"_s).toStdString();
    EXPECT_TRUE(playback->playing()) << "the tap reached the picture";
    const double aired = playback->dvr().liveProgramLiveFraction().value_or(0);
    EXPECT_NEAR(aired, 2.0 / 3.0, 0.05);

    // Paused: the chrome stays, the playhead falls behind the edge.
    session.click(visibleItem(session, u"playerPlayButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->playing(); }));

    // Dragged ten minutes back: the label previews the place; nothing plays from it yet.
    const double target = playback->dvr().liveProgramLiveFraction().value_or(0) - 1.0 / 3.0;
    session.press(onBar(bar, controls->progress()));
    for (int step = 1; step <= 5; ++step)
        session.move(onBar(bar, controls->progress() + (target - controls->progress()) * step / 5.0));
    session.settle();
    ASSERT_TRUE(controls->scrubFraction().has_value());
    EXPECT_NEAR(*controls->scrubFraction(), target, 0.003);
    const QString preview = visibleText(session, u"playerPositionLabel"_s);
    EXPECT_TRUE(preview.startsWith(u"-10:0"_s) || preview.startsWith(u"-9:5"_s)) << preview.toStdString();
    EXPECT_TRUE(preview.contains(u" · Red News · "_s)) << preview.toStdString();
    EXPECT_EQ(playback->item()->kind(), MediaKind::live) << "a drag seeks only on release";
    EXPECT_FALSE(controls->atLiveEdge());
    session.screenshot(u"player-dvr-desktop-drag"_s);

    // Released: the archive plays from there, about ten minutes behind; the chip offers live.
    session.release(onBar(bar, target));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playback->item() && playback->item()->kind() == MediaKind::catchup; }, 30000));
    EXPECT_FALSE(controls->scrubFraction().has_value());
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !controls->atLiveEdge(); }));
    EXPECT_GT(playback->dvr().liveDelay(), std::chrono::minutes(9));
    EXPECT_TRUE(visibleText(session, u"playerPositionLabel"_s).startsWith(u"-"_s))
        << visibleText(session, u"playerPositionLabel"_s).toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing() || playback->isLoading(); }, 30000));
    controls->wakeChrome();
    session.settle();
    session.screenshot(u"player-dvr-desktop-behind"_s);

    // Left behind the edge: a seek burst of ten seconds back from the playhead, with its badge.
    const auto before = playback->dvr().liveDelay();
    session.key(Qt::Key_Left);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return controls->seekBadge() == u"\u221210s"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playback->dvr().liveDelay() >= before + std::chrono::seconds(5); }, 30000))
        << playback->dvr().liveDelay().count() << " ms behind, " << before.count() << " before";

    // The LIVE chip: back at the edge, the chip lit again.
    session.click(visibleItem(session, u"playerLiveChip"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return playback->item() && playback->item()->kind() == MediaKind::live && controls->atLiveEdge();
        },
        30000));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"playerPositionLabel"_s).startsWith(u"LIVE · Red News"_s); }));

    // The settings panel: the scrubber, the programme's recording, lock and the shortcuts.
    session.click(visibleItem(session, u"playerSettingsButton"_s));
    ASSERT_TRUE(test::waitVisible(session, u"playerSettingsSheet"_s));
    session.settle();
    const QString titles = rowTitles(session);
    for (const QString& title : {u"Volume boost"_s, u"Scrubber"_s, u"Download for offline"_s,
                                 u"Lock controls"_s, u"Keyboard shortcuts"_s, u"Sleep timer"_s})
        EXPECT_TRUE(titles.contains(title)) << title.toStdString() << " in " << titles.toStdString();
    // The panel has slid in from the right edge.
    ASSERT_TRUE(session.waitStill(visibleItem(session, u"playerSettingsSheet"_s)));
    session.screenshot(u"player-dvr-desktop-settings"_s);

    // "Scrubber": its two choices with their lines; Timeline goes back to the whole window.
    session.click(settingsRow(session, u"Scrubber"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"playerSettingsTitle"_s) == u"Scrubber"_s; }));
    ASSERT_NE(settingsRow(session, u"Timeline"_s), nullptr) << rowTitles(session).toStdString();
    session.click(settingsRow(session, u"Timeline"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return lib->live().families().liveScrubMode() == LiveScrubMode::timeline; }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerSettingsSheet"_s) == nullptr; }));

    // The boost page is a slider applied as it moves; the panel stays open.
    session.click(visibleItem(session, u"playerSettingsButton"_s));
    ASSERT_TRUE(test::waitVisible(session, u"playerSettingsSheet"_s));
    session.click(settingsRow(session, u"Volume boost"_s));
    ASSERT_TRUE(test::waitVisible(session, u"playerBoostSlider"_s));
    QQuickItem* slider = visibleItem(session, u"playerBoostSlider"_s);
    // Half way: 200 %.
    session.click(slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2)).toPoint());
    ASSERT_TRUE(ScreenSession::waitFor([&] { return std::lround(playback->state().volumeBoost) == 200; }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleText(session, u"playerBoostValue"_s) == u"200%"_s; }));
    EXPECT_NE(visibleItem(session, u"playerSettingsSheet"_s), nullptr);
    session.screenshot(u"player-dvr-desktop-boost"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"playerSettingsTitle"_s) != u"Volume boost"_s; }));

    // "Download for offline" asks for the programme's pads.
    session.click(settingsRow(session, u"Download for offline"_s));
    ASSERT_TRUE(test::waitVisible(session, u"dvrPadDialog"_s));
    EXPECT_EQ(visibleItem(session, u"playerSettingsSheet"_s), nullptr);
    session.screenshot(u"player-dvr-desktop-record"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"dvrPadDialog"_s) == nullptr; }));

    // The top bar's record button opens the same dialog; its tooltip names it.
    controls->wakeChrome();
    QQuickItem* record = visibleItem(session, u"playerRecordButton"_s);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->property("tooltip").toString(), u"Download for offline"_s);
    EXPECT_EQ(visibleItem(session, u"playerLockButton"_s), nullptr) << "the desktop has no lock button";

    // "Lock controls" from the panel: the chrome goes, the unlock button stands at the top right.
    session.click(visibleItem(session, u"playerSettingsButton"_s));
    ASSERT_TRUE(test::waitVisible(session, u"playerSettingsSheet"_s));
    session.click(settingsRow(session, u"Lock controls"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return controls->locked(); }));
    QQuickItem* unlock = nullptr;
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return (unlock = visibleItem(session, u"playerUnlockButton"_s)); }));
    EXPECT_EQ(unlock->property("tooltip").toString(), u"Unlock"_s);
    const QPointF corner = unlock->mapToScene(QPointF(unlock->width(), 0));
    QQuickItem* video = visibleItem(session, u"playerVideoArea"_s);
    ASSERT_NE(video, nullptr);
    EXPECT_GT(corner.x(), video->width() * 0.9) << "at the right of the picture";
    EXPECT_LT(corner.y(), 40) << "at the top";
    session.click(unlock);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !controls->locked() && controls->chromeVisible(); }));

    // The sleep timer's end is said once, and its mark cleared.
    AppMessenger::instance().clearNow();
    playback->state().sleepFired = true;
    playback->notifyListeners();
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Sleep timer ended \u2014 playback paused."_s;
    })) << AppMessenger::instance().text().toStdString();
    EXPECT_FALSE(playback->state().sleepFired);

    // A pop of the route from elsewhere is the player's own Back: the playback docks.
    session.router().pop();
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.router().currentPath() != u"/player"_s && playback->isMinimized(); }, 20000))
        << session.router().currentPath().toStdString();
    EXPECT_TRUE(playback->hasCurrentItem());
}

TEST_F(PlayerDvrScreen, ThePhoneFormHasTheCentreTransportAndTheLock) {
    ScreenSession session({.layout = u"phone"_s, .size = {412, 892}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(openChannel(session));
    PlaybackProvider* playback = session.state()->playback();
    auto* controls = session.find(u"PlayerScreen"_s)->findChild<GesturePlayerControlsState*>();
    ASSERT_NE(controls, nullptr);
    controls->wakeChrome();
    ASSERT_TRUE(test::waitVisible(session, u"playerCentreTransport"_s));
    for (const QString& name : {u"playerCentreRewind"_s, u"playerCentrePlay"_s, u"playerCentreForward"_s})
        EXPECT_NE(visibleItem(session, name), nullptr) << name.toStdString();
    EXPECT_EQ(visibleItem(session, u"playerCentrePrevious"_s), nullptr) << "a channel has no episodes";
    EXPECT_EQ(visibleItem(session, u"playerShortcutsButton"_s), nullptr);
    session.screenshot(u"player-dvr-phone"_s);

    // The centre play button pauses; the chrome stays while paused.
    session.click(visibleItem(session, u"playerCentrePlay"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->playing(); }));
    EXPECT_TRUE(controls->chromeVisible());

    // The lock: the chrome goes, a tap shows the unlock button, which unlocks.
    session.click(visibleItem(session, u"playerLockButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return controls->locked() && !controls->chromeVisible(); }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerCentreTransport"_s) == nullptr; }));
    ASSERT_TRUE(test::waitVisible(session, u"playerUnlockButton"_s));
    session.screenshot(u"player-dvr-phone-locked"_s);
    session.click(visibleItem(session, u"playerUnlockButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !controls->locked() && controls->chromeVisible(); }));
}

// The phone form on short pictures: a landscape stream in a portrait window, small windows, a
// phone on its side and the browse panel folded away (the banner joins the bottom area). The
// centre transport keeps clear of the top bar, the seek bar and the banner: shrunk, or, where it
// cannot fit, replaced by the bottom bar's transport.
TEST_F(PlayerDvrScreen, ThePhoneCentreTransportKeepsClearOfTheBarsOnAShortPicture) {
    // The controls' clocks stand still; each tap comes well after the toggle guard of the last.
    FakeClock clock;
    FakeTimerSource timers{clock};
    UiClock::instance().useTimerSource(&timers);
    const auto restoreClock = qScopeGuard([] { UiClock::instance().useTimerSource(nullptr); });
    ScreenSession session({.layout = u"phone"_s, .size = {412, 892}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(openChannel(session));
    auto* controls = session.find(u"PlayerScreen"_s)->findChild<GesturePlayerControlsState*>();
    ASSERT_NE(controls, nullptr);
    const auto sceneRect = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    struct Case {
        const char* name;
        QSize size;
        bool folded;
        // Whether a play button (the centre one or the bar's) must stay on screen there.
        bool kept;
    };
    const Case cases[] = {
        {"portrait phone", {412, 892}, false, true},
        {"small portrait window", {360, 600}, false, true},
        {"phone on its side", {740, 360}, false, true},
        {"short landscape window", {560, 260}, false, false},
        {"short window, panel folded", {640, 300}, true, false},
    };
    for (const Case& c : cases) {
        if (controls->browseCollapsed() != c.folded) controls->toggleBrowse();
        session.window()->resize(c.size);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.window()->size() == c.size; })) << c.name;
        controls->wakeChrome();
        session.settle();
        session.settle();
        QQuickItem* area = session.find(u"playerVideoArea"_s);
        ASSERT_NE(area, nullptr);
        QQuickItem* seekBar = visibleItem(session, u"playerSeekBar"_s);
        QQuickItem* topBar = visibleItem(session, u"playerTopBar"_s);
        ASSERT_NE(seekBar, nullptr) << c.name;
        ASSERT_NE(topBar, nullptr) << c.name;
        const QString shot = u"player-phone-centre-"_s + QString::number(c.size.width()) + u'x' +
                             QString::number(c.size.height()) + (c.folded ? u"-folded"_s : QString());
        session.screenshot(shot);
        // Where the centre has no room the bar's own transport takes over, if the row has room.
        QQuickItem* cluster = visibleItem(session, u"playerCentreTransport"_s);
        QQuickItem* play = visibleItem(session, cluster ? u"playerCentrePlay"_s : u"playerPlayButton"_s);
        if (c.kept) ASSERT_NE(play, nullptr) << c.name << ", picture " << area->height() << " high";
        if (cluster) {
            const QRectF centre = sceneRect(cluster);
            EXPECT_FALSE(centre.intersects(sceneRect(seekBar))) << c.name;
            EXPECT_FALSE(centre.intersects(sceneRect(topBar))) << c.name;
            if (QQuickItem* banner = visibleItem(session, u"playerNowPlayingBanner"_s))
                EXPECT_FALSE(centre.intersects(sceneRect(banner))) << c.name;
            EXPECT_TRUE(sceneRect(area).contains(centre)) << c.name;
        }
        if (!play) continue;
        // The play button takes the taps where it is drawn.
        timers.advance(std::chrono::milliseconds(1000));
        const bool wasPlaying = controls->playing();
        session.click(play);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return controls->playing() != wasPlaying; })) << c.name;
    }
}

} // namespace
