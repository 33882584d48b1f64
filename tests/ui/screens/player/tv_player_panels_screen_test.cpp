// The television player's side panels in the program's own window, driven by the remote's keys:
// nginx serves an Xtream panel (its API from the fake Xtream server) whose series has episode
// files that ffmpeg made with two audio tracks. Playing S02E05, the settings panel lists both
// tracks and the second switches the engine's track, 1.50x sets the rate, 150 % the boost (the
// boost page staying open), and Back steps the pages back before closing the panel. The episode
// picker opens on the playing episode, scrolled to it and focused, and S02E06 becomes the
// current item; "More like this" reads its empty text. Screenshots at the television layout.
// S02E07 is proxied to a server that never answers, so a pick of it stays "Loading…": Back and
// Escape close each panel opened over it, and the player stays.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/details/episode_playback.h"
#include "library/details/library_details.h"
#include "library/details/series_loader.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "models/media_segment_bundle.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "support/test_servers.h"
#include "ui/widgets/player/player_settings_pages.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/video/playback_video_surface.h"
#include "ui/widgets/video/video_surface.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using ScreenSession = InterfaceSession;

// One season of three episodes and a second of twenty; episode ids are 42, the season and the
// number (two digits).
std::string seriesInfo42() {
    std::string episodes;
    for (int s = 1; s <= 2; ++s) {
        episodes += (s > 1 ? "," : "") + std::string("\"") + std::to_string(s) + "\":[";
        for (int e = 1; e <= (s == 1 ? 3 : 20); ++e) {
            const std::string id = "42" + std::to_string(s) + (e < 10 ? "0" : "") + std::to_string(e);
            // Episode 7 has no title of its own.
            const std::string title =
                s == 2 && e == 7 ? "" : "Part " + std::to_string(s) + "." + std::to_string(e);
            episodes += (e > 1 ? "," : "") + std::string(R"({"id":")") + id + R"(","episode_num":)" +
                        std::to_string(e) + R"(,"season":)" + std::to_string(s) + R"(,"title":")" + title +
                        R"(","container_extension":"mkv"})";
        }
        episodes += "]";
    }
    return R"({"info":{"name":"Forty-Two","plot":"A show"},)"
           R"("seasons":[{"season_number":1,"name":"Season 1"},{"season_number":2,"name":"Season 2"}],)"
           R"("episodes":{)" +
           episodes + "}}";
}

// Five minutes of test pattern (the up-next card stays away) with an English and a German tone.
bool makeEpisode(const QString& path) {
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    if (ffmpeg.isEmpty()) return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(ffmpeg, {u"-v"_s,
                     u"error"_s,
                     u"-f"_s,
                     u"lavfi"_s,
                     u"-i"_s,
                     u"testsrc=duration=300:size=320x180:rate=5"_s,
                     u"-f"_s,
                     u"lavfi"_s,
                     u"-i"_s,
                     u"sine=frequency=440:duration=300"_s,
                     u"-f"_s,
                     u"lavfi"_s,
                     u"-i"_s,
                     u"sine=frequency=660:duration=300"_s,
                     u"-map"_s,
                     u"0:v"_s,
                     u"-map"_s,
                     u"1:a"_s,
                     u"-map"_s,
                     u"2:a"_s,
                     u"-c:v"_s,
                     u"libx264"_s,
                     u"-preset"_s,
                     u"ultrafast"_s,
                     u"-pix_fmt"_s,
                     u"yuv420p"_s,
                     u"-c:a"_s,
                     u"aac"_s,
                     u"-metadata:s:a:0"_s,
                     u"language=eng"_s,
                     u"-metadata:s:a:1"_s,
                     u"language=deu"_s,
                     u"-y"_s,
                     path});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// The interface's clocks (the Back gate's windows among them) move only when the test moves them.
struct FakeUiTime {
    FakeUiTime() { UiClock::instance().useTimerSource(&timers); }
    ~FakeUiTime() { UiClock::instance().useTimerSource(nullptr); }
    FakeClock clock;
    FakeTimerSource timers{clock};
};

class TvPlayerPanelsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        xtream.setAccount("alice", "s3cret");
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":42,"name":"Forty-Two","category_id":"20"}])");
        xtream.setSeriesInfo("42", seriesInfo42());
        nginx = std::make_unique<NginxServer>(
            u"    location = /player_api.php { proxy_pass "_s + xtream.baseUrl() + u"; }\n"_s +
            u"    location = /series/alice/s3cret/42207.mkv { proxy_pass http://127.0.0.1:%1; }\n"_s.arg(
                silent.port()));
        const QString dir = nginx->root() + u"/series/alice/s3cret/"_s;
        ASSERT_TRUE(makeEpisode(dir + u"42205.mkv"_s));
        ASSERT_TRUE(QFile::copy(dir + u"42205.mkv"_s, dir + u"42206.mkv"_s));
    }

    static QString focusedKey(ScreenSession& session) {
        QQuickItem* item = session.window()->activeFocusItem();
        return item ? item->property("key").toString() : QString();
    }
    // Moves down the settings rows until the row of that key has focus.
    static bool focusRow(ScreenSession& session, const QString& key) {
        for (int i = 0; i < 20 && focusedKey(session) != key; ++i) {
            session.key(Qt::Key_Down);
            session.settle();
        }
        return focusedKey(session) == key;
    }

    // Takes the request and never answers.
    ScriptedTcpServer silent{[](ScriptedTcpServer& server, int socket) {
        server.readHead(socket);
        server.holdUntilStopped(socket);
    }};
    FakeXtreamServer xtream;
    std::unique_ptr<NginxServer> nginx;
};

// Opens S02E05 of the panel's series and waits for its picture with both audio tracks; `before`
// sees the episode before it opens.
bool playEpisode(ScreenSession& session, const IptvSource& source,
                 const std::function<void(const MediaItem&)>& before = {}) {
    LibraryProvider* lib = session.library();
    PlaybackProvider* playback = session.state()->playback();
    MediaItem::Data d;
    d.id = u"series-42"_s;
    d.title = u"Forty-Two"_s;
    d.kind = MediaKind::series;
    d.origin = MediaOrigin::iptvXtream;
    d.sourceId = source.id();
    d.streamId = u"42"_s;
    d.seriesId = u"42"_s;
    const MediaItem series(std::move(d));
    const SeriesInfo info = runTask(lib->details().series().loadSeriesInfo(series));
    const std::optional<SeriesEpisode> episode = info.episodeAt(2, 5);
    if (!episode) return false;
    const std::optional<MediaItem> item = lib->details().episodes().episodeMediaItem(*episode, series);
    if (!item) return false;
    if (before) before(*item);
    session.router().pushTo(u"/player"_s, *item);
    return ScreenSession::waitFor(
        [&] {
            auto* plane = PlaybackVideoSurface::forSession(playback);
            return playback->playing() && playback->position() >= milliseconds(500) && plane &&
                   plane->rendering() && playback->tracks().selectableAudioTracks().size() == 2;
        },
        60000);
}

TEST_F(TvPlayerPanelsScreen, SettingsTracksSpeedBoostAndTheEpisodePicker) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    PlaybackProvider* playback = session.state()->playback();
    const IptvSource source = runTask(lib->sources().addXtreamSource(
        nginx->url(QString()), std::nullopt, u"Panel"_s, u"alice"_s, u"s3cret"_s,
        SourceAddOptions{.epgEnabled = false, .vodEnabled = false}));
    ASSERT_TRUE(playEpisode(session, source)) << "the episode did not play with its two audio tracks";
    session.settle();

    // The settings on M: the root page at the right edge, focus on its first row.
    session.key(Qt::Key_M);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"tvPlayerSettingsOverlay"_s); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey(session) == u"speed"_s; }));
    const QStringList titles = session.texts(u"tvPlayerSettingsRowTitle"_s);
    EXPECT_TRUE(titles.contains(u"Audio track"_s)) << titles.join(u", "_s).toStdString();
    EXPECT_TRUE(titles.contains(u"Volume boost"_s));
    EXPECT_FALSE(titles.contains(u"Live scrubber"_s)) << "no time-shift on a film";
    session.screenshot(u"tv-player-settings-root"_s);

    // Audio: both tracks; the second switches the engine's track and closes the panel.
    ASSERT_TRUE(focusRow(session, u"audio"_s));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.texts(u"tvPlayerSettingsTitle"_s) == QStringList{u"Audio"_s}; }));
    const QList<PlayerTrack> audio = playback->tracks().selectableAudioTracks();
    ASSERT_EQ(audio.size(), 2);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey(session) == u"audio:"_s + audio.at(0).id; }));
    EXPECT_EQ(session.findAll(u"tvPlayerSettingsRow"_s).size(), 2);
    session.screenshot(u"tv-player-settings-audio"_s);
    session.key(Qt::Key_Down);
    session.settle();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        const auto now = playback->tracks().currentAudio();
        return now && now->id == audio.at(1).id && !visibleItem(session, u"tvPlayerSettingsOverlay"_s);
    })) << "the second track was not chosen, or the panel stayed";

    // Speed: 1x has the focus; 1.50x sets the engine's rate.
    session.key(Qt::Key_M);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey(session) == u"speed"_s; }));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey(session) == u"speed:1"_s; }));
    session.key(Qt::Key_Down);
    session.settle();
    session.key(Qt::Key_Down);
    session.settle();
    ASSERT_EQ(focusedKey(session), u"speed:1.5"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return std::abs(playback->transport().playbackRate() - 1.5) < 0.01 &&
               !visibleItem(session, u"tvPlayerSettingsOverlay"_s);
    }));

    // Boost: 150 % applies and the page stays open; Back returns to the root, then closes.
    session.key(Qt::Key_M);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey(session) == u"speed"_s; }));
    ASSERT_TRUE(focusRow(session, u"boost"_s));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey(session) == u"boost:100"_s; }));
    session.key(Qt::Key_Down);
    session.settle();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return std::lround(playback->state().volumeBoost) == 150; }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvPlayerSettingsCheck"_s) != nullptr; }));
    EXPECT_EQ(session.texts(u"tvPlayerSettingsTitle"_s), QStringList{u"Volume boost"_s});
    session.screenshot(u"tv-player-settings-boost"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return session.texts(u"tvPlayerSettingsTitle"_s) == QStringList{u"Settings"_s}; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return focusedKey(session) == u"speed"_s; }))
        << "back on the root focuses its first row";
    EXPECT_TRUE(session.texts(u"tvPlayerSettingsRowValue"_s).contains(u"150%"_s));
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleItem(session, u"tvPlayerSettingsOverlay"_s); }));
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);

    // The episode picker opens on S02E05: season 2's chip, the row scrolled to and focused.
    session.key(Qt::Key_E);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleItem(session, u"tvEpisodePlayingMark"_s) != nullptr; }, 30000));
    QQuickItem* list = session.find(u"tvEpisodeList"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* focus = session.window()->activeFocusItem();
        return focus && focus->objectName() == u"tvEpisodeRow"_s && focus->property("playing").toBool();
    })) << "the playing episode's row has no focus";
    EXPECT_NEAR(list->property("contentY").toDouble() + list->property("topMargin").toDouble(), 304, 1);
    QStringList selectedChips;
    for (QQuickItem* chip : session.findAll(u"tvEpisodeSeasonChip"_s))
        if (chip->property("selected").toBool()) selectedChips << chip->property("label").toString();
    EXPECT_EQ(selectedChips, QStringList{u"Season 2"_s});
    EXPECT_TRUE(session.texts(u"tvEpisodeRowTitle"_s).contains(u"Episode 7"_s));
    session.screenshot(u"tv-player-episode-picker"_s);

    // Down and Select: S02E06 plays and the panel closes.
    session.key(Qt::Key_Down);
    session.settle();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const auto& now = playback->item();
            return now && now->seasonNumber() == 2 && now->episodeNumber() == 6 && playback->playing() &&
                   !visibleItem(session, u"tvEpisodePicker"_s);
        },
        60000))
        << "S02E06 did not become the current item";
    // The episode's picture is up (no "Loading…" over it) before the next panel opens.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return !playback->opening() && !playback->isLoading() && !playback->buffering(); }, 60000));

    // "More like this" on R: nothing like it in a library without films, and Back closes it.
    session.key(Qt::Key_R);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"tvRelatedEmpty"_s) != nullptr; }));
    EXPECT_EQ(visibleText(session, u"tvRelatedEmpty"_s), u"More titles appear as the Catalog fills."_s);
    session.screenshot(u"tv-player-related"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"tvRelatedOverlay"_s) == nullptr; }));
    EXPECT_EQ(session.router().currentPath(), u"/player"_s);
}

TEST_F(TvPlayerPanelsScreen, BackClosesEachPanelOverAnEpisodeThatIsStillLoading) {
    FakeUiTime time;
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    PlaybackProvider* playback = session.state()->playback();
    const IptvSource source = runTask(lib->sources().addXtreamSource(
        nginx->url(QString()), std::nullopt, u"Panel"_s, u"alice"_s, u"s3cret"_s,
        SourceAddOptions{.epgEnabled = false, .vodEnabled = false}));
    ASSERT_TRUE(playEpisode(session, source)) << "the episode did not play with its two audio tracks";
    session.settle();

    // S02E07 from the picker: its file never comes, so "Loading…" stays over it.
    session.key(Qt::Key_E);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            QQuickItem* focus = session.window()->activeFocusItem();
            return focus && focus->objectName() == u"tvEpisodeRow"_s && focus->property("playing").toBool();
        },
        30000));
    for (int i = 0; i < 2; ++i) {
        session.key(Qt::Key_Down);
        session.settle();
    }
    QQuickItem* focus = session.window()->activeFocusItem();
    ASSERT_TRUE(focus && focus->property("title").toString() == u"Episode 7"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] {
            const auto& now = playback->item();
            return now && now->episodeNumber() == 7 && !visibleItem(session, u"tvEpisodePicker"_s) &&
                   visibleItem(session, u"player-loading-badge"_s);
        },
        30000))
        << "S02E07 did not become the current item under the loading badge";
    ASSERT_TRUE(ScreenSession::waitFor([&] { return silent.connections() > 0; }, 30000));

    // Each panel, opened over the loading episode, closes on Back or Escape and the player stays:
    // also one opened right after the last one closed, whose close swallows a quick second press.
    struct PanelCase {
        const char* name;
        Qt::Key open;
        QString overlay;
        Qt::Key back;
        int msSinceLastClose;
    };
    const PanelCase cases[] = {
        {"more like this, Escape", Qt::Key_R, u"tvRelatedOverlay"_s, Qt::Key_Escape, 1000},
        {"more like this right after, Back", Qt::Key_R, u"tvRelatedOverlay"_s, Qt::Key_Back, 200},
        {"settings right after, Escape", Qt::Key_M, u"tvPlayerSettingsOverlay"_s, Qt::Key_Escape, 200},
        {"episodes, Back", Qt::Key_E, u"tvEpisodePicker"_s, Qt::Key_Back, 1000},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        session.key(c.open);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, c.overlay) != nullptr; }));
        session.settle();
        ASSERT_TRUE(visibleItem(session, u"player-loading-badge"_s)) << "the episode no longer loads";
        time.timers.advance(milliseconds(c.msSinceLastClose));
        session.key(c.back);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, c.overlay) == nullptr; }))
            << "the panel stayed open";
        EXPECT_EQ(session.router().currentPath(), u"/player"_s);
        EXPECT_EQ(playback->item() ? playback->item()->episodeNumber() : std::nullopt,
                  std::optional<int64_t>(7));
        session.settle();
    }
}

// Skip segments with the remote: the episode's catalogue segments put an intro at its start and
// credits near its end. The intro shows "Skip Intro" at the top right and S skips it; in quick
// access the bar shows "Skip Credits"; the up-next card comes with the credits (the next episode
// known) well before the last 25 s, and Back puts it away.
TEST_F(TvPlayerPanelsScreen, SkipsTheIntroAndTheCreditsWithTheRemote) {
    using namespace std::chrono_literals;
    // The card's countdown and the bar's hiding wait for the test.
    FakeUiTime time;
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    PlaybackProvider* playback = session.state()->playback();
    const IptvSource source = runTask(lib->sources().addXtreamSource(
        nginx->url(QString()), std::nullopt, u"Panel"_s, u"alice"_s, u"s3cret"_s,
        SourceAddOptions{.epgEnabled = false, .vodEnabled = false}));
    const auto segment = [](MediaSegmentType type, Duration start, Duration end) {
        return MediaSegment({.type = type, .start = start, .end = end, .source = u"catalog"_s});
    };
    ASSERT_TRUE(playEpisode(session, source, [&](const MediaItem& item) {
        lib->setSegmentCache({{u"catalog:"_s + item.id(),
                               MediaSegmentBundle(u"catalog:"_s + item.id(), std::nullopt,
                                                  {segment(MediaSegmentType::intro, 0s, 100s),
                                                   segment(MediaSegmentType::credits, 200s, 280s)})}});
    })) << "the episode did not play";
    QQuickItem* skip = nullptr;
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return (skip = visibleItem(session, u"tvSkipSegment"_s)) != nullptr; }));
    session.settle();
    session.screenshot(u"tv-player-skip-intro"_s);
    session.key(Qt::Key_S);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= 100s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleItem(session, u"tvSkipSegment"_s); }));

    // The credits: the up-next card comes with them, 100 s before the end.
    runTask(playback->transport().seekTo(210s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"tvUpNextCard"_s) != nullptr; }));
    EXPECT_FALSE(visibleItem(session, u"tvSkipSegment"_s)) << "the card hides the skip button";
    session.settle();
    session.screenshot(u"tv-player-credits-up-next"_s);
    // Back puts the card away; Select shows the bar's buttons, its skip button among them.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !visibleItem(session, u"tvUpNextCard"_s); }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"tvSkipSegment"_s) != nullptr; }));
    // The card's buttons had the focus: once it went, Select is the player's again (quick access
    // on play/pause), not a key for whatever else holds the focus.
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* at = session.window()->activeFocusItem();
        return at && at->objectName() == u"tvPlayerPlayPause"_s;
    })) << "Select after the card went away did not open quick access";
    QQuickItem* barSkip = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return (barSkip = visibleItem(session, u"tvPlayerSkipButton"_s)) != nullptr; }));
    EXPECT_EQ(barSkip->property("label").toString(), u"Skip Credits"_s)
        << "at " << playback->position().count() << " ms";
    session.screenshot(u"tv-player-skip-credits-bar"_s);
    // In quick access the arrows reach both skip stops: the bar's button along the row, the box
    // above it; Select on the box skips the credits.
    const auto focusIn = [&](QQuickItem* item) {
        for (QQuickItem* at = session.window()->activeFocusItem(); at; at = at->parentItem())
            if (at == item) return true;
        return false;
    };
    for (int i = 0; i < 12 && !focusIn(barSkip); ++i) {
        session.key(Qt::Key_Right);
        session.settle();
    }
    EXPECT_TRUE(focusIn(barSkip)) << "Right never reaches the bar's skip button";
    skip = visibleItem(session, u"tvSkipSegment"_s);
    ASSERT_NE(skip, nullptr);
    for (int i = 0; i < 6 && !focusIn(skip); ++i) {
        session.key(Qt::Key_Up);
        session.settle();
    }
    ASSERT_TRUE(focusIn(skip)) << "Up never reaches the skip box";
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->position() >= 280s; }))
        << "at " << playback->position().count() << " ms";
}

} // namespace
} // namespace zelv::test
