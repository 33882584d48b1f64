// The stateless pointer decisions, and the touch taps and clicks of the controls on a fake clock.

#include "library/playback/playback_provider.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/screens/player/player_pointer_gestures.h"
#include "ui/widgets/ui_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Each row feeds the decision one tap: the side of an open seek burst if there is one, the time
// and side of the last tap, and the side tapped now. With no burst, a middle tap acts at once,
// while a side tap seeks only if the last tap hit the same side at most 300 ms earlier. An open
// burst lifts that limit, so a tap on its side seeks even after 900 ms, and a tap on another side
// toggles the chrome at once.
TEST(PlayerPointerGesturesTest, SeekTapActions) {
    using A = PlayerSeekTapAction;
    // The rows count back from this fixed instant, which is large enough to keep every last-tap
    // time positive.
    const microseconds now(10'000'000);
    struct Case {
        std::optional<int> burst;
        std::optional<microseconds> lastAt;
        std::optional<int> lastSide;
        int side;
        A action;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 0, A::toggleChromeNow},
        {std::nullopt, std::nullopt, std::nullopt, 1, A::scheduleChrome},
        {std::nullopt, now - microseconds(300'000), 1, 1, A::seek},
        {std::nullopt, now - microseconds(300'001), 1, 1, A::scheduleChrome},
        {std::nullopt, now - microseconds(100'000), -1, 1, A::scheduleChrome},
        {1, now - microseconds(900'000), 1, 1, A::seek},
        {1, std::nullopt, std::nullopt, -1, A::toggleChromeNow},
        {1, std::nullopt, std::nullopt, 0, A::toggleChromeNow},
    };
    // A failure prints the side and the burst, with 9 for no burst because no real side has that
    // value.
    for (const Case& c : cases)
        EXPECT_EQ(playerSeekTapAction(c.burst, now, c.lastAt, c.lastSide, c.side), c.action)
            << c.side << " " << c.burst.value_or(9);
}

TEST(PlayerPointerGesturesTest, DoubleClicksStripsAndSides) {
    const microseconds now(5'000'000);
    EXPECT_FALSE(isDesktopPictureDoubleClick(std::nullopt, now));
    // The window includes its end: 320 ms still pairs, one microsecond more does not.
    EXPECT_TRUE(isDesktopPictureDoubleClick(now - microseconds(320'000), now));
    EXPECT_FALSE(isDesktopPictureDoubleClick(now - microseconds(320'001), now));

    EXPECT_FALSE(playerSideStripDecision(1, false, 0, 100).accept);
    EXPECT_FALSE(playerSideStripDecision(0, true, 0, 100).accept);
    EXPECT_FALSE(playerSideStripDecision(1, true, 0, 15).accept);
    // Equal travel along both axes is refused, so a diagonal drag adjusts nothing.
    EXPECT_FALSE(playerSideStripDecision(1, true, 20, -20).accept);
    // A vertical travel of 16 is enough where 15 above was not, and a small sideways drift of 3
    // does not spoil it.
    const auto volume = playerSideStripDecision(1, true, 3, -16);
    EXPECT_TRUE(volume.accept);
    EXPECT_EQ(volume.kind, PlayerSideStripKind::volume);
    EXPECT_EQ(playerSideStripDecision(-1, true, 0, 40).kind, PlayerSideStripKind::brightness);

    // A width of zero has no thirds and counts as the middle.
    EXPECT_EQ(playerSideFor(10, 0), 0);
    EXPECT_EQ(playerSideFor(99, 300), -1);
    // At width 300 both borders, 100 and 200, belong to the middle third.
    EXPECT_EQ(playerSideFor(100, 300), 0);
    EXPECT_EQ(playerSideFor(200, 300), 0);
    EXPECT_EQ(playerSideFor(201, 300), 1);
}

// Runs the controls on fake timers, so time passes only when a test calls advance.
class PointerControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake source goes in before the controls are built, so they never start on real
        // timers.
        UiClock::instance().useTimerSource(&timers);
        controls = std::make_unique<GesturePlayerControlsState>();
    }
    // The controls go first, while the fake source is still installed; the shared clock then lets
    // go of the fixture's timers before they are destroyed.
    void TearDown() override {
        controls.reset();
        UiClock::instance().useTimerSource(nullptr);
    }
    FakeClock clock;
    // Built from the clock, so it must stay declared after it.
    FakeTimerSource timers{clock};
    std::unique_ptr<GesturePlayerControlsState> controls;
};

TEST_F(PointerControlsTest, TouchTapsToggleTheChromeAtOnceOrAfterTheDoubleTapWindow) {
    ASSERT_TRUE(controls->chromeVisible());
    // The middle third: at once.
    controls->touchTap(150, 300);
    EXPECT_FALSE(controls->chromeVisible());
    // A side third: 300 ms later, unless a second tap comes.
    controls->touchTap(290, 300);
    timers.advance(milliseconds(299));
    EXPECT_FALSE(controls->chromeVisible());
    timers.advance(milliseconds(1));
    EXPECT_TRUE(controls->chromeVisible());
    // Locked: a tap only shows or hides the unlock button.
    controls->setLocked(true);
    EXPECT_TRUE(controls->lockButtonVisible());
    controls->touchTap(150, 300);
    EXPECT_FALSE(controls->lockButtonVisible());
    controls->touchTap(150, 300);
    EXPECT_TRUE(controls->lockButtonVisible());
    // The chrome was visible before locking, so this shows that locking hid it and that the taps
    // did not bring it back.
    EXPECT_FALSE(controls->chromeVisible());
}

TEST_F(PointerControlsTest, ADoubleClickTogglesCinemaAndUndoesTheFirstClick) {
    QSignalSpy toggles(controls.get(), &GesturePlayerControlsState::playToggled);
    QSignalSpy cinema(controls.get(), &GesturePlayerControlsState::cinemaToggleRequested);
    QSignalSpy flashGone(controls.get(), &GesturePlayerControlsState::flashCancelled);
    controls->desktopClick();
    EXPECT_EQ(toggles.count(), 1);
    timers.advance(milliseconds(320));
    controls->desktopClick();
    // The second click toggles playback back and also requests cinema, so the pair leaves playback
    // as it was.
    EXPECT_EQ(toggles.count(), 2);
    EXPECT_EQ(cinema.count(), 1);
    EXPECT_EQ(flashGone.count(), 1);
    // A third click within 320 ms of the second pairs again.
    timers.advance(milliseconds(200));
    controls->desktopClick();
    EXPECT_EQ(cinema.count(), 2);
    // After a pause, a single click again.
    timers.advance(milliseconds(321));
    controls->desktopClick();
    EXPECT_EQ(cinema.count(), 2);
    // The clicks fall at 0, 320, 520 and 841 ms. Each one toggles playback, which makes four, but
    // only the second and third come soon enough after the one before to request cinema.
    EXPECT_EQ(toggles.count(), 4);
}

TEST_F(PointerControlsTest, AHeldSideThirdBoostsTheMiddleNever) {
    controls->pointerDown(150, 300);
    // Longer than the 280 ms that start a boost on a side below, so the middle is not merely
    // slower.
    timers.advance(milliseconds(400));
    EXPECT_FALSE(controls->boosting());
    controls->pointerUp();
    controls->pointerDown(20, 300);
    timers.advance(milliseconds(280));
    EXPECT_TRUE(controls->boosting());
    controls->pointerUp();
    EXPECT_FALSE(controls->boosting());
    // The release of the hold toggles nothing.
    QSignalSpy toggles(controls.get(), &GesturePlayerControlsState::playToggled);
    const bool before = controls->chromeVisible();
    controls->touchTap(20, 300);
    EXPECT_EQ(controls->chromeVisible(), before);
    EXPECT_EQ(toggles.count(), 0);
}

} // namespace
} // namespace zelv::test
