// The controls' timed input rules on a fake clock: Space as tap or hold, the toggle guard, the
// chrome's hide, and keys the map never sees.

#include "library/playback/playback_provider.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/widgets/ui_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using std::chrono::milliseconds;

class GestureControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiClock::instance().useTimerSource(&timers);
        controls = std::make_unique<GesturePlayerControlsState>();
    }
    void TearDown() override {
        controls.reset();
        UiClock::instance().useTimerSource(nullptr);
    }
    void space(bool release) { controls->handleKey(Qt::Key_Space, Qt::NoModifier, release, false); }

    FakeClock clock;
    FakeTimerSource timers{clock};
    std::unique_ptr<GesturePlayerControlsState> controls;
};

TEST_F(GestureControlsTest, AShortSpaceTogglesOnReleaseALongOneBoosts) {
    QSignalSpy toggles(controls.get(), &GesturePlayerControlsState::playToggled);
    space(false);
    timers.advance(milliseconds(200));
    EXPECT_EQ(toggles.count(), 0);
    space(true);
    EXPECT_EQ(toggles.count(), 1);
    EXPECT_FALSE(controls->boosting());

    timers.advance(milliseconds(1000));
    space(false);
    // Repeats of a held Space start nothing more.
    EXPECT_TRUE(controls->handleKey(Qt::Key_Space, Qt::NoModifier, false, true));
    timers.advance(milliseconds(300));
    EXPECT_TRUE(controls->boosting());
    space(true);
    EXPECT_FALSE(controls->boosting());
    EXPECT_EQ(toggles.count(), 1);
}

TEST_F(GestureControlsTest, ABoostEndsWhenTheKeysFocusGoes) {
    space(false);
    timers.advance(milliseconds(300));
    ASSERT_TRUE(controls->boosting());
    controls->keyFocusLost();
    EXPECT_FALSE(controls->boosting());
}

TEST_F(GestureControlsTest, TogglesWithinTheGuardAreDropped) {
    QSignalSpy toggles(controls.get(), &GesturePlayerControlsState::playToggled);
    controls->togglePlay();
    timers.advance(milliseconds(279));
    controls->togglePlay();
    EXPECT_EQ(toggles.count(), 1);
    timers.advance(milliseconds(1));
    controls->togglePlay();
    EXPECT_EQ(toggles.count(), 2);
    // A forced toggle ignores the guard.
    controls->togglePlay(true);
    EXPECT_EQ(toggles.count(), 3);
}

TEST_F(GestureControlsTest, LockModeAndModifiers) {
    QSignalSpy toggles(controls.get(), &GesturePlayerControlsState::playToggled);
    QSignalSpy settings(controls.get(), &GesturePlayerControlsState::settingsRequested);
    QSignalSpy cinema(controls.get(), &GesturePlayerControlsState::cinemaToggleRequested);
    // Control, Meta and Alt combinations stay the application's.
    EXPECT_FALSE(controls->handleKey(Qt::Key_F, Qt::MetaModifier, false, false));
    EXPECT_FALSE(controls->handleKey(Qt::Key_S, Qt::ControlModifier, false, false));
    EXPECT_EQ(cinema.count() + settings.count(), 0);
    controls->setLocked(true);
    EXPECT_FALSE(controls->chromeVisible());
    controls->handleKey(Qt::Key_K, Qt::NoModifier, false, false);
    controls->handleKey(Qt::Key_S, Qt::NoModifier, false, false);
    space(false);
    timers.advance(milliseconds(500));
    space(true);
    EXPECT_EQ(toggles.count(), 0);
    EXPECT_EQ(settings.count(), 0);
    EXPECT_FALSE(controls->boosting());
    EXPECT_TRUE(controls->handleKey(Qt::Key_F, Qt::NoModifier, false, false));
    EXPECT_EQ(cinema.count(), 1);
}

TEST_F(GestureControlsTest, AnOpenPanelTakesTheKeys) {
    QSignalSpy settings(controls.get(), &GesturePlayerControlsState::settingsRequested);
    controls->setOverlayOpen(true);
    EXPECT_FALSE(controls->handleKey(Qt::Key_S, Qt::NoModifier, false, false));
    controls->setOverlayOpen(false);
    EXPECT_TRUE(controls->handleKey(Qt::Key_S, Qt::NoModifier, false, false));
    EXPECT_EQ(settings.count(), 1);
}

TEST_F(GestureControlsTest, ALiveChannelWithoutDvrShowsLiveAndNoSpeedChip) {
    using namespace Qt::StringLiterals;
    PlaybackProvider playback;
    controls->setPlayback(&playback);
    struct Case {
        const char* name;
        MediaKind kind;
        QString url;
        milliseconds window;
        QString label;
        bool scrubbable;
        bool speedChip;
    };
    const Case cases[] = {
        {"a live channel without DVR", MediaKind::live, u"http://127.0.0.1:1/live/1.ts"_s, milliseconds(0),
         u"LIVE"_s, false, false},
        // Its own window rewinds: the bar drags, the label says how far behind live the playhead
        // at the window's start stands (and the clock there).
        {"a live HLS channel with a ten-minute window", MediaKind::live, u"http://127.0.0.1:1/live/1.m3u8"_s,
         milliseconds(600000), u"-10:00 ("_s, true, true},
        {"a film", MediaKind::vod, u"http://127.0.0.1:1/film.mkv"_s, milliseconds(0), u"0:00"_s, true, true},
    };
    for (const Case& c : cases) {
        playback.state().item = MediaItem({.id = u"x"_s, .title = u"X"_s, .playUrl = c.url, .kind = c.kind});
        playback.state().duration = c.window;
        playback.notifyListeners();
        EXPECT_TRUE(controls->positionLabel().startsWith(c.label))
            << c.name << ": " << controls->positionLabel().toStdString();
        EXPECT_EQ(controls->scrubbable(), c.scrubbable) << c.name;
        EXPECT_EQ(controls->speedChipShown(), c.speedChip) << c.name;
        // Without DVR the live bar stands full at the edge.
        if (!c.speedChip) EXPECT_DOUBLE_EQ(controls->progress(), 1.0) << c.name;
        EXPECT_EQ(controls->durationLabel().isEmpty(), c.kind == MediaKind::live) << c.name;
        // Without a programme there is no banner.
        EXPECT_FALSE(controls->bannerShown()) << c.name;
    }
    controls->setPlayback(nullptr);
    playback.dispose();
}

// The touch form's centre transport (72 high) in the band between the top bar and the bottom
// area, 8 clear of each.
TEST(CentreTransportFitTest, ItStaysInTheMiddleShrinksOnAShortPictureAndGoesWhereItCannotFit) {
    struct Case {
        const char* name;
        double area, top, bottom;
        bool shown;
        double centreY, scale;
    };
    const Case cases[] = {
        {"a tall picture keeps it in its middle", 800, 60, 700, true, 400, 1},
        // The middle would touch the top bar: it moves down into the band, at full size.
        {"a band off the middle", 400, 180, 390, true, 224, 1},
        {"a band of exactly its height", 300, 50, 138, true, 94, 1},
        // 44 of room for 72: shrunk to fit, centred in the band.
        {"a short picture", 232, 58, 118, true, 88, 44.0 / 72},
        {"a band of exactly half its height", 232, 58, 110, true, 84, 0.5},
        {"a band under half its height", 232, 58, 109, false, 116, 1},
        {"the bars meet", 200, 120, 100, false, 100, 1},
    };
    for (const Case& c : cases) {
        const CentreTransportFit fit = fitCentreTransport(c.area, c.top, c.bottom, 72);
        EXPECT_EQ(fit.shown, c.shown) << c.name;
        EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.name;
        EXPECT_DOUBLE_EQ(fit.centreY, c.centreY) << c.name;
        if (!fit.shown) continue;
        const double half = 72 * fit.scale / 2;
        EXPECT_GE(fit.centreY - half, c.top + 8) << c.name;
        EXPECT_LE(fit.centreY + half, c.bottom - 8) << c.name;
    }
    // No cluster yet (not laid out): nothing to place.
    EXPECT_FALSE(fitCentreTransport(800, 60, 700, 0).shown);
}

} // namespace
} // namespace zelv::test
