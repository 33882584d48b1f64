// The full player in the program's own window: a film that ffmpeg made (test pattern, English
// and German audio, a subtitle track) served by nginx, pushed to "/player" as screens do. The
// picture shows in the video area, the keys seek and pause, the settings panel switches the
// audio track, Escape closes only the sheet, Back docks with the same video item, which the mini
// player's thumb then shows; a missing file shows the error card without the address's
// credentials. Screenshots at the three layouts.

#include "app/router/zelv_router.h"
#include "foundation/host/zelv_host.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "support/coro_test.h"
#include "support/dbus_session.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/test_servers.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/widgets/player/player_settings_panel_state.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using std::chrono::milliseconds;

namespace {

// The film, made once for the whole run.
QString filmPath() {
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) return path;
    if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) return {};
    QFile srt(dir.filePath(u"subs.srt"_s));
    if (!srt.open(QIODevice::WriteOnly)) return {};
    srt.write("1\n00:00:00,000 --> 00:00:30,000\nHello\n\n");
    srt.close();
    const QString out = dir.filePath(u"film.mkv"_s);
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-hide_banner"_s,
                               u"-loglevel"_s,
                               u"error"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"testsrc=duration=30:size=640x360:rate=25"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"sine=frequency=440:duration=30"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"sine=frequency=660:duration=30"_s,
                               u"-i"_s,
                               srt.fileName(),
                               u"-map"_s,
                               u"0:v"_s,
                               u"-map"_s,
                               u"1:a"_s,
                               u"-map"_s,
                               u"2:a"_s,
                               u"-map"_s,
                               u"3:s"_s,
                               u"-c:v"_s,
                               u"libx264"_s,
                               u"-preset"_s,
                               u"ultrafast"_s,
                               u"-pix_fmt"_s,
                               u"yuv420p"_s,
                               u"-c:a"_s,
                               u"aac"_s,
                               u"-c:s"_s,
                               u"srt"_s,
                               u"-metadata:s:a:0"_s,
                               u"language=eng"_s,
                               u"-metadata:s:a:1"_s,
                               u"language=deu"_s,
                               u"-metadata:s:s:0"_s,
                               u"language=eng"_s,
                               out});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
    path = out;
    return path;
}

MediaItem film(const QString& url, const QString& id = u"film"_s) {
    return MediaItem({.id = id, .title = u"Test Pattern"_s, .playUrl = url, .kind = MediaKind::vod});
}

// The player's own clocks stand still unless the test moves them.
struct FakeUiTime {
    FakeUiTime() { UiClock::instance().useTimerSource(&timers); }
    ~FakeUiTime() { UiClock::instance().useTimerSource(nullptr); }
    FakeClock clock;
    FakeTimerSource timers{clock};
};

class PlayerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        const QString source = filmPath();
        if (source.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the film";
        nginx = std::make_unique<test::NginxServer>();
        ASSERT_TRUE(nginx->isRunning());
        ASSERT_TRUE(QFile::copy(source, nginx->root() + u"/film.mkv"_s));
    }

    // Opens the film from "/home" and waits until it plays past a second with the picture drawn.
    bool openFilm(ScreenSession& session) {
        session.router().pushTo(u"/player"_s, film(nginx->url(u"/film.mkv"_s)));
        PlaybackProvider* playback = session.state()->playback();
        return ScreenSession::waitFor(
            [&] {
                auto* plane = PlaybackVideoSurface::forSession(playback);
                return playback->playing() && playback->position() >= milliseconds(1000) && plane &&
                       plane->rendering();
            },
            60000);
    }

    // The pattern's colour bars in the middle band of the video area (the bars of the chrome
    // darken the top and bottom): each of its six colours shows. Counted by bar, not by distinct
    // pixel values: a picture drawn crisp (a pinned output scaled down into the docked thumb) has
    // few values between its bars, a blank or flat area has none of the bars.
    static void expectPattern(QQuickItem* video, const QImage& frame) {
        ASSERT_NE(video, nullptr);
        const QRectF rect = video->mapRectToScene(QRectF(0, 0, video->width(), video->height()));
        const double scale = frame.width() / video->window()->width();
        bool red = false, green = false, blue = false, cyan = false, magenta = false, yellow = false;
        for (double y = rect.top() + rect.height() * 0.3; y < rect.top() + rect.height() * 0.65; y += 4)
            for (double x = rect.left() + 4; x < rect.right() - 4; x += 4) {
                const QColor c = frame.pixelColor(int(x * scale), int(y * scale));
                const bool r = c.red() > 150, g = c.green() > 150, b = c.blue() > 150;
                const bool noR = c.red() < 90, noG = c.green() < 90, noB = c.blue() < 90;
                red = red || (r && noG && noB);
                green = green || (g && noR && noB);
                blue = blue || (b && noR && noG);
                cyan = cyan || (g && b && noR);
                magenta = magenta || (r && b && noG);
                yellow = yellow || (r && g && noB);
            }
        EXPECT_TRUE(red && green && blue) << "no colour bars in the video area";
        EXPECT_TRUE(cyan && magenta && yellow) << "the video area lacks the pattern's mixed bars";
    }

    std::unique_ptr<test::NginxServer> nginx;
};

TEST_F(PlayerScreen, PlaysSeeksPausesSwitchesAudioAndDocks) {
    FakeUiTime time;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(openFilm(session));
    ASSERT_EQ(session.router().currentPath(), u"/player"_s);
    session.settle();
    session.settle();

    // The picture in the video area, with the top and bottom bars over it.
    auto* surface = session.find(u"playerVideoSurface"_s);
    ASSERT_NE(surface, nullptr);
    VideoSurface* view = PlaybackVideoSurface::forSession(playback);
    EXPECT_EQ(view->parentItem(), surface);
    const QString shot = session.screenshot(u"player-desktop"_s);
    expectPattern(view, QImage(shot));
    EXPECT_NE(visibleItem(session, u"playerTopBar"_s), nullptr);
    EXPECT_NE(visibleItem(session, u"playerBottomBar"_s), nullptr);
    EXPECT_NE(visibleItem(session, u"playerSeekBar"_s), nullptr);

    // Right seeks 10 s on.
    const milliseconds before = playback->position();
    session.key(Qt::Key_Right);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= before + milliseconds(9000); }));
    EXPECT_GT(playback->position(), milliseconds(10000));

    // A Space tap pauses, the next resumes.
    session.key(Qt::Key_Space);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->playing(); }));
    time.timers.advance(milliseconds(400));
    session.key(Qt::Key_Space);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }));
    // Paused again, so the short film does not end under the steps below.
    time.timers.advance(milliseconds(400));
    session.key(Qt::Key_Space);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->playing(); }));

    // The settings button opens the side panel; "Audio track" lists both languages, each by its
    // own name; German wins.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->tracks().hasSelectableAudio(); }));
    session.click(visibleItem(session, u"playerSettingsButton"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerSettingsSheet"_s) != nullptr; }));
    const auto rowNamed = [&](const QString& title) -> QQuickItem* {
        for (QQuickItem* row : session.findAll(u"playerSettingsRow"_s))
            for (QQuickItem* child : row->childItems())
                if (child->objectName() == u"playerSettingsRowTitle"_s &&
                    child->property("text").toString() == title)
                    return row;
        return nullptr;
    };
    QQuickItem* audioRow = rowNamed(u"Audio track"_s);
    ASSERT_NE(audioRow, nullptr) << session.texts(u"playerSettingsRowTitle"_s).join(u", "_s).toStdString();
    session.screenshot(u"player-desktop-settings"_s);
    session.click(audioRow);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rowNamed(u"Deutsch"_s) != nullptr; }))
        << session.texts(u"playerSettingsRowTitle"_s).join(u", "_s).toStdString();
    EXPECT_NE(rowNamed(u"English"_s), nullptr);
    session.click(rowNamed(u"Deutsch"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const auto audio = playback->tracks().currentAudio();
        return audio && audio->language == u"deu"_s;
    }));

    // Escape closes the sheet, not the player.
    session.click(visibleItem(session, u"playerSettingsButton"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerSettingsSheet"_s) != nullptr; }));
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerSettingsSheet"_s) == nullptr; }));
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
    EXPECT_TRUE(playback->isExpanded());

    // Back docks the playback; the view is the same item, still in the window.
    session.key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    EXPECT_TRUE(playback->isMinimized());
    EXPECT_TRUE(playback->hasCurrentItem());
    EXPECT_EQ(PlaybackVideoSurface::forSession(playback), view);
    EXPECT_EQ(view->window(), session.window());
    // The shell's docked bar shows that view in its thumb, the picture filling it.
    QQuickItem* dock = session.find(u"shellMiniPlayer"_s);
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* host = view->parentItem();
        return host && host->objectName() == u"miniPlayerVideo"_s && host->isVisible() &&
               dock->isAncestorOf(host) && view->isVisible();
    }));
    EXPECT_EQ(view->size(), view->parentItem()->size());
    session.settle();
    expectPattern(view, QImage(session.screenshot(u"player-docked"_s)));

    // The same item pushed again expands the docked playback without reopening it.
    const int epoch = playback->openEpoch();
    session.router().pushTo(u"/player"_s, film(nginx->url(u"/film.mkv"_s)));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->isExpanded() && !playback->isMinimized(); }));
    EXPECT_EQ(playback->openEpoch(), epoch);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return view->parentItem() == session.find(u"playerVideoSurface"_s); }));

    // Replacing the route by another page stops what played in full.
    session.router().go(u"/search"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->hasCurrentItem(); }));
}

TEST_F(PlayerScreen, BrowsePanelStatisticsMenusAndTheMiniWindow) {
    FakeUiTime time;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    // The film with an intro over its first four seconds: the skip button shows and skips it.
    const MediaItem withIntro({.id = u"film"_s,
                               .title = u"Test Pattern"_s,
                               .playUrl = nginx->url(u"/film.mkv"_s),
                               .kind = MediaKind::vod,
                               .segments = {MediaSegment({.type = MediaSegmentType::intro,
                                                          .start = Duration(0),
                                                          .end = Duration(std::chrono::seconds(4)),
                                                          .source = u"catalog"_s})}});
    session.router().pushTo(u"/player"_s, withIntro);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 60000));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerSkipButton"_s) != nullptr; }));
    ASSERT_LT(playback->position(), milliseconds(4000));
    session.click(visibleItem(session, u"playerSkipButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= milliseconds(4000); }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerSkipButton"_s) == nullptr; }));
    // Paused from here on, so the short film does not end under the steps below.
    session.key(Qt::Key_K);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->playing(); }));
    session.settle();

    // The on-demand body beside the picture: the title, and no similar titles in an empty library.
    QQuickItem* panel = visibleItem(session, u"playerBrowsePanel"_s);
    ASSERT_NE(panel, nullptr);
    QQuickItem* video = session.find(u"playerVideoArea"_s);
    ASSERT_NE(video, nullptr);
    EXPECT_DOUBLE_EQ(panel->width(), 384);
    EXPECT_DOUBLE_EQ(video->width(), 1280 - 384);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.texts(u"playerBrowseTitle"_s).contains(u"Test Pattern"_s); }));
    EXPECT_TRUE(
        session.texts(u"playerBrowseEmpty"_s).contains(u"More titles appear as the Catalog fills."_s));

    // The statistics box, once switched on, reads the film.
    test::runTask(playback->transport().setShowStreamStats(true));
    time.timers.advance(milliseconds(1000));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        time.timers.advance(milliseconds(1000));
        const QStringList lines = session.texts(u"streamStatsLine"_s);
        return lines.contains(u"640\u00d7360"_s) && lines.contains(u"25 fps"_s);
    }));
    EXPECT_NE(visibleItem(session, u"streamStatsBox"_s), nullptr);
    session.screenshot(u"player-desktop-panel-stats"_s);
    test::runTask(playback->transport().setShowStreamStats(false));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"streamStatsBox"_s) == nullptr; }));

    // The right button opens the menu; "Keyboard shortcuts" opens the sheet; Escape closes it.
    QQuickItem* pointer = visibleItem(session, u"playerPointerLayer"_s);
    ASSERT_NE(pointer, nullptr);
    session.click(pointer, Qt::RightButton);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerContextMenu"_s) != nullptr; }));
    const QStringList labels = session.texts(u"playerContextMenuLabel"_s);
    EXPECT_TRUE(labels.contains(u"Hide browse panel"_s)) << labels.join(u", "_s).toStdString();
    EXPECT_TRUE(labels.contains(u"Playback speed (1x)"_s)) << labels.join(u", "_s).toStdString();
    session.screenshot(u"player-desktop-menu"_s);
    const auto entry = [&](const QString& value) -> QQuickItem* {
        for (QQuickItem* e : session.findAll(u"playerContextMenuEntry"_s))
            if (e->isVisible() && e->property("value").toString() == value) return e;
        return nullptr;
    };
    session.click(entry(u"shortcuts"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.findAll(u"playerShortcutRow"_s).size() == 12; }));
    session.screenshot(u"player-desktop-shortcuts"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.findAll(u"playerShortcutRow"_s).isEmpty(); }));
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);

    // The speed chip steps 1x to 1.25x, and reads it highlighted in white.
    QQuickItem* chipLabel = visibleItem(session, u"playerSpeedChipLabel"_s);
    ASSERT_NE(chipLabel, nullptr);
    EXPECT_EQ(chipLabel->property("text").toString(), u"1x"_s);
    EXPECT_LT(chipLabel->property("color").value<QColor>().alphaF(), 0.8);
    session.click(visibleItem(session, u"playerSpeedChip"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->transport().playbackRate() == 1.25; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return chipLabel->property("text").toString() == u"1.25x"_s; }));
    EXPECT_EQ(chipLabel->property("color").value<QColor>(), QColor(u"#ffffff"_s));

    // The speed picker from the menu: 1.5x is applied.
    session.click(pointer, Qt::RightButton);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return entry(u"speed"_s) != nullptr; }));
    ASSERT_TRUE(session.waitStill(entry(u"speed"_s)));
    session.click(entry(u"speed"_s));
    QQuickItem* faster = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        for (QQuickItem* row : session.findAll(u"playerSpeedRow"_s))
            if (row->isVisible() && row->property("label").toString() == u"1.5x"_s) faster = row;
        return faster != nullptr;
    }));
    session.click(faster);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->transport().playbackRate() == 1.5; }));

    // Hiding the panel gives the picture the whole width; the panel stays built.
    session.click(visibleItem(session, u"playerBrowseToggle"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return video->width() == 1280; }));
    EXPECT_NE(session.find(u"playerBrowsePanel"_s), nullptr);
    session.click(visibleItem(session, u"playerBrowseToggle"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return video->width() == 1280 - 384; }));

    // Double taps on the right third seek in one burst: +10 s, then +20 s.
    auto* controls = session.find(u"PlayerScreen"_s)->findChild<GesturePlayerControlsState*>();
    ASSERT_NE(controls, nullptr);
    const milliseconds start = playback->position();
    controls->touchTap(video->width() - 10, video->width());
    time.timers.advance(milliseconds(200));
    controls->touchTap(video->width() - 10, video->width());
    EXPECT_EQ(controls->seekBadge(), u"+10s"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= start + milliseconds(9500); }));
    time.timers.advance(milliseconds(200));
    controls->touchTap(video->width() - 10, video->width());
    EXPECT_EQ(controls->seekBadge(), u"+20s"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= start + milliseconds(19500); }));
    time.timers.advance(milliseconds(400));
    EXPECT_TRUE(controls->seekBadge().isEmpty());

    // On X11 the picture-in-picture button moves the film into the mini window; restore brings
    // it back.
    if (QGuiApplication::platformName() != u"xcb"_s) GTEST_SKIP() << "no X11 window";
    ASSERT_TRUE(controls->canEnterPip());
    const QSize full = session.window()->size();
    // The burst hid the chrome; a move of the pointer brings it back.
    controls->wakeChrome();
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerPipButton"_s) != nullptr; }));
    session.click(visibleItem(session, u"playerPipButton"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->isInPip(); }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"desktopPipChrome"_s) != nullptr; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.window()->width() < full.width(); }));
    EXPECT_EQ(visibleItem(session, u"playerBrowsePanel"_s), nullptr);
    EXPECT_EQ(PlaybackVideoSurface::forSession(playback)->parentItem(),
              session.find(u"playerVideoSurface"_s));
    session.settle();
    session.screenshot(u"player-desktop-pip"_s);
    session.click(visibleItem(session, u"desktopPipRestore"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->isInPip(); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.window()->size() == full; }));
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
    EXPECT_NE(visibleItem(session, u"playerBrowsePanel"_s), nullptr);
}

// A touch drag up the left third sets the backlight through logind (a fake on a private
// system bus, over a sysfs-like folder the environment names); the player gives the system its
// level back when it goes.
TEST_F(PlayerScreen, ATouchDragOnTheLeftSetsTheBacklightAndLeavingGivesItBack) {
    test::DbusSession bus;
    if (!bus.isRunning()) GTEST_SKIP() << bus.skipReason().toStdString();
    QTemporaryDir sysfs;
    ASSERT_TRUE(QDir(sysfs.path()).mkpath(u"intel_backlight"_s));
    const auto put = [&](const QString& file, const QByteArray& value) {
        QFile f(sysfs.filePath(u"intel_backlight/"_s + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(value);
    };
    put(u"brightness"_s, "120\n");
    put(u"max_brightness"_s, "240\n");
    test::FakeLogindSession logind(bus.connect(u"zelv-test-logind"_s), sysfs.path());
    ASSERT_TRUE(logind.registered());
    qputenv("ZELV_BACKLIGHT_DIR", sysfs.path().toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toLocal8Bit());
    const auto restoreEnv = qScopeGuard([] {
        qunsetenv("ZELV_BACKLIGHT_DIR");
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    });

    FakeUiTime time;
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(openFilm(session));
    session.settle();
    QQuickItem* video = session.find(u"playerVideoArea"_s);
    ASSERT_NE(video, nullptr);
    const QPointF top = video->mapToScene(QPointF(0, 0));
    const double x = top.x() + video->width() * 0.15;
    const double y0 = top.y() + video->height() * 0.7;
    const double rise = video->height() * 0.25;

    // Up a quarter of the height from the screen's 50 %: 75 %, raw 180 of 240.
    QPointingDevice* finger = QTest::createTouchDevice();
    QTest::touchEvent(session.window(), finger).press(0, QPoint(int(x), int(y0)));
    for (int step = 1; step <= 5; ++step)
        QTest::touchEvent(session.window(), finger).move(0, QPoint(int(x), int(y0 - rise * step / 5)));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return !logind.calls.isEmpty() && logind.calls.last().brightness == 180;
    })) << (logind.calls.isEmpty() ? 0u : logind.calls.last().brightness);
    EXPECT_EQ(logind.calls.last().subsystem, u"backlight"_s);
    EXPECT_EQ(logind.calls.last().name, u"intel_backlight"_s);
    EXPECT_EQ(visibleText(session, u"playerHintText"_s), u"75%"_s);
    EXPECT_EQ(visibleText(session, u"playerHintIcon"_s), u"\u2600"_s);
    session.screenshot(u"player-brightness-strip"_s);
    QTest::touchEvent(session.window(), finger).release(0, QPoint(int(x), int(y0 - rise)));
    session.settle();
    // The drag was no tap: the film still plays and nothing else moved.
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);

    // Leaving the player gives the system its own level back.
    session.key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return logind.calls.last().brightness == 120; }));
    QFile level(sysfs.filePath(u"intel_backlight/brightness"_s));
    ASSERT_TRUE(level.open(QIODevice::ReadOnly));
    EXPECT_EQ(level.readAll().trimmed(), "120");
}

TEST_F(PlayerScreen, AMissingFileShowsTheCardWithoutCredentialsRetriesAndLeaves) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    // An Xtream-style address: its user name and password must not reach the card.
    session.router().pushTo(u"/player"_s,
                            film(nginx->url(u"/movie/zelvviewer/s3cretpass99/404.mkv"_s), u"missing"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerErrorCard"_s) != nullptr; }, 60000));
    const QString text = session.texts(u"playerErrorText"_s).join(u' ');
    EXPECT_FALSE(text.contains(u"s3cretpass99"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"zelvviewer"_s)) << text.toStdString();
    EXPECT_NE(visibleItem(session, u"playerErrorBack"_s), nullptr);
    session.screenshot(u"player-desktop-error"_s);

    // Retry opens again and fails again.
    const int epoch = playback->openEpoch();
    session.click(visibleItem(session, u"playerErrorRetry"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return playback->openEpoch() > epoch && !playback->opening() && playback->error().has_value();
        },
        60000));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerErrorCard"_s) != nullptr; }));

    // Back on an error stops and leaves.
    session.click(visibleItem(session, u"playerErrorBack"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    EXPECT_FALSE(playback->hasCurrentItem());
}

TEST_F(PlayerScreen, AFailedMediaServerFilmOffersTheNextLowerQuality) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    const MediaItem serverFilm({.id = u"jf-404"_s,
                                .title = u"Server film"_s,
                                .playUrl = nginx->url(u"/jf/404.mkv"_s),
                                .kind = MediaKind::vod,
                                .origin = MediaOrigin::jellyfin,
                                .serverItemId = u"404"_s});
    session.router().pushTo(u"/player"_s, serverFilm);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"playerErrorCard"_s) != nullptr; }, 60000));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"slowLoadPrompt"_s) != nullptr; }));
    EXPECT_EQ(session.texts(u"slowLoadPromptText"_s),
              QStringList{u"Taking a while… Try a lower quality? · High (1080p)"_s});
    session.screenshot(u"player-desktop-lower-quality"_s);

    // The pill reopens one step lower; that fails too and offers the next step.
    const int epoch = playback->openEpoch();
    session.click(visibleItem(session, u"slowLoadPromptText"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return playback->openEpoch() > epoch && !playback->opening() && playback->error().has_value();
        },
        60000));
    EXPECT_EQ(playback->item()->resolution(), u"high"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return session.texts(u"slowLoadPromptText"_s) ==
               QStringList{u"Taking a while… Try a lower quality? · Medium (720p)"_s};
    }));

    // Closed, it stays away for this open; the card stays.
    session.click(visibleItem(session, u"slowLoadPromptClose"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"slowLoadPrompt"_s) == nullptr; }));
    EXPECT_NE(visibleItem(session, u"playerErrorCard"_s), nullptr);
    EXPECT_FALSE(playback->slowLoadHint());
}

// The item of that name inside the layer, shown, or null.
QQuickItem* inLayer(ScreenSession& session, QQuickItem* layer, const QString& name) {
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible() && layer->isAncestorOf(item)) return item;
    return nullptr;
}

int visibleCount(ScreenSession& session, const QString& name) {
    int shown = 0;
    for (QQuickItem* item : session.findAll(name))
        shown += item->isVisible() ? 1 : 0;
    return shown;
}

// Whether the window's focus is on the item or inside it (a button's television face).
bool focusWithin(QQuickItem* item) {
    QQuickItem* focus = item->window() ? item->window()->activeFocusItem() : nullptr;
    return focus && (focus == item || item->isAncestorOf(focus));
}

// The television control sets place the same offer: a focused pill that Select takes, 48 px
// above the bottom for the remote set, 96 px for the simple set of Tizen and webOS.
TEST_F(PlayerScreen, OnTheTelevisionBothRemoteSetsOfferTheNextLowerQuality) {
    struct Case {
        const char* name;
        std::optional<ZelvHostKind> host;
        QString layer;
        double bottomMargin;
    };
    const Case cases[] = {
        {"remote set", std::nullopt, u"tvRemotePlayerControls"_s, 48},
        {"simple set on Tizen", ZelvHostKind::tizen, u"simpleTvPlayerControls"_s, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelvHost::overrideForTesting(c.host);
        const auto restoreHost = qScopeGuard([] { ZelvHost::overrideForTesting(std::nullopt); });
        ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        PlaybackProvider* playback = session.state()->playback();
        const MediaItem serverFilm({.id = u"jf-404"_s,
                                    .title = u"Server film"_s,
                                    .playUrl = nginx->url(u"/jf/404.mkv"_s),
                                    .kind = MediaKind::vod,
                                    .origin = MediaOrigin::jellyfin,
                                    .serverItemId = u"404"_s});
        session.router().pushTo(u"/player"_s, serverFilm);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(c.layer) != nullptr; }, 30000));
        QQuickItem* layer = session.find(c.layer);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                for (QQuickItem* p : session.findAll(u"slowLoadPrompt"_s))
                    if (p->isVisible() && layer->isAncestorOf(p)) return true;
                return false;
            },
            60000));
        QQuickItem* prompt = nullptr;
        for (QQuickItem* p : session.findAll(u"slowLoadPrompt"_s))
            if (layer->isAncestorOf(p)) prompt = p;
        ASSERT_NE(prompt, nullptr);
        // Only the set's own pill shows, in its television form, with the focus.
        EXPECT_EQ(visibleCount(session, u"slowLoadPrompt"_s), 1);
        EXPECT_TRUE(prompt->property("tv").toBool());
        EXPECT_EQ(visibleItem(session, u"slowLoadPromptClose"_s), nullptr);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return prompt->hasActiveFocus(); }));
        const QRectF box = prompt->mapRectToItem(layer, QRectF(0, 0, prompt->width(), prompt->height()));
        EXPECT_DOUBLE_EQ(layer->height() - box.bottom(), c.bottomMargin);
        EXPECT_EQ(prompt->property("text").toString(),
                  u"Taking a while… Try a lower quality? · High (1080p)"_s);

        // The set's own card, in its television form, stands above the pill without taking
        // its focus; Up reaches Retry, Left Back, Down comes back to the pill.
        QQuickItem* card = inLayer(session, layer, u"playerErrorCard"_s);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->property("tv").toBool());
        EXPECT_EQ(inLayer(session, layer, u"playerErrorIcon"_s), nullptr);
        QQuickItem* text = inLayer(session, layer, u"playerErrorText"_s);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("color").value<QColor>(), QColor(u"#ffffff"_s))
            << "full white on television";
        EXPECT_EQ(visibleCount(session, u"playerErrorCard"_s), 1);
        session.settle();
        EXPECT_TRUE(prompt->hasActiveFocus());
        QQuickItem* retry = inLayer(session, layer, u"playerErrorRetry"_s);
        QQuickItem* back = inLayer(session, layer, u"playerErrorBack"_s);
        ASSERT_TRUE(retry && back);
        session.key(Qt::Key_Up);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return focusWithin(retry); }));
        session.key(Qt::Key_Left);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return focusWithin(back); }));
        // No stop further left: the key stays on the card and seeks nothing.
        session.key(Qt::Key_Left);
        session.settle();
        EXPECT_TRUE(focusWithin(back));
        session.key(Qt::Key_Down);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return prompt->hasActiveFocus(); }));
        EXPECT_EQ(session.router().currentPath(), u"/player"_s);
        session.settle();
        session.screenshot(u"player-tv-lower-quality-"_s + c.layer);

        // Select on the pill reopens one step lower; that fails too and offers the next step.
        const int epoch = playback->openEpoch();
        session.key(Qt::Key_Return);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] {
                return playback->openEpoch() > epoch && !playback->opening() && playback->error().has_value();
            },
            60000));
        EXPECT_EQ(playback->item()->resolution(), u"high"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            return prompt->property("text").toString() ==
                   u"Taking a while… Try a lower quality? · Medium (720p)"_s;
        }));
    }
}

// Without the pill the television card's Retry takes the focus, and Select retries.
TEST_F(PlayerScreen, OnTheTelevisionTheCardsRetryTakesTheFocusWithoutThePill) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    session.router().pushTo(u"/player"_s, film(nginx->url(u"/missing.mkv"_s), u"missing"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.find(u"tvRemotePlayerControls"_s) != nullptr; }, 30000));
    QQuickItem* layer = session.find(u"tvRemotePlayerControls"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return inLayer(session, layer, u"playerErrorCard"_s) != nullptr; }, 60000));
    EXPECT_EQ(visibleCount(session, u"playerErrorCard"_s), 1);
    EXPECT_EQ(visibleItem(session, u"slowLoadPrompt"_s), nullptr);
    QQuickItem* retry = inLayer(session, layer, u"playerErrorRetry"_s);
    QQuickItem* back = inLayer(session, layer, u"playerErrorBack"_s);
    ASSERT_TRUE(retry && back);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusWithin(retry); }));
    session.settle();
    session.screenshot(u"player-tv-error"_s);

    const int epoch = playback->openEpoch();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return playback->openEpoch() > epoch && !playback->opening() && playback->error().has_value();
        },
        60000));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return inLayer(session, layer, u"playerErrorCard"_s) != nullptr; }));
    // The second failure gives Retry the focus again, so Select retries once more.
    EXPECT_TRUE(ScreenSession::waitFor([&] { return focusWithin(retry); }))
        << "focus on "
        << (session.window()->activeFocusItem()
                ? session.window()->activeFocusItem()->objectName().toStdString() + " " +
                      session.window()->activeFocusItem()->metaObject()->className()
                : std::string("nothing"));
    const int second = playback->openEpoch();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            return playback->openEpoch() > second && !playback->opening() && playback->error().has_value();
        },
        60000));
}

TEST_F(PlayerScreen, EscapeWhileOpeningStopsAndTheOnlyPageFallsBackHome) {
    // A server that takes the request and never answers: the open stays in progress.
    test::ScriptedTcpServer silent([](test::ScriptedTcpServer& server, int socket) {
        server.readHead(socket);
        server.holdUntilStopped(socket);
    });
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    PlaybackProvider* playback = session.state()->playback();
    // "/player" replaces "/home": it is the only page.
    session.router().goTo(u"/player"_s,
                          film(u"http://127.0.0.1:%1/slow.mkv"_s.arg(silent.port()), u"slow"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return playback->opening() && session.find(u"PlayerScreen"_s); }));
    session.settle();
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !playback->hasCurrentItem(); }));
    EXPECT_FALSE(playback->isMinimized());
}

struct LayoutCase {
    const char* name;
    QString layout;
    QSize size;
};

TEST_F(PlayerScreen, ShowsThePictureAtEachLayout) {
    const LayoutCase cases[] = {
        {"player-phone", u"desktop"_s, {420, 860}},
        {"player-tv", u"tv"_s, {1920, 1080}},
    };
    for (const LayoutCase& c : cases) {
        FakeUiTime time;
        ScreenSession session({.layout = c.layout, .size = c.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        ASSERT_TRUE(openFilm(session)) << c.name;
        session.settle();
        session.settle();
        VideoSurface* view = PlaybackVideoSurface::forSession(session.state()->playback());
        if (c.size.height() > c.size.width())
            // A portrait window: the 16:9 picture across its width.
            EXPECT_DOUBLE_EQ(view->height(), c.size.width() * 9.0 / 16.0) << c.name;
        expectPattern(view, QImage(session.screenshot(QString::fromLatin1(c.name))));
    }
}

} // namespace
