/*
 * Drives PlaybackTransport call by call and checks two sides: the session state it leaves and the
 * commands the scripted engine recorded. Delays run on fake timers, so a test starts a command,
 * moves time with advance() and can check both sides of a deadline to the millisecond. Recorded
 * calls pile up until takeCalls() empties them, which is why some tests clear the list before the
 * step they look at. Stored settings are checked by reading them back from the preferences or the
 * library store.
 */
#include "library/playback/playback_transport.h"

#include "foundation/host/tv_platform.h"
#include "library/playback/desktop_window_port.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"

#include "transport_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zelv::test {
namespace {

// Keeps the order of sending, so index 0 is the first seek that reached the engine. Volume, pause
// and other commands in between do not disturb the counts.
QStringList seeks(const QStringList& calls) {
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith(u"command seek"_s)) out << c;
    return out;
}

TEST_F(TransportTest, OneSeekInFlightAndTheLatestDragTargetWins) {
    play(transportItem(u"film"_s));
    // The hold has to be placed before the seek starts, since it catches the next matching
    // command.
    engine->holdNext(u"command seek"_s);
    // Started without waiting: the held seek cannot finish until release() further down.
    auto first = startTask(transport().seekTo(10s));
    settle();
    EXPECT_TRUE(transport().seekBusy());
    // A drag while the first seek runs: only the last target is sent after it.
    auto second = startTask(transport().seekTo(20s));
    auto third = startTask(transport().seekTo(30s));
    auto fourth = startTask(transport().seekTo(40s));
    settle();
    // The three later targets are still waiting, so the engine has seen the 10 s seek alone.
    EXPECT_EQ(seeks(engine->calls()).size(), 1);
    EXPECT_FALSE(first->done);

    ASSERT_TRUE(engine->release(u"command seek"_s));
    settle();
    const QStringList sent = seeks(engine->calls());
    // Four requests become two commands: 10 s, which was already running, then 40 s. The targets
    // 20 s and 30 s are never sent.
    ASSERT_EQ(sent.size(), 2);
    // The leading space and the dot pin the whole seconds: " 10." matches 10.000 but not 110.0.
    EXPECT_TRUE(sent.at(0).contains(u" 10."_s)) << sent.at(0).toStdString();
    EXPECT_TRUE(sent.at(1).contains(u" 40."_s)) << sent.at(1).toStdString();
    // The callers whose targets were dropped must finish too, and without an error; otherwise a
    // drag would leave tasks waiting forever.
    for (const auto& run : {first, second, third, fourth}) {
        EXPECT_TRUE(run->done);
        EXPECT_FALSE(run->error);
    }
    EXPECT_EQ(state().position, 40s);

    // The settling state ends 150 ms after the last seek when the engine did not buffer.
    EXPECT_TRUE(transport().seekBusy());
    // 149 ms is one short of the limit and the next 1 ms reaches it, so both sides of the boundary
    // are covered.
    advance(149ms);
    EXPECT_TRUE(transport().seekBusy());
    advance(1ms);
    EXPECT_FALSE(transport().seekBusy());
}

TEST_F(TransportTest, SeeksClampNegativeAndSkipAdBreaks) {
    play(transportItem(u"film"_s));
    runTask(transport().seekTo(-5s));
    const QStringList sent = seeks(engine->takeCalls());
    ASSERT_EQ(sent.size(), 1);
    // A target of -5 s is still sent, as 0, rather than being dropped.
    EXPECT_TRUE(sent.at(0).contains(u" 0."_s)) << sent.at(0).toStdString();

    // With an ad id set, seekTo() finishes normally but sends no command, and the position stays
    // at the 0 s of the seek before.
    state().currentAdId = u"ad-1"_s;
    runTask(transport().seekTo(30s));
    EXPECT_TRUE(seeks(engine->calls()).isEmpty());
    EXPECT_EQ(state().position, 0s);
}

TEST_F(TransportTest, AFailedSeekEndsSettlingAndReachesTheCaller) {
    play(transportItem(u"film"_s));
    // A position other than zero shows that a refused seek keeps the old value: it must read 5 s
    // afterwards, neither 30 s nor 0.
    state().position = 5s;
    engine->failNext(u"command seek"_s, u"seek refused"_s);
    // startTask() stores the exception in the run, so the test can look at it instead of being
    // ended by it.
    auto run = startTask(transport().seekTo(30s));
    settle();
    ASSERT_TRUE(run->done);
    EXPECT_TRUE(run->error);
    EXPECT_EQ(state().position, 5s);
    advance(150ms);
    EXPECT_FALSE(transport().seekBusy());

    // A failure of a target that a later one replaced does not reach anyone.
    engine->holdNext(u"command seek"_s);
    // Hold and failure both land on the 10 s seek. It fails only on release, and by then 20 s has
    // replaced its target, so the error is dropped and the 20 s seek goes through.
    engine->failNext(u"command seek"_s, u"seek refused"_s);
    auto stale = startTask(transport().seekTo(10s));
    auto latest = startTask(transport().seekTo(20s));
    settle();
    engine->release(u"command seek"_s);
    settle();
    ASSERT_TRUE(stale->done && latest->done);
    EXPECT_FALSE(stale->error);
    EXPECT_FALSE(latest->error);
    EXPECT_EQ(state().position, 20s);
}

TEST_F(TransportTest, SettlingWaitsForTheBufferingAfterASeek) {
    play(transportItem(u"film"_s));
    runTask(transport().seekTo(30s));
    engine->reportBuffering(true);
    // The 150 ms check finds the engine buffering and starts the longer wait. The 15 s count from
    // this check, not from the seek: 14999 ms more is still busy, and 1 ms later the state ends.
    advance(150ms);
    // Still buffering at the check: the end of buffering (or 15 s) ends the state.
    EXPECT_TRUE(transport().seekBusy());
    EXPECT_TRUE(state().seekSawBuffering);
    advance(14999ms);
    EXPECT_TRUE(transport().seekBusy());
    advance(1ms);
    EXPECT_FALSE(transport().seekBusy());
    EXPECT_FALSE(state().seekSawBuffering);

    // The engine was never told that buffering ended, so this second seek also outlasts its 150 ms
    // check.
    runTask(transport().seekTo(40s));
    advance(150ms);
    EXPECT_TRUE(transport().seekBusy());
    transport().clearSeekBusy();
    EXPECT_FALSE(transport().seekBusy());
    // The cleared state's timer does not come back.
    advance(20s);
    EXPECT_FALSE(transport().seekBusy());
}

TEST_F(TransportTest, VolumeMuteAndNudge) {
    struct Step {
        const char* what;
        std::function<QCoro::Task<>(PlaybackTransport&)> act;
        double volume;
        // What mutedVolume must hold after the step; nullopt means no level is remembered.
        std::optional<double> muted;
    };
    // The order matters, as each step starts from the state the one before it left. Setting 40 and
    // muting remembers 40, and -5 clamps to 0 without losing it. An explicit 0 remembers nothing,
    // so the last unmute falls back to 100.
    const std::vector<Step> steps = {
        {"above the range", [](PlaybackTransport& t) { return t.setVolume(150); }, 100, std::nullopt},
        {"to 40", [](PlaybackTransport& t) { return t.setVolume(40); }, 40, std::nullopt},
        {"mute remembers 40", [](PlaybackTransport& t) { return t.toggleMute(); }, 0, 40},
        {"below the range keeps the memory", [](PlaybackTransport& t) { return t.setVolume(-5); }, 0, 40},
        {"unmute restores 40", [](PlaybackTransport& t) { return t.toggleMute(); }, 40, std::nullopt},
        {"to 0", [](PlaybackTransport& t) { return t.setVolume(0); }, 0, std::nullopt},
        {"unmute from 0 with nothing remembered", [](PlaybackTransport& t) { return t.toggleMute(); }, 100,
         std::nullopt},
    };
    for (const Step& s : steps) {
        runTask(s.act(transport()));
        EXPECT_EQ(state().volume, s.volume) << s.what;
        EXPECT_EQ(state().mutedVolume, s.muted) << s.what;
    }
    // The steps above end at 100, so -15 gives 85. Then 85 + 30 = 115 is cut to 100, and the
    // returned value is the clamped one.
    EXPECT_EQ(runTask(transport().nudgeVolume(-15)), 85);
    EXPECT_EQ(runTask(transport().nudgeVolume(+30)), 100);
    EXPECT_EQ(engine->written(u"volume"_s), u"100"_s);
}

TEST_F(TransportTest, VolumeBoostFollowsTheSeries) {
    struct Clamp {
        double in, out;
    };
    // The boost moves in steps of 10 between 100 and 300: 144 rounds down to 140, 145 rounds up to
    // 150, 95 is lifted to 100 and 400 is cut to 300.
    for (const Clamp c : {Clamp{95, 100}, Clamp{144, 140}, Clamp{145, 150}, Clamp{400, 300}, Clamp{200, 200}})
        EXPECT_EQ(PlaybackTransport::clampVolumeBoost(c.in), c.out) << c.in;

    // The key joins source and trimmed series id, so " show " and "show" share one boost. Without
    // a source its place stays empty, and a blank series id falls back to the item's own id.
    EXPECT_EQ(PlaybackTransport::volumeBoostScopeKey(transportEpisode(u"e1"_s, u" show "_s, 1)),
              u"series:s1:show"_s);
    EXPECT_EQ(PlaybackTransport::volumeBoostScopeKey(transportEpisode(u"e1"_s, u"show"_s, 1, std::nullopt)),
              u"series::show"_s);
    EXPECT_EQ(PlaybackTransport::volumeBoostScopeKey(transportEpisode(u"e1"_s, u"  "_s, 1)), u"item:e1"_s);
    EXPECT_EQ(PlaybackTransport::volumeBoostScopeKey(transportItem(u"film"_s)), u"item:film"_s);

    const MediaItem e1 = transportEpisode(u"e1"_s, u"show"_s, 1);
    transport().adoptVolumeBoostScope(e1);
    runTask(transport().setVolume(80));
    runTask(transport().setVolumeBoost(150));
    // The engine gets volume times boost: 80 × 150 / 100 = 120. The state keeps the two numbers
    // apart.
    EXPECT_EQ(engine->written(u"volume"_s), u"120"_s);
    // The next episode of the same series and source keeps the boost; a film does not.
    transport().adoptVolumeBoostScope(transportEpisode(u"e2"_s, u"show"_s, 2));
    EXPECT_EQ(state().volumeBoost, 150);
    transport().adoptVolumeBoostScope(transportItem(u"film"_s));
    // adoptVolumeBoostScope() gives the test nothing to wait on, so the event loop has to run
    // before the engine's volume is read. With the boost back at 100 that is plain 80.
    settle();
    EXPECT_EQ(state().volumeBoost, 100);
    EXPECT_EQ(engine->written(u"volume"_s), u"80"_s);

    // A failing engine write is only noted.
    engine->failNext(u"set volume"_s, u"no audio"_s);
    runTask(transport().setVolume(50));
    // The state keeps the wanted 50 although the engine refused the write, and runTask() sees no
    // exception.
    EXPECT_EQ(state().volume, 50);
}

TEST_F(TransportTest, SleepTimerCountsDownAndPausesWhenItFires) {
    play(transportItem(u"film"_s));
    // The timer sends a pause only when something is playing, so the engine has to report that
    // first; the next test covers the other case.
    engine->reportPlaying(true);
    auto changes = countChanges(*playback);
    transport().setSleepTimer(10min);
    settle();
    EXPECT_EQ(transport().sleepRemaining(), std::optional(std::chrono::milliseconds(10min)));
    EXPECT_EQ(state().sleepDuration, std::optional(std::chrono::milliseconds(10min)));
    // Setting the timer notifies listeners as well, so the refreshes are counted from here.
    const int afterSet = *changes;

    // The countdown is refreshed every 15 s.
    advance(15s);
    EXPECT_EQ(*changes, afterSet + 1);
    advance(15s);
    EXPECT_EQ(*changes, afterSet + 2);
    EXPECT_EQ(transport().sleepRemaining(), std::optional(std::chrono::milliseconds(10min - 30s)));

    engine->takeCalls();
    // 30 s have already passed, so this lands exactly on the 10 minute deadline.
    advance(10min - 30s);
    EXPECT_TRUE(state().sleepFired);
    EXPECT_FALSE(state().sleepDeadline);
    EXPECT_FALSE(transport().sleepRemaining());
    EXPECT_TRUE(engine->calls().contains(u"set pause=yes"_s)) << engine->calls().join(u" | "_s).toStdString();
    EXPECT_FALSE(engine->playing());
    // Nothing more comes from the timers once fired.
    const int afterFire = *changes;
    advance(1min);
    EXPECT_EQ(*changes, afterFire);

    transport().acknowledgeSleepFired();
    EXPECT_FALSE(state().sleepFired);
}

TEST_F(TransportTest, SleepTimerClearsAndFiresWithoutPausingWhenPaused) {
    transport().setSleepTimer(1min);
    transport().clearSleepTimer();
    EXPECT_FALSE(transport().sleepRemaining());
    // Twice the cleared timer's length, so a timer left running would have fired by now.
    advance(2min);
    EXPECT_FALSE(state().sleepFired);

    // A zero duration sets no timer instead of firing at once.
    transport().setSleepTimer(0ms);
    EXPECT_FALSE(transport().sleepRemaining());

    transport().setSleepTimer(1min);
    advance(1min);
    EXPECT_TRUE(state().sleepFired);
    // The list has not been emptied in this test, so this covers both timers: nothing was playing
    // and no pause was sent.
    EXPECT_FALSE(engine->calls().contains(u"set pause=yes"_s));
    // A new timer clears the fired mark.
    transport().setSleepTimer(5min);
    EXPECT_FALSE(state().sleepFired);
}

TEST_F(TransportTest, StoredModeNamesReadBackWithDefaults) {
    struct Case {
        // nullopt stands for a key that is absent from the preferences, which differs from a
        // stored empty string.
        std::optional<QString> aspect, deinterlace;
        VideoAspectMode wantAspect;
        VideoDeinterlaceMode wantDeinterlace;
    };
    // Names are matched by exact case: "Zoom" is unknown and reads as fit, just like an empty or
    // absent value. Unknown deinterlace names read as auto_.
    const Case cases[] = {
        {u"zoom"_s, u"off"_s, VideoAspectMode::zoom, VideoDeinterlaceMode::off},
        {u"ratio4x3"_s, u"always"_s, VideoAspectMode::ratio4x3, VideoDeinterlaceMode::always},
        {u"Zoom"_s, u"sometimes"_s, VideoAspectMode::fit, VideoDeinterlaceMode::auto_},
        {u""_s, u""_s, VideoAspectMode::fit, VideoDeinterlaceMode::auto_},
        {std::nullopt, std::nullopt, VideoAspectMode::fit, VideoDeinterlaceMode::auto_},
    };
    for (const Case& c : cases) {
        // The preferences outlive each round, so an absent value has to be removed explicitly or
        // the previous case's name would be read again.
        if (c.aspect)
            runTask(prefs->setString(PlaybackTransport::kAspectKey, *c.aspect));
        else
            runTask(prefs->remove(PlaybackTransport::kAspectKey));
        if (c.deinterlace)
            runTask(prefs->setString(PlaybackTransport::kDeinterlaceKey, *c.deinterlace));
        else
            runTask(prefs->remove(PlaybackTransport::kDeinterlaceKey));
        runTask(transport().hydratePlayerDisplayPrefs());
        EXPECT_EQ(state().videoAspectMode, c.wantAspect) << c.aspect.value_or(u"(none)"_s).toStdString();
        EXPECT_EQ(state().deinterlaceMode, c.wantDeinterlace)
            << c.deinterlace.value_or(u"(none)"_s).toStdString();
    }

    // Setting a mode stores its name and, for deinterlacing, tells the engine.
    runTask(transport().setVideoAspectMode(VideoAspectMode::ratio16x9));
    EXPECT_EQ(prefs->getString(PlaybackTransport::kAspectKey), u"ratio16x9"_s);
    runTask(transport().setDeinterlaceMode(VideoDeinterlaceMode::always));
    settle();
    EXPECT_EQ(prefs->getString(PlaybackTransport::kDeinterlaceKey), u"always"_s);
    EXPECT_EQ(engine->written(u"deinterlace"_s), u"yes"_s);
    runTask(transport().setDeinterlaceMode(VideoDeinterlaceMode::auto_));
    settle();
    EXPECT_EQ(prefs->getString(PlaybackTransport::kDeinterlaceKey), u"auto"_s);
    // The engine follows each picture's interlaced flag itself, also when it changes mid-file.
    EXPECT_EQ(engine->written(u"deinterlace"_s), u"auto"_s);
    runTask(transport().setDeinterlaceMode(VideoDeinterlaceMode::off));
    settle();
    EXPECT_EQ(engine->written(u"deinterlace"_s), u"no"_s);

    runTask(transport().setShowStreamStats(true));
    settle();
    EXPECT_EQ(prefs->getBool(PlaybackTransport::kStreamStatsKey), std::optional(true));
    runTask(transport().hydratePlayerDisplayPrefs());
    EXPECT_TRUE(state().showStreamStats);
}

// Notes each fullscreen request in order and finishes at once, so a request that should not have
// been made shows up as an extra entry.
class RecordingWindow final : public DesktopWindowPort {
public:
    QCoro::Task<> setCinemaFullscreen(bool on) override {
        calls.push_back(on);
        co_return;
    }
    std::vector<bool> calls;
};

TEST_F(TransportTest, CinemaModeDrivesTheDesktopWindow) {
    RecordingWindow window;
    transport().setDesktopWindow(&window);
    runTask(transport().toggleCinemaMode());
    runTask(transport().setCinemaMode(true));
    runTask(transport().toggleCinemaMode());
    // Three calls but two entries: the middle one asks for a mode that is already on and does not
    // reach the window.
    EXPECT_EQ(window.calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(state().cinemaMode);

    // The television layout keeps its window.
    TvPlatform::setTvShellOverride(true);
    runTask(transport().setCinemaMode(true));
    // The override is static and would carry over into later tests, so it is taken back right
    // after the call that needs it.
    TvPlatform::setTvShellOverride(std::nullopt);
    EXPECT_TRUE(state().cinemaMode);
    EXPECT_EQ(window.calls.size(), 2u);
}

TEST_F(TransportTest, BrowsePanelStoresOnlyTheValueStillCurrent) {
    transport().setBrowsePanelCollapsed(true);
    transport().toggleBrowsePanel();
    transport().toggleBrowsePanel();
    // The three changes run without a wait between them and go true, false, true; the store must
    // end with the last one, whatever order the saves finish in.
    settle();
    EXPECT_TRUE(state().browsePanelCollapsed);
    EXPECT_TRUE(runTask(library->store().loadBrowsePanelCollapsed()));
    transport().toggleBrowsePanel();
    settle();
    EXPECT_FALSE(runTask(library->store().loadBrowsePanelCollapsed()));

    // A new session reads it back, unless the panel was set before the load answered.
    runTask(library->store().saveBrowsePanelCollapsed(true));
    // A second session over the same library stands in for a restart. Its constructor starts the
    // load, and the answer arrives during settle().
    PlaybackProvider fresh(library.get());
    settle();
    EXPECT_TRUE(fresh.state().browsePanelCollapsed);
    fresh.dispose();
    PlaybackProvider touched(library.get());
    // Set before the event loop has run, so the stored true arrives after the user's false and
    // must not replace it.
    touched.transport().setBrowsePanelCollapsed(false);
    settle();
    EXPECT_FALSE(touched.state().browsePanelCollapsed);
    touched.dispose();
}

TEST_F(TransportTest, PlayPauseOverridesTheEngineState) {
    play(transportItem(u"film"_s));
    state().position = 12s;
    // Nothing is playing yet, so the first toggle unpauses and the second one pauses.
    runTask(transport().togglePlayPause());
    EXPECT_TRUE(engine->calls().contains(u"set pause=no"_s));
    EXPECT_TRUE(playback->playing());
    runTask(transport().togglePlayPause());
    EXPECT_TRUE(engine->calls().contains(u"set pause=yes"_s));
    EXPECT_FALSE(playback->playing());

    runTask(transport().setPlaybackRate(1.5));
    EXPECT_EQ(transport().playbackRate(), 1.5);
}

} // namespace
} // namespace zelv::test
