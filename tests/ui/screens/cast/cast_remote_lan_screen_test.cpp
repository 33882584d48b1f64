// Casting from the program's own window between two network namespaces: the app's
// (192.168.77.1) plays a film from nginx on its own loopback; a renderer on the other side
// (192.168.77.2) answers the search. The player's cast button opens the sheet ("Looking for TVs
// on this network…", then the renderer's row); the row casts the film through the LAN proxy and
// hands off to "/cast", which follows the renderer: pause, a scrub to the middle of the
// renderer's 2-hour track (1:00:00 while dragging, a seek to an hour on release) or a step
// forward, then "Stop casting". In the desktop, phone and television layouts, the television by
// keys alone. Screenshots of the sheet and the remote in each. With nothing playing, the home
// screen's cast button makes the renderer the preferred one and says so, sending it nothing.

#include "app/router/zelv_router.h"
#include "foundation/async/timer_source.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_provider.h"
#include "library/startup/startup_theme.h"
#include "services/cast/cast_service.h"
#include "support/child_test.h"
#include "support/coro_test.h"
#include "support/fake_dlna_renderer.h"
#include "support/fake_ssdp_responder.h"
#include "support/lan_avahi.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/test_lan.h"
#include "ui/screens/cast/cast_remote_state.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_clock.h"

#include <QDir>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::visibleItem;
using test::visibleText;
using test::waitVisible;

namespace {

constexpr int kRendererPort = 49153;
constexpr const char* kLayoutVariable = "ZELV_CAST_TEST_LAYOUT";

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The player's own clocks stand still, so its chrome stays up.
struct FakeUiTime {
    FakeUiTime() { UiClock::instance().useTimerSource(&timers); }
    ~FakeUiTime() { UiClock::instance().useTimerSource(nullptr); }
    FakeClock clock;
    FakeTimerSource timers{clock};
};

bool makeFilm(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s,
                               u"error"_s,
                               u"-y"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"testsrc=duration=60:size=320x180:rate=10"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"sine=frequency=440:duration=60"_s,
                               u"-c:a"_s,
                               u"aac"_s,
                               u"-c:v"_s,
                               u"libx264"_s,
                               u"-preset"_s,
                               u"ultrafast"_s,
                               u"-pix_fmt"_s,
                               u"yuv420p"_s,
                               u"-movflags"_s,
                               u"+faststart"_s,
                               path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Whether the window's focus is inside an item of that name.
bool focusInside(ScreenSession& session, const QString& name) {
    for (QQuickItem* item = session.window()->activeFocusItem(); item; item = item->parentItem())
        if (item->objectName() == name) return true;
    return false;
}

// Presses the key until the focus is inside the named item; false after a dozen presses.
bool focusByKey(ScreenSession& session, const QString& name, Qt::Key key) {
    for (int i = 0; i < 12; ++i) {
        if (focusInside(session, name)) return true;
        session.key(key);
        session.settle();
    }
    return focusInside(session, name);
}

} // namespace

// The renderer's side: an AV transport that fetches what it is given, and its SSDP answer.
TEST(CastRemoteRendererChild, Serves) {
    if (!test::isChildTestRun()) GTEST_SKIP() << "runs only under CastRemoteLan.*";
    test::FakeDlnaRenderer tv(test::TestLan::kPhone, "Living Room TV", "uuid:living-room", kRendererPort);
    ASSERT_EQ(tv.port(), kRendererPort);
    tv.fetchOnLoad(true);
    tv.onAction([&tv](const std::string& name) {
        say("ACTION " + name + " state=" + tv.state() + " pos=" + tv.position() +
            " fetch=" + std::to_string(tv.lastFetchStatus()));
    });
    test::FakeSsdpResponder ssdp;
    ASSERT_TRUE(ssdp.start(
        u"lan0"_s,
        {test::FakeSsdpResponder::answer(
            tv.descriptionUrl(), u"uuid:living-room::urn:schemas-upnp-org:device:MediaRenderer:1"_s)}));
    say("READY");
    QEventLoop loop;
    loop.exec();
}

// The app's side: the program's window in the layout the parent names.
TEST(CastRemoteAppChild, Drives) {
    if (!test::isChildTestRun()) GTEST_SKIP() << "runs only under CastRemoteLan.*";
    const QString run = qEnvironmentVariable(kLayoutVariable);
    // "home": the home screen's cast button in the desktop layout, with nothing playing.
    const bool fromHome = run == u"home"_s;
    const QString layout = fromHome ? u"desktop"_s : run;
    const bool tv = layout == u"tv"_s;
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(makeFilm(nginx.root() + u"/film.mp4"_s));
    FakeUiTime time;
    const QSize size = tv ? QSize(1920, 1080) : layout == u"phone"_s ? QSize(412, 892) : QSize(1280, 800);
    ScreenSession session({.layout = layout, .size = size});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    PlaybackProvider* playback = session.state()->playback();
    CastService& cast = session.library()->castService();
    ASSERT_TRUE(cast.available());

    if (fromHome) {
        // A choice with nothing playing makes the renderer the preferred one; nothing is sent.
        QQuickItem* button = visibleItem(session, u"homeAction_castToDevice"_s);
        ASSERT_NE(button, nullptr);
        session.click(button);
        ASSERT_TRUE(waitVisible(session, u"castDeviceRow"_s, 30000));
        session.waitStill(visibleItem(session, u"playerOverlaySheet"_s));
        session.screenshot(u"cast-sheet-home"_s);
        session.click(visibleItem(session, u"castDeviceRow"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().visible(); }));
        say("SNACK " + AppMessenger::instance().text().toStdString());
        ASSERT_TRUE(cast.preferredTarget().has_value());
        say("PREFERRED " + cast.preferredTarget()->name.toStdString());
        EXPECT_FALSE(cast.castingActive());
        EXPECT_EQ(visibleItem(session, u"castDeviceSheet"_s), nullptr);
        say("DONE");
        return;
    }

    session.router().pushTo(u"/player"_s, MediaItem({.id = u"film"_s,
                                                     .title = u"Test Pattern"_s,
                                                     .playUrl = nginx.url(u"/film.mp4"_s),
                                                     .kind = MediaKind::vod}));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return playback->playing() && playback->position() >= std::chrono::seconds(1); }, 60000))
        << playback->errorText().toStdString();
    session.settle();

    // The cast button opens the sheet; the search row shows until the renderer answers.
    if (tv) {
        session.key(Qt::Key_Return); // the quick-access row
        session.settle();
        ASSERT_TRUE(focusByKey(session, u"tvPlayerCastButton"_s, Qt::Key_Right));
        session.key(Qt::Key_Return);
    } else {
        auto* controls = session.find(u"PlayerScreen"_s)->findChild<GesturePlayerControlsState*>();
        ASSERT_NE(controls, nullptr);
        controls->wakeChrome();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return controls->chromeVisible(); }));
        QQuickItem* button = visibleItem(session, u"playerCastButton"_s);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(session.waitStill(button));
        session.screenshot(u"cast-player-"_s + layout);
        say("BUTTON at " + std::to_string(ScreenSession::centreOf(button).x()) + "," +
            std::to_string(ScreenSession::centreOf(button).y()));
        session.click(button);
    }
    ASSERT_TRUE(waitVisible(session, u"castDeviceSheet"_s));
    // The search row, unless the renderer answered before the sheet's first frame.
    const bool searchedFirst = visibleItem(session, u"castSearchingRow"_s) != nullptr;
    if (searchedFirst) session.screenshot(u"cast-sheet-searching-"_s + layout);
    QQuickItem* searching = session.find(u"castSearchingText"_s);
    ASSERT_NE(searching, nullptr);
    say("SEARCHING " + searching->property("text").toString().toStdString() + " " +
        (searchedFirst ? "shown" : "answered before the first frame"));
    ASSERT_TRUE(waitVisible(session, u"castDeviceRow"_s, 30000));
    // Found: the search row gives way to the receivers': the DLNA renderer first, then the
    // AirPlay box its Avahi daemon found.
    EXPECT_EQ(visibleItem(session, u"castSearchingRow"_s), nullptr);
    const auto rows = [&] {
        QList<QQuickItem*> shown;
        for (QQuickItem* r : session.findAll(u"castDeviceRow"_s))
            if (r->isVisible()) shown.append(r);
        return shown;
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return rows().size() == 2; }, 30000)) << rows().size();
    for (QQuickItem* r : rows())
        say("ROW " + r->property("name").toString().toStdString() + " / " +
            r->property("protocolLabel").toString().toStdString());
    QQuickItem* row = visibleItem(session, u"castDeviceRow"_s);
    session.waitStill(visibleItem(session, u"playerOverlaySheet"_s));
    session.screenshot(u"cast-sheet-"_s + layout);

    // The row casts and hands off to the remote.
    if (tv) {
        ASSERT_TRUE(ScreenSession::waitFor([&] { return focusInside(session, u"castDeviceRow"_s); }));
        session.key(Qt::Key_Return);
    } else {
        session.click(row);
    }
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/cast"_s; }, 30000))
        << cast.lastError().value_or(u"-"_s).toStdString();
    ASSERT_TRUE(waitVisible(session, u"castRemoteTitle"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return cast.receiverPlaying(); }, 30000));
    EXPECT_TRUE(playback->isMinimized());
    say("REMOTE " + visibleText(session, u"castRemoteTitle"_s).toStdString());
    EXPECT_EQ(visibleText(session, u"castRemoteItemTitle"_s), u"Test Pattern"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"castRemoteDuration"_s) == u"2:00:00"_s; }));
    session.settle();
    session.screenshot(u"cast-remote-"_s + layout);

    // Pause reaches the renderer, and the remote follows it.
    if (tv) {
        ASSERT_TRUE(focusInside(session, u"castRemotePlayPause"_s));
        session.key(Qt::Key_Return);
    } else {
        session.click(visibleItem(session, u"castRemotePlayPause"_s));
    }
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !cast.receiverPlaying(); }, 20000));
    say("PAUSED");

    // The speed picker opens over the window with the receiver's speed ticked; a row closes it.
    if (tv) {
        ASSERT_TRUE(focusByKey(session, u"castSpeedButton"_s, Qt::Key_Up));
        session.key(Qt::Key_Return);
    } else {
        session.click(visibleItem(session, u"castSpeedButton"_s));
    }
    ASSERT_TRUE(waitVisible(session, u"castSpeedPicker"_s));
    QStringList speeds;
    QString ticked;
    for (QQuickItem* row : session.findAll(u"castSpeedRow"_s)) {
        speeds << row->property("label").toString();
        if (row->property("modelData").toMap().value(u"current"_s).toBool()) ticked = speeds.last();
    }
    EXPECT_TRUE(speeds.contains(u"1.5x"_s)) << speeds.join(u' ').toStdString();
    EXPECT_EQ(ticked, u"1x"_s);
    session.settle();
    session.screenshot(u"cast-speed-"_s + layout);
    const auto rowLabelInFocus = [&] {
        for (QQuickItem* i = session.window()->activeFocusItem(); i; i = i->parentItem())
            if (i->objectName() == u"castSpeedRow"_s) return i->property("label").toString();
        return QString();
    };
    if (tv) {
        // The remote starts on the ticked speed.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return rowLabelInFocus() == u"1x"_s; }));
        for (int i = 0; i < 10 && rowLabelInFocus() != u"1.5x"_s; ++i) {
            session.key(Qt::Key_Down);
            session.settle();
        }
        ASSERT_EQ(rowLabelInFocus(), u"1.5x"_s);
        session.key(Qt::Key_Return);
    } else {
        QQuickItem* faster = nullptr;
        for (QQuickItem* row : session.findAll(u"castSpeedRow"_s))
            if (row->property("label").toString() == u"1.5x"_s) faster = row;
        ASSERT_NE(faster, nullptr);
        session.click(faster);
    }
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleItem(session, u"castSpeedPicker"_s); }));
    if (tv) ASSERT_TRUE(focusByKey(session, u"castRemotePlayPause"_s, Qt::Key_Down));
    say("SPEEDS " + speeds.join(u' ').toStdString());

    if (tv) {
        // Forward 10 s, by keys.
        ASSERT_TRUE(focusByKey(session, u"castRemoteForward"_s, Qt::Key_Right));
        const auto before = std::chrono::duration_cast<std::chrono::seconds>(cast.receiverPosition());
        session.key(Qt::Key_Return);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return cast.receiverPosition() >= before + std::chrono::seconds(10); }, 20000));
        EXPECT_EQ(visibleText(session, u"castRemotePosition"_s),
                  CastRemoteState::clock(before + std::chrono::seconds(10)));
    } else {
        // The scrubber: the middle of the 2-hour track shows 1:00:00 while held, and seeks there
        // on release.
        QQuickItem* track = visibleItem(session, u"castRemoteScrubTrack"_s);
        ASSERT_NE(track, nullptr);
        session.waitStill(track);
        const QPoint middle = ScreenSession::centreOf(track);
        session.press(middle - QPoint(40, 0));
        session.move(middle);
        session.settle();
        EXPECT_EQ(visibleText(session, u"castRemotePosition"_s), u"1:00:00"_s);
        session.release(middle);
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return cast.receiverPosition() >= std::chrono::minutes(59); }, 20000));
    }
    say("SEEKED " + std::to_string(cast.receiverPosition().count()) + " pos=" +
        QTime(0, 0).addMSecs(int(cast.receiverPosition().count())).toString(u"HH:mm:ss"_s).toStdString());
    // The clock's figures are tabular: every digit takes one width, so the labels hold still as
    // the time runs.
    for (const QString& name : {u"castRemotePosition"_s, u"castRemoteDuration"_s}) {
        const QFontMetricsF metrics(visibleItem(session, name)->property("font").value<QFont>());
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            EXPECT_EQ(metrics.horizontalAdvance(QChar(digit)), metrics.horizontalAdvance(QChar(u'0')))
                << name.toStdString() << char(digit);
    }

    if (layout == u"desktop"_s) {
        // Minimised, the cast goes on: the docked player shows the artwork and opens the remote.
        session.click(visibleItem(session, u"castRemoteMinimize"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() != u"/cast"_s; }));
        EXPECT_TRUE(cast.castingActive());
        ASSERT_TRUE(waitVisible(session, u"miniPlayerCastArt"_s));
        session.screenshot(u"cast-docked-"_s + layout);
        session.click(visibleItem(session, u"miniPlayerRestore"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/cast"_s; }));
        ASSERT_TRUE(waitVisible(session, u"castRemoteStop"_s));
        say("RESTORED");
        // The player's route, asked for while the cast runs, shows the remote in its place.
        session.click(visibleItem(session, u"castRemoteMinimize"_s));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() != u"/cast"_s; }));
        const QString below = session.router().currentPath();
        session.router().pushTo(u"/player"_s, *playback->item());
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/cast"_s; }));
        ASSERT_TRUE(waitVisible(session, u"castRemoteStop"_s));
        EXPECT_TRUE(cast.castingActive());
        EXPECT_TRUE(playback->isMinimized());
        say("PLAYER ROUTE shows the remote over " + below.toStdString());
    }

    // "Stop casting" stops the renderer and leaves the remote once.
    if (tv) {
        ASSERT_TRUE(focusByKey(session, u"castRemoteStop"_s, Qt::Key_Down));
        session.key(Qt::Key_Return);
    } else {
        session.click(visibleItem(session, u"castRemoteStop"_s));
    }
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !cast.castingActive(); }, 20000));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() != u"/cast"_s; }));
    say("MINIMIZED " + std::to_string(playback->isMinimized()) + " item=" +
        std::to_string(playback->hasCurrentItem()) + " pip=" + std::to_string(playback->isInPip()));
    say("LEFT to " + session.router().currentPath().toStdString());
    say("DONE");
}

class CastRemoteLan : public ::testing::TestWithParam<const char*> {};

TEST_P(CastRemoteLan, TheSheetCastsAndTheRemoteFollowsTheRenderer) {
    if (const auto why = test::TestLan::unavailableReason())
        GTEST_SKIP() << "skipped: " << why->toStdString();
    if (!test::NginxServer::isInstalled() || QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty())
        GTEST_SKIP() << "skipped: needs nginx and ffmpeg";
    if (const auto why = test::LanAvahi::unavailableReason())
        GTEST_SKIP() << "skipped: " << why->toStdString();
    test::TestLan lan;
    ASSERT_TRUE(lan.error().isEmpty()) << lan.error().toStdString();
    QProcessEnvironment rendererEnv = QProcessEnvironment::systemEnvironment();
    rendererEnv.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    test::ChildTest renderer(u"CastRemoteRendererChild.Serves"_s, rendererEnv, lan.phoneLauncher());
    ASSERT_TRUE(renderer.started());
    ASSERT_TRUE(renderer.waitForOutput("READY")) << renderer.outputText().toStdString();
    // An AirPlay box beside the renderer, published by the Avahi daemon of its namespace; the
    // app's namespace has a daemon of its own that finds it.
    test::LanAvahi tvMdns(lan.tvLauncher(), u"zelv-app"_s);
    ASSERT_TRUE(tvMdns.error().isEmpty()) << tvMdns.error().toStdString();
    test::LanAvahi boxMdns(lan.phoneLauncher(), u"bedroom"_s);
    ASSERT_TRUE(boxMdns.error().isEmpty()) << boxMdns.error().toStdString();
    ASSERT_TRUE(boxMdns.publish(u"Bedroom TV"_s, u"_airplay._tcp"_s, 7000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, tvMdns.busAddress());
    env.insert(QString::fromLatin1(kLayoutVariable), QString::fromLatin1(GetParam()));
    test::ChildTest app(u"CastRemoteAppChild.Drives"_s, env, lan.tvLauncher());
    ASSERT_TRUE(app.started());
    app.waitForOutput("DONE");
    EXPECT_EQ(app.finish(), 0) << app.outputText().toStdString();
    const QString out = app.outputText();
    if (GetParam() == std::string("home")) {
        EXPECT_TRUE(out.contains(u"SNACK Casting to Living Room TV"_s)) << out.toStdString();
        EXPECT_TRUE(out.contains(u"PREFERRED Living Room TV"_s));
        EXPECT_FALSE(renderer.outputText().contains(u"ACTION"_s)) << renderer.outputText().toStdString();
        return;
    }
    EXPECT_TRUE(out.contains(u"SEARCHING Looking for TVs on this network…"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"ROW Living Room TV / DLNA\nROW Bedroom TV / AirPlay"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"REMOTE Casting to Living Room TV"_s));
    if (GetParam() == std::string("desktop"))
        EXPECT_TRUE(out.contains(u"PLAYER ROUTE shows the remote"_s)) << out.toStdString();
    renderer.waitForOutput("ACTION Stop");
    const QString seen = renderer.outputText();
    // The renderer fetched the film through the proxy, played, paused, moved and stopped.
    EXPECT_TRUE(seen.contains(u"ACTION Play state=PLAYING"_s)) << seen.toStdString();
    EXPECT_TRUE(seen.contains(u" fetch=206"_s));
    EXPECT_TRUE(seen.contains(u"ACTION Pause state=PAUSED_PLAYBACK"_s));
    // The seek the remote made: an hour on the scrubber, ten seconds on by the television's keys.
    const QString target = QRegularExpression(u"SEEKED \\d+ (pos=\\S+)"_s).match(out).captured(1);
    if (GetParam() != std::string("tv")) EXPECT_EQ(target, u"pos=01:00:00"_s);
    EXPECT_TRUE(seen.contains(u"ACTION Seek state=PAUSED_PLAYBACK "_s + target)) << target.toStdString();
    // Leaving docks the player.
    EXPECT_TRUE(out.contains(u"MINIMIZED 1"_s)) << out.toStdString();
    EXPECT_TRUE(seen.contains(u"ACTION Stop state=STOPPED"_s));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CastRemoteLan, ::testing::Values("desktop", "phone", "tv", "home"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
