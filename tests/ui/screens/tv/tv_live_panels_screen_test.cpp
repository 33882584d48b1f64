// The panels over a live channel on the television ("/tv/watch"), through the program's own
// interface: nginx serves a one-channel playlist with two catch-up days, a guide of thirty
// past half-hours, the one on air and six to come, and a live HLS stream that ffmpeg writes with
// two audio tracks while the test runs. The channel's guide panel lists twelve earlier
// programmes, the one on air marked "Now"; a future one does nothing; on air returns to the live
// edge and closes the panel. The full-screen guide shows its hint, with the current channel
// focused and not the Close button. The settings of the time-shifted channel offer the speed and
// the live scrubber, list both audio tracks, and the second switches the engine's track. The
// menu row's fifth button opens the phone remote, and the key hint names it. Screenshots at the
// television layout.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "library/playback/playback_tracks.h"
#include "library/sources/sources_theme.h"
#include "support/coro_test.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/screens/live/live_watch_nav.h"
#include "ui/screens/tv/phone_remote_entry.h"
#include "ui/screens/tv/tv_live_overlay_screen_state.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/tv/tv_player_panels.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::NginxServer;

namespace {

// Thirty past half-hours ("Past 1" the latest), the one on air and six to come.
QByteArray guide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime onAir = now.addSecs(-600);
    const auto stamp = [](const QDateTime& t) { return t.toString(u"yyyyMMddHHmmss +0000"_s).toUtf8(); };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
                     "<channel id=\"test.red\"><display-name>Red</display-name></channel>\n";
    const auto programme = [&](const QDateTime& start, const QByteArray& title) {
        xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start.addSecs(1800)) +
               "\" channel=\"test.red\"><title>" + title + "</title></programme>\n";
    };
    for (int i = 30; i >= 1; --i)
        programme(onAir.addSecs(-1800 * i), "Past " + QByteArray::number(i));
    programme(onAir, "Red News");
    for (int i = 1; i <= 6; ++i)
        programme(onAir.addSecs(1800 * i), "Later " + QByteArray::number(i));
    return xml + "</tv>\n";
}

int segmentsIn(const QString& playlistPath) {
    QFile file(playlistPath);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return int(file.readAll().count("#EXTINF"));
}

QString focusedName(ScreenSession& session) {
    QQuickItem* item = session.window()->activeFocusItem();
    return item ? item->objectName() : QString();
}

class TvLivePanelsScreen : public ::testing::Test {
protected:
    // The playlist's one channel synced and playing on the live overlay.
    void watchTheChannel(ScreenSession& session) {
        LibraryProvider* lib = session.library();
        PlaybackProvider* playback = session.state()->playback();
        test::runTask(lib->sources().addM3uSource(u"Test"_s, nginx->url(u"live.m3u"_s),
                                                  SourceAddOptions{.vodEnabled = false}));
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
            ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv/watch"_s; }, 30000));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 60000))
            << "the channel did not play";
    }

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
        list.write("#EXTM3U\n#EXTINF:-1 tvg-id=\"test.red\" catchup=\"default\" catchup-days=\"2\" "
                   "group-title=\"Test\",Red\n" +
                   nginx->url(u"hls/red.m3u8"_s).toUtf8() + "\n");
        list.close();
        QFile xml(root + u"/guide.xml"_s);
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(guide());
        xml.close();
        QDir().mkpath(root + u"/hls"_s);
        writer = std::make_unique<QProcess>();
        writer->start(u"ffmpeg"_s, {u"-v"_s,
                                    u"error"_s,
                                    u"-re"_s,
                                    u"-f"_s,
                                    u"lavfi"_s,
                                    u"-i"_s,
                                    u"color=c=red:size=320x180:rate=10"_s,
                                    u"-f"_s,
                                    u"lavfi"_s,
                                    u"-i"_s,
                                    u"sine=frequency=440"_s,
                                    u"-f"_s,
                                    u"lavfi"_s,
                                    u"-i"_s,
                                    u"sine=frequency=660"_s,
                                    u"-map"_s,
                                    u"0:v"_s,
                                    u"-map"_s,
                                    u"1:a"_s,
                                    u"-map"_s,
                                    u"2:a"_s,
                                    u"-c:a"_s,
                                    u"aac"_s,
                                    u"-metadata:s:a:0"_s,
                                    u"language=eng"_s,
                                    u"-metadata:s:a:1"_s,
                                    u"language=deu"_s,
                                    u"-c:v"_s,
                                    u"libx264"_s,
                                    u"-preset"_s,
                                    u"ultrafast"_s,
                                    u"-g"_s,
                                    u"10"_s,
                                    u"-pix_fmt"_s,
                                    u"yuv420p"_s,
                                    u"-f"_s,
                                    u"hls"_s,
                                    u"-hls_time"_s,
                                    u"1"_s,
                                    u"-hls_list_size"_s,
                                    u"5"_s,
                                    u"-hls_flags"_s,
                                    u"delete_segments+omit_endlist"_s,
                                    root + u"/hls/red.m3u8"_s});
        ASSERT_TRUE(writer->waitForStarted(10000));
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return segmentsIn(root + u"/hls/red.m3u8"_s) >= 3; }, 30000));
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

TEST_F(TvLivePanelsScreen, TheChannelGuideTheFullGuideAndTheLiveSettings) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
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
    ASSERT_EQ(channels.first().catchupDays(), 2);

    Liveness view;
    test::runTask(openLivePlayback(
        {.library = lib, .playback = playback, .router = &session.router(), .view = view.token()},
        channels.first()));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv/watch"_s; }, 30000));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            auto* plane = PlaybackVideoSurface::forSession(playback);
            return playback->playing() && plane && plane->rendering() &&
                   playback->tracks().selectableAudioTracks().size() == 2;
        },
        60000))
        << "the channel did not play with its two audio tracks";
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->dvr().currentProgram().has_value(); }, 60000))
        << "no programme on air from the guide";
    auto* liveState = session.find(u"TvLiveOverlayScreen"_s)->findChild<TvLiveOverlayScreenState*>();
    ASSERT_NE(liveState, nullptr);

    // The channel's guide: twelve earlier programmes (two catch-up days), on air, four to come.
    liveState->openSchedule();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"tvEpgOverlay"_s) != nullptr; }));
    auto* guideState = session.find(u"tvEpgOverlay"_s)->findChild<TvEpgOverlayState*>();
    ASSERT_NE(guideState, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return guideState->shownPrograms().size() == 17; }, 30000))
        << guideState->shownPrograms().size();
    EXPECT_EQ(guideState->shownPrograms().first().title(), u"Past 12"_s);
    EXPECT_EQ(guideState->shownPrograms().at(12).title(), u"Red News"_s);
    const QVariantMap onAir = guideState->programmes().at(12).toMap();
    EXPECT_TRUE(onAir.value(u"onAir"_s).toBool());
    EXPECT_TRUE(onAir.value(u"subtitle"_s).toString().endsWith(u" · Now"_s));
    EXPECT_TRUE(
        guideState->programmes().at(11).toMap().value(u"subtitle"_s).toString().endsWith(u" · Catchup"_s));
    EXPECT_FALSE(guideState->programmes().at(13).toMap().value(u"replayable"_s).toBool());
    EXPECT_EQ(guideState->channelTitle(), u"Red"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvEpgOverlayRow"_s; }));
    session.settle();
    session.screenshot(u"tv-live-channel-guide"_s);

    // A future programme does nothing; the one on air returns to the live edge and closes.
    guideState->choose(14);
    session.settle();
    EXPECT_NE(visibleItem(session, u"tvEpgOverlay"_s), nullptr);
    guideState->choose(12);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvEpgOverlay"_s) == nullptr; }, 30000));
    EXPECT_EQ(session.router().currentPath(), u"/tv/watch"_s);

    // The full guide on G: the hint, the current channel focused, Close not.
    session.key(Qt::Key_G);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvLiveGuideOverlay"_s) != nullptr; }));
    EXPECT_EQ(visibleText(session, u"tvLiveGuideHint"_s),
              u"OK tune · Back closes · playback keeps running"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveGuideChannel"_s; }));
    session.settle();
    session.screenshot(u"tv-live-full-guide"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvLiveGuideOverlay"_s) == nullptr; }));

    // The settings of a channel with catch-up (time-shift): speed first, and the live scrubber.
    ASSERT_TRUE(playback->dvr().canLiveDvr());
    session.key(Qt::Key_M);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleItem(session, u"tvPlayerSettingsOverlay"_s) != nullptr; }));
    const auto focusedKey = [&] {
        QQuickItem* item = session.window()->activeFocusItem();
        return item ? item->property("key").toString() : QString();
    };
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey() == u"speed"_s; }));
    const QStringList titles = session.texts(u"tvPlayerSettingsRowTitle"_s);
    EXPECT_TRUE(titles.contains(u"Live scrubber"_s)) << titles.join(u", "_s).toStdString();
    session.screenshot(u"tv-live-settings"_s);
    for (int i = 0; i < 20 && focusedKey() != u"audio"_s; ++i) {
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_EQ(focusedKey(), u"audio"_s);
    session.key(Qt::Key_Return);
    const QList<PlayerTrack> audio = playback->tracks().selectableAudioTracks();
    ASSERT_EQ(audio.size(), 2);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey() == u"audio:"_s + audio.at(0).id; }));
    session.key(Qt::Key_Down);
    session.settle();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const auto now = playback->tracks().currentAudio();
        return now && now->id == audio.at(1).id && !visibleItem(session, u"tvPlayerSettingsOverlay"_s);
    }));
    EXPECT_EQ(session.router().currentPath(), u"/tv/watch"_s);

    // The info bar's controls, Up to the playhead: select switches the scrubber to the programme
    // (live marked where it stands within it) and back to the whole window.
    session.settle();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveInfoPlay"_s; }))
        << focusedName(session).toStdString();
    session.key(Qt::Key_Up);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveDvrPlayhead"_s; }))
        << focusedName(session).toStdString();
    const LiveScrubMode before = lib->live().families().liveScrubMode();
    EXPECT_EQ(liveState->playheadLiveFraction() >= 0, before == LiveScrubMode::program);
    for (const LiveScrubMode next :
         {before == LiveScrubMode::program ? LiveScrubMode::timeline : LiveScrubMode::program, before}) {
        session.key(Qt::Key_Return);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->live().families().liveScrubMode() == next; }));
        ASSERT_TRUE(ScreenSession::waitFor(
            [&] { return (liveState->playheadLiveFraction() >= 0) == (next == LiveScrubMode::program); }));
        if (next == LiveScrubMode::program) {
            EXPECT_LE(liveState->playheadLiveFraction(), 1.0);
            session.settle();
            session.screenshot(u"tv-live-programme-scrubber"_s);
        }
        // The controls stay open, the focus where it was.
        session.settle();
        if (focusedName(session) != u"tvLiveDvrPlayhead"_s) {
            session.key(Qt::Key_Up);
            ASSERT_TRUE(
                ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveDvrPlayhead"_s; }));
        }
    }

    // The sleep timer's firing is said once on the overlay, and its mark is cleared.
    AppMessenger::instance().clearNow();
    playback->state().sleepFired = true;
    playback->notifyListeners();
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return AppMessenger::instance().text() == u"Sleep timer ended \u2014 playback paused."_s;
    })) << AppMessenger::instance().text().toStdString();
    EXPECT_FALSE(playback->state().sleepFired);
    EXPECT_EQ(session.router().currentPath(), u"/tv/watch"_s);
}

// The info bar's menu row has the phone remote as its fifth button, and the key hint names it.
TEST_F(TvLivePanelsScreen, TheMenuRowsFifthButtonOpensThePhoneRemote) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    watchTheChannel(session);
    if (HasFatalFailure()) return;

    // The phone remote is the menu row's fifth button, and the key hint names it.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvLiveHint"_s) != nullptr; }));
    EXPECT_EQ(session.find(u"tvLiveHint"_s)->property("text").toString(),
              u"← channels · → recent · ↑↓ zap · OK menu · type on phone"_s);
    session.settle();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveInfoPlay"_s; }))
        << focusedName(session).toStdString();
    session.key(Qt::Key_Down);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveInfoBrowse"_s; }))
        << focusedName(session).toStdString();
    for (int i = 0; i < 6 && focusedName(session) != u"tvLiveInfoPhoneRemote"_s; ++i) {
        session.key(Qt::Key_Right);
        session.settle();
    }
    ASSERT_EQ(focusedName(session), u"tvLiveInfoPhoneRemote"_s);
    EXPECT_EQ(session.find(u"tvLiveInfoPhoneRemote"_s)->property("label").toString(), u"Type on phone"_s);
    session.screenshot(u"tv-live-menu-phone-remote"_s);
    ASSERT_FALSE(PhoneRemoteEntry::instance().isOpen());
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"TvRemoteScreen"_s) != nullptr; }));
    EXPECT_TRUE(PhoneRemoteEntry::instance().isOpen());
    EXPECT_FALSE(PhoneRemoteEntry::instance().takesSearch());
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !PhoneRemoteEntry::instance().isOpen(); }));
    EXPECT_EQ(session.router().currentPath(), u"/tv/watch"_s);
}

// The menu hides by its own clock while the phone remote's page covers it; once the page
// closes, the remote still works the channel: OK opens the menu again.
TEST_F(TvLivePanelsScreen, TheMenuHidingUnderThePhoneRemoteLeavesTheKeysWorking) {
    FakeClock clock;
    FakeTimerSource timers{clock};
    UiClock::instance().useTimerSource(&timers);
    struct Restore {
        ~Restore() { UiClock::instance().useTimerSource(nullptr); }
    } restore;
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    watchTheChannel(session);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvLiveHint"_s) != nullptr; }));
    session.settle();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveInfoPlay"_s; }))
        << focusedName(session).toStdString();
    session.key(Qt::Key_P);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"TvRemoteScreen"_s) != nullptr; }));
    // The menu's time runs out under the page.
    const QString onPage = focusedName(session);
    timers.advance(std::chrono::seconds(10));
    session.settle();
    EXPECT_EQ(focusedName(session), onPage) << "the page under the remote took the focus";
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !PhoneRemoteEntry::instance().isOpen(); }));
    session.settle();
    QQuickItem* focused = session.window()->activeFocusItem();
    EXPECT_TRUE(focused && focused->isVisible())
        << "the focus sits on a hidden control: " << focusedName(session).toStdString();
    session.key(Qt::Key_Return);
    EXPECT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveInfoPlay"_s; }))
        << focusedName(session).toStdString();
}

// The focused item, or the nearest item around it, of that name; null when the focus is
// elsewhere.
QQuickItem* focusedWithin(ScreenSession& session, const QString& name) {
    for (QQuickItem* item = session.window()->activeFocusItem(); item; item = item->parentItem())
        if (item->objectName() == name) return item;
    return nullptr;
}

// With the remote alone: the browse panes open on the playing channel (marked live), Right
// opens its guide on the programme on air, an emptied search shows its clear control; the
// channel's long select offers Play and Start over, which asks the archive for the programme on
// air; in the full guide a programme chosen goes to the archive too.
TEST_F(TvLivePanelsScreen, TheBrowsePanesAndTheGuidesProgrammesWithTheRemote) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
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
    Liveness view;
    test::runTask(openLivePlayback(
        {.library = lib, .playback = playback, .router = &session.router(), .view = view.token()},
        channels.first()));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/tv/watch"_s; }, 30000));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 60000))
        << "the channel did not play";
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->dvr().currentProgram().has_value(); }, 60000));
    auto* liveState = session.find(u"TvLiveOverlayScreen"_s)->findChild<TvLiveOverlayScreenState*>();
    ASSERT_NE(liveState, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return liveState->bootstrapped(); }));
    const auto playingCatchup = [&] {
        return playback->item() && playback->item()->kind() == MediaKind::catchup;
    };

    // Left: the panes, on the playing channel with its live mark and programme line.
    session.key(Qt::Key_Left);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseChannel"_s) != nullptr; }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvBrowseChannelLive"_s) != nullptr; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return visibleText(session, u"tvBrowseChannelLine"_s).startsWith(u"Red News"_s);
    })) << visibleText(session, u"tvBrowseChannelLine"_s).toStdString();
    // The preview of the focused channel: its picture box and the programme's progress.
    ASSERT_TRUE(test::waitVisible(session, u"tvBrowseDetailsThumb"_s));
    ASSERT_TRUE(test::waitVisible(session, u"tvBrowseDetailsProgress"_s));
    session.settle();
    session.screenshot(u"tv-live-browse-panes"_s);

    // A pop of the route from elsewhere is the overlay's own Back: it closes the panes, and the
    // page stays; Left opens them again on the playing channel.
    session.router().pop();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return liveState->layer() != u"browse"_s; }));
    EXPECT_EQ(session.router().currentPath(), u"/tv/watch"_s);
    session.key(Qt::Key_Left);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseChannel"_s) != nullptr; }));

    // Right: the guide of the channel, its title above, on the programme on air.
    session.key(Qt::Key_Right);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* row = focusedWithin(session, u"tvBrowseProgramme"_s);
        return row && row->property("modelData").toMap().value(u"title"_s).toString() == u"Red News"_s;
    }));
    EXPECT_EQ(visibleText(session, u"tvBrowseGuideTitle"_s), u"Red"_s);
    session.settle();
    session.screenshot(u"tv-live-browse-guide"_s);
    session.key(Qt::Key_Left);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseChannel"_s) != nullptr; }));

    // The All section pages and searches: Left to the sections, down to All, select, Right.
    session.key(Qt::Key_Left);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseSection"_s) != nullptr; }));
    const auto focusedSection = [&] {
        QQuickItem* row = focusedWithin(session, u"tvBrowseSection"_s);
        return row ? row->property("modelData").toMap().value(u"id"_s).toString() : QString();
    };
    for (int i = 0; i < 8 && focusedSection() != u"all"_s; ++i) {
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_EQ(focusedSection(), u"all"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return liveState->sectionId() == u"all"_s && !liveState->channelsLoading() &&
               liveState->channelList().size() == 1;
    }));
    session.key(Qt::Key_Right);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseChannel"_s) != nullptr; }));

    // Up: the search chip; with a text its clear control is one step right and empties it.
    session.key(Qt::Key_Up);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseSearch"_s) != nullptr; }));
    auto* field = session.find(u"tvBrowseSearch"_s);
    ASSERT_NE(field, nullptr);
    field->setProperty("text", u"zzz"_s);
    liveState->browseSearchChanged(u"zzz"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return liveState->searchQuery() == u"zzz"_s && !liveState->channelsLoading(); }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvBrowseSearchClear"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"tv-live-browse-search"_s);
    session.key(Qt::Key_Right);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseSearchClear"_s) != nullptr; }));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return liveState->searchQuery().isEmpty() && !liveState->channelsLoading() &&
               liveState->channelList().size() == 1;
    }));
    session.key(Qt::Key_Down);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseChannel"_s) != nullptr; }));

    // Typing in the search: Left leaves it for the sections rather than moving the cursor, and
    // Back leaves it for the channel row; neither reaches the overlay's own Back.
    for (const Qt::Key leave : {Qt::Key_Left, Qt::Key_Escape}) {
        SCOPED_TRACE(leave == Qt::Key_Left ? "Left" : "Back");
        session.key(Qt::Key_Up);
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return focusedWithin(session, u"tvBrowseSearch"_s) != nullptr; }));
        session.key(Qt::Key_Return);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return field->property("editing").toBool(); }));
        session.key(leave);
        const QString lands = leave == Qt::Key_Left ? u"tvBrowseSection"_s : u"tvBrowseChannel"_s;
        ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedWithin(session, lands) != nullptr; }))
            << focusedName(session).toStdString();
        EXPECT_FALSE(field->property("editing").toBool());
        EXPECT_EQ(liveState->layer(), u"browse"_s);
        if (leave == Qt::Key_Left) {
            session.key(Qt::Key_Right);
            ASSERT_TRUE(ScreenSession::waitFor(
                [&] { return focusedWithin(session, u"tvBrowseChannel"_s) != nullptr; }));
        }
    }

    // The channel's long select: its actions, Start over plays the programme on air from its start.
    session.key(Qt::Key_Menu);
    QQuickItem* menu = session.find(u"mediaItemActionsMenu"_s);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return menu->property("isOpen").toBool(); }));
    session.settle();
    const QStringList labels = session.texts(u"actionLabel"_s);
    EXPECT_TRUE(labels.contains(u"Play"_s)) << labels.join(u" | "_s).toStdString();
    EXPECT_TRUE(labels.contains(u"Start Over"_s)) << labels.join(u" | "_s).toStdString();
    EXPECT_FALSE(labels.contains(u"Quality"_s)) << labels.join(u" | "_s).toStdString();
    session.screenshot(u"tv-live-channel-actions"_s);
    QQuickItem* startOver = nullptr;
    for (QQuickItem* row : session.findAll(u"actionRow"_s))
        if (row->property("actionId").toString() == u"startOver"_s) startOver = row;
    ASSERT_NE(startOver, nullptr);
    // The playlist channel has no stream id, so its archive yields no item here: Start over
    // asks for the programme on air and says so, and the panes stay.
    const QString noArchive = u"Catchup requires archive metadata on this channel."_s;
    AppMessenger::instance().clearNow();
    session.click(startOver);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().text() == noArchive; }, 30000))
        << AppMessenger::instance().text().toStdString();
    EXPECT_EQ(liveState->layer(), u"browse"_s);
    EXPECT_EQ(session.router().currentPath(), u"/tv/watch"_s);
    EXPECT_FALSE(playingCatchup());
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return liveState->layer() != u"browse"_s; }));

    // The full guide: Right to the programme on now; select asks the archive for it the same way.
    session.key(Qt::Key_G);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveGuideChannel"_s; }));
    session.key(Qt::Key_Right);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedName(session) == u"tvLiveGuideProgramme"_s; }));
    session.settle();
    session.screenshot(u"tv-live-full-guide-programme"_s);
    AppMessenger::instance().clearNow();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().text() == noArchive; }, 30000))
        << AppMessenger::instance().text().toStdString();
    EXPECT_EQ(session.router().currentPath(), u"/tv/watch"_s);
}

} // namespace
