// The remote-control player sets: the growing seek steps, when the up-next card shows, its
// countdown, a dismissed card staying away and the controls' disposal ending the countdown, the
// Back order, and the choice of the set by host and shell. The clock is a fake timer source.

#include "foundation/host/tv_platform.h"
#include "foundation/host/zelv_host.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_state.h"
#include "storage/stores/skip_segment_settings.h"
#include "ui/screens/player/player_control_set.h"
#include "ui/screens/player/tv_remote_player_controls_state.h"
#include "ui/screens/player/tv_seek_step.h"
#include "ui/screens/player/tv_vod_up_next.h"
#include "ui/widgets/player/player_skip_segments.h"
#include "ui/widgets/tv/tv_back_gate.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

MediaItem episode(const QString& id, int number) {
    MediaItem::Data d{.id = id,
                      .title = u"Episode "_s + QString::number(number),
                      .playUrl = u"http://127.0.0.1:9/e.mkv"_s,
                      .kind = MediaKind::vod};
    d.seasonNumber = 1;
    d.episodeNumber = number;
    return MediaItem(d);
}

MediaSegment segment(MediaSegmentType type, Duration start, std::optional<Duration> end) {
    return MediaSegment({.type = type, .start = start, .end = end, .source = u"catalog"_s});
}

struct FakeUiTime {
    FakeUiTime() { UiClock::instance().useTimerSource(&timers); }
    ~FakeUiTime() { UiClock::instance().useTimerSource(nullptr); }
    FakeClock clock;
    FakeTimerSource timers{clock};
};

} // namespace

TEST(TvSeekStep, BurstsGrowAndAPauseStartsAgain) {
    struct Case {
        TvSeekStepOptions options;
        QList<int> expected;
    } const cases[] = {
        {{.maxStep = 120, .doubleEachBurst = true}, {10, 20, 40, 80, 120, 120}},
        {{}, {10, 20, 30, 40, 50, 60, 60}},
    };
    for (const Case& c : cases) {
        int step = 10;
        std::optional<int64_t> last;
        int64_t now = 1000;
        QList<int> steps;
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            step = nextTvSeekStepSeconds(step, last, now, c.options);
            steps.append(step);
            last = now;
            now += 399;
        }
        EXPECT_EQ(steps, c.expected);
        // 400 ms after the last press is a new burst.
        EXPECT_EQ(nextTvSeekStepSeconds(step, last, *last + 400, c.options), 10);
    }
}

TEST(TvVodUpNext, TheLastTwentyFiveSecondsOrTheCredits) {
    const TvVodUpNextFacts base{.isEpisode = true, .hasNextEpisode = true, .duration = 600s};
    struct Case {
        const char* name;
        TvVodUpNextFacts facts;
        bool expected;
    } const cases[] = {
        {"25 s left", {.isEpisode = true, .hasNextEpisode = true, .position = 575s, .duration = 600s}, true},
        {"26 s left", {.isEpisode = true, .hasNextEpisode = true, .position = 574s, .duration = 600s}, false},
        {"at the end",
         {.isEpisode = true, .hasNextEpisode = true, .position = 600s, .duration = 600s},
         false},
        {"credits",
         {.isEpisode = true, .hasNextEpisode = true, .inCredits = true, .position = 10s, .duration = 600s},
         true},
        {"dismissed",
         {.dismissed = true, .isEpisode = true, .hasNextEpisode = true, .position = 590s, .duration = 600s},
         false},
        {"a film", {.hasNextEpisode = true, .position = 590s, .duration = 600s}, false},
        {"no next episode", {.isEpisode = true, .position = 590s, .duration = 600s}, false},
        {"no duration", {.isEpisode = true, .hasNextEpisode = true, .position = 10s}, false},
    };
    EXPECT_FALSE(tvVodShouldShowUpNext(base));
    for (const Case& c : cases)
        EXPECT_EQ(tvVodShouldShowUpNext(c.facts), c.expected) << c.name;
}

TEST(TvRemotePlayerControls, TheCardCountsDownStaysAwayOnceDismissedAndEndsWithTheControls) {
    FakeUiTime time;
    PlaybackProvider playback;
    playback.state().item = episode(u"e1"_s, 1);
    playback.state().nextEpisode = episode(u"e2"_s, 2);
    playback.state().duration = 600s;
    playback.state().position = 500s;

    auto controls = std::make_unique<TvRemotePlayerControlsState>();
    controls->setPlayback(&playback);
    controls->start();
    EXPECT_FALSE(controls->upNextVisible());

    playback.state().position = 575s;
    controls->syncUpNext();
    ASSERT_TRUE(controls->upNextVisible());
    EXPECT_EQ(controls->upNextSeconds(), 15);
    EXPECT_EQ(controls->upNextMeta(), u"S01E02"_s);
    EXPECT_TRUE(controls->chromeVisible());
    time.timers.advance(3000ms);
    EXPECT_EQ(controls->upNextSeconds(), 12);

    // Back dismisses the card; it stays away through the credits and the last seconds.
    EXPECT_TRUE(controls->consumeBack());
    EXPECT_FALSE(controls->upNextVisible());
    EXPECT_FALSE(controls->countdownRunning());
    playback.state().position = 590s;
    controls->syncUpNext();
    EXPECT_FALSE(controls->upNextVisible());

    // A new item brings the card back, counting from 15; disposing the controls ends it.
    controls.reset();
    controls = std::make_unique<TvRemotePlayerControlsState>();
    controls->setPlayback(&playback);
    controls->syncUpNext();
    ASSERT_TRUE(controls->upNextVisible());
    ASSERT_TRUE(controls->countdownRunning());
    const int before = time.timers.pendingTimers();
    controls.reset();
    EXPECT_LT(time.timers.pendingTimers(), before);
    time.timers.advance(20000ms);
    EXPECT_EQ(playback.state().item->id(), u"e1"_s);
}

TEST(TvRemotePlayerControls, SeeksGrowAndBackClosesThenHidesThenLeaves) {
    FakeUiTime time;
    PlaybackProvider playback;
    playback.state().item = episode(u"e1"_s, 1);
    playback.state().duration = 3600s;
    playback.state().position = 1000s;
    TvRemotePlayerControlsState controls;
    controls.setPlayback(&playback);
    controls.start();
    QList<int> steps;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(controls.key(Qt::Key_Right, false));
        steps.append(controls.lastSeekStep());
        time.clock.advanceMillis(300);
        time.timers.advance(0ms);
    }
    EXPECT_EQ(steps, (QList<int>{10, 20, 40, 80, 120}));
    // A held key does not repeat the seek.
    EXPECT_FALSE(controls.key(Qt::Key_Right, true));

    int leaves = 0;
    QObject::connect(&controls, &SimpleTvPlayerControlsState::leaveRequested, [&] { ++leaves; });
    controls.openPanel(u"settings"_s);
    controls.setSettingsOnSubPage(true);
    EXPECT_TRUE(controls.consumeBack());
    EXPECT_EQ(controls.panel(), u"settings"_s);
    EXPECT_TRUE(controls.consumeBack());
    EXPECT_EQ(controls.panel(), u"none"_s);
    EXPECT_TRUE(controls.consumeBack());
    EXPECT_FALSE(controls.chromeVisible());
    EXPECT_FALSE(controls.consumeBack());
    // Without a dispatcher Back that nothing consumes leaves at once.
    EXPECT_TRUE(controls.key(Qt::Key_Escape, false));
    EXPECT_EQ(leaves, 1);
}

// Back at the controls' keys through the screen's dispatcher: a press right after one that
// closed a panel is swallowed (the same press's other path), unless a panel opened since.
TEST(TvRemotePlayerControls, BackClosesAPanelOpenedRightAfterAnotherClosed) {
    struct Case {
        const char* name;
        bool reopen;
        int gapMs;
        QString panelAfter;
    } const cases[] = {
        {"a panel opened 200 ms after the close", true, 200, u"none"_s},
        {"a panel opened 500 ms after the close", true, 500, u"none"_s},
        {"a second press 200 ms after the close", false, 200, u"none"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUiTime time;
        PlaybackProvider playback;
        playback.state().item = episode(u"e1"_s, 1);
        TvBackDispatcher dispatcher;
        TvRemotePlayerControlsState controls;
        controls.setPlayback(&playback);
        controls.setBackDispatcher(&dispatcher);
        int leaves = 0;
        QObject::connect(&controls, &SimpleTvPlayerControlsState::leaveRequested, [&] { ++leaves; });

        controls.openPanel(u"settings"_s);
        EXPECT_TRUE(controls.key(Qt::Key_Escape, false));
        EXPECT_EQ(controls.panel(), u"none"_s);
        time.clock.advanceMillis(c.gapMs);
        if (c.reopen) {
            EXPECT_TRUE(controls.key(Qt::Key_R, false));
            EXPECT_EQ(controls.panel(), u"related"_s);
        }
        EXPECT_TRUE(controls.key(Qt::Key_Back, false));
        EXPECT_EQ(controls.panel(), c.panelAfter);
        if (!c.reopen) EXPECT_TRUE(controls.chromeVisible()) << "the second press was swallowed";
        time.timers.advance(1000ms);
        EXPECT_EQ(leaves, 0);
    }
}

TEST(TvRemotePlayerControls, TheSimpleSetHidesAfterFourSecondsUnlessInQuickAccess) {
    FakeUiTime time;
    PlaybackProvider playback;
    SimpleTvPlayerControlsState controls;
    controls.setPlayback(&playback);
    controls.start();
    time.timers.advance(3999ms);
    EXPECT_TRUE(controls.chromeVisible());
    time.timers.advance(1ms);
    EXPECT_FALSE(controls.chromeVisible());
    EXPECT_TRUE(controls.key(Qt::Key_Return, false));
    EXPECT_TRUE(controls.quickAccess());
    time.timers.advance(10000ms);
    EXPECT_TRUE(controls.chromeVisible());
    // In quick access Select is the focused button's; arrows move the focus.
    EXPECT_FALSE(controls.key(Qt::Key_Return, false));
    EXPECT_FALSE(controls.key(Qt::Key_Left, false));
    EXPECT_TRUE(controls.consumeBack());
    EXPECT_FALSE(controls.quickAccess());
    EXPECT_FALSE(controls.consumeBack());
}

// The segment at the playhead, its label and where its skip lands; an automatic skip once per
// run of segments, credits only where the controls let them skip by themselves.
TEST(PlayerSkipSegments, TheSegmentAtThePlayheadAndOneAutomaticSkipPerRun) {
    const SkipSegmentSettings all({.autoSkipIntro = true, .autoSkipRecap = true, .autoSkipCredits = true});
    struct Case {
        const char* name;
        MediaSegment segment;
        SkipSegmentSettings settings;
        bool creditsByThemselves;
        QString label;
        std::optional<milliseconds> autoSkipTo;
        milliseconds target;
    } const cases[] = {
        {"intro, asked to skip", segment(MediaSegmentType::intro, 20s, 80s), all, false, u"Skip Intro"_s, 80s,
         80s},
        {"intro, not asked", segment(MediaSegmentType::intro, 20s, 80s), {}, true, u"Skip Intro"_s, {}, 80s},
        {"recap without an end",
         segment(MediaSegmentType::recap, 20s, {}),
         all,
         true,
         u"Skip Recap"_s,
         {},
         21s},
        {"credits on the television",
         segment(MediaSegmentType::credits, 20s, 80s),
         all,
         false,
         u"Skip Credits"_s,
         {},
         80s},
        {"credits elsewhere", segment(MediaSegmentType::credits, 20s, 80s), all, true, u"Skip Credits"_s, 80s,
         80s},
        {"preview", segment(MediaSegmentType::preview, 20s, 80s), all, true, u"Skip Preview"_s, {}, 80s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerSkipSegments skip;
        // Before the bundle arrives nothing is active.
        EXPECT_FALSE(skip.at(30s, c.settings, c.creditsByThemselves).typeChanged);
        skip.setBundle(MediaSegmentBundle(u"catalog:e1"_s, std::nullopt, {c.segment}));
        PlayerSkipSegments::Step step = skip.at(10s, c.settings, c.creditsByThemselves);
        EXPECT_FALSE(step.typeChanged);
        EXPECT_TRUE(skip.label().isEmpty());
        EXPECT_FALSE(skip.skipTarget());
        step = skip.at(30s, c.settings, c.creditsByThemselves);
        EXPECT_TRUE(step.typeChanged);
        EXPECT_EQ(step.autoSkipTo, c.autoSkipTo);
        EXPECT_EQ(skip.label(), c.label);
        EXPECT_EQ(skip.skipTarget(), c.target);
        EXPECT_EQ(skip.inCredits(), c.segment.type() == MediaSegmentType::credits);
        // Still inside: no second automatic skip; out and back in: a new run.
        step = skip.at(40s, c.settings, c.creditsByThemselves);
        EXPECT_FALSE(step.typeChanged);
        EXPECT_FALSE(step.autoSkipTo);
        if (c.segment.end()) {
            EXPECT_TRUE(skip.at(90s, c.settings, c.creditsByThemselves).typeChanged);
            EXPECT_EQ(skip.at(30s, c.settings, c.creditsByThemselves).autoSkipTo, c.autoSkipTo);
        }
        EXPECT_TRUE(skip.clear());
        EXPECT_FALSE(skip.loaded());
    }
}

// On the remote set S skips the segment at the playhead and is left alone outside one; the skip
// label shows while the playhead is in it; credits bring the up-next card before the last 25 s.
TEST(TvRemotePlayerControls, SSkipsTheSegmentAndTheCreditsBringTheUpNextCard) {
    FakeUiTime time;
    PlaybackProvider playback;
    playback.state().item = episode(u"e1"_s, 1);
    playback.state().nextEpisode = episode(u"e2"_s, 2);
    playback.state().duration = 1200s;
    playback.state().position = 10s;
    TvRemotePlayerControlsState controls;
    controls.setPlayback(&playback);
    controls.start();
    controls.setSegments(MediaSegmentBundle(
        u"catalog:e1"_s, std::nullopt,
        {segment(MediaSegmentType::intro, 20s, 80s), segment(MediaSegmentType::credits, 1100s, {})}));
    EXPECT_TRUE(controls.skipLabel().isEmpty());
    EXPECT_FALSE(controls.key(Qt::Key_S, false)) << "S outside a segment";

    playback.state().position = 30s;
    playback.notifyListeners();
    EXPECT_EQ(controls.skipLabel(), u"Skip Intro"_s);
    EXPECT_FALSE(controls.upNextVisible());
    EXPECT_TRUE(controls.key(Qt::Key_S, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.state().position == 80s; }, 5000));
    EXPECT_TRUE(controls.skipLabel().isEmpty());

    // The credits, 100 s before the end: the card counts down; the intro never skipped by itself.
    playback.state().position = 1100s;
    playback.notifyListeners();
    EXPECT_EQ(controls.skipLabel(), u"Skip Credits"_s);
    EXPECT_TRUE(controls.upNextVisible());
    EXPECT_TRUE(controls.countdownRunning());
}

// P opens the library search panel, which a phone on the remote page types into; the entry is
// offered on the television layout.
TEST(TvRemotePlayerControls, PSearchesTheLibraryOnlyWithThePhoneRemote) {
    FakeUiTime time;
    PlaybackProvider playback;
    playback.state().item = episode(u"e1"_s, 1);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv);
    TvRemotePlayerControlsState controls;
    controls.setPlayback(&playback);
    EXPECT_TRUE(controls.phoneRemoteEntryAvailable());
    EXPECT_TRUE(controls.key(Qt::Key_P, false));
    EXPECT_EQ(controls.panel(), u"search"_s);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
}

// The simple set: a held Right keeps seeking in growing steps and stops at the end of the title,
// Up and Down only bring the bar back (no episode changes), and Left seeks back no further than
// the start.
TEST(TvRemotePlayerControls, TheSimpleSetRepeatsHeldSeeksWithinTheTitle) {
    FakeUiTime time;
    PlaybackProvider playback;
    playback.state().item = episode(u"e1"_s, 1);
    playback.state().nextEpisode = episode(u"e2"_s, 2);
    playback.state().duration = 100s;
    playback.state().position = 40s;
    SimpleTvPlayerControlsState controls;
    controls.setPlayback(&playback);
    controls.start();
    QList<int> steps;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(controls.key(Qt::Key_Right, i > 0));
        steps.append(controls.lastSeekStep());
        time.clock.advanceMillis(100);
    }
    EXPECT_EQ(steps, (QList<int>{10, 20, 30, 40}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.state().position == 100s; }, 5000))
        << "the seeks went past the end";

    time.timers.advance(4000ms);
    ASSERT_FALSE(controls.chromeVisible());
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        EXPECT_TRUE(controls.key(key, false));
        EXPECT_TRUE(controls.chromeVisible());
        EXPECT_EQ(playback.state().item->id(), u"e1"_s);
        time.timers.advance(4000ms);
    }

    time.clock.advanceMillis(1000);
    playback.state().position = 5s;
    EXPECT_TRUE(controls.key(Qt::Key_Left, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.state().position == 0s; }, 5000));
}

TEST(PlayerControlSet, ChosenByHostAndShell) {
    struct Case {
        std::optional<ZelvHostKind> host;
        bool tvShell;
        PlayerControlSet expected;
    } const cases[] = {
        {std::nullopt, false, PlayerControlSet::gesture},
        {std::nullopt, true, PlayerControlSet::tvRemote},
        {ZelvHostKind::tizen, false, PlayerControlSet::simpleTv},
        {ZelvHostKind::webos, true, PlayerControlSet::simpleTv},
    };
    for (const Case& c : cases) {
        ZelvHost::overrideForTesting(c.host);
        TvPlatform::setTvShellOverride(c.tvShell);
        EXPECT_EQ(playerControlSet(), c.expected);
    }
    ZelvHost::overrideForTesting(std::nullopt);
    TvPlatform::setTvShellOverride(std::nullopt);
}
