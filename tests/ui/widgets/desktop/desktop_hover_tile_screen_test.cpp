/*
 * Tests how a press on a tile becomes a tap or a context action, and where the menu opened from it
 * is placed. The gesture tests feed presses, moves and releases by hand on a fake clock, so the
 * time limits are exact and nothing sleeps. The placement is checked as a plain calculation. The
 * last test sends real mouse events to a tile in the program's window.
 */
#include "support/screens/interface_session.h"
#include "ui/widgets/desktop/anchored_menu_surface.h"
#include "ui/widgets/desktop/hold_gesture.h"
#include "ui/widgets/ui_clock.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScreenSession = test::InterfaceSession;

namespace {

// The hold runs on UiClock; the tests move it by hand.
class HoldGestureTest : public ::testing::Test {
protected:
    // Has to run before a gesture is pressed, so that its hold timer is created on the fake
    // source.
    void SetUp() override { UiClock::instance().useTimerSource(&m_timers); }
    // The clock is a shared instance and only points to the timers, which go away with the
    // fixture, so the pointer is cleared first.
    void TearDown() override { UiClock::instance().useTimerSource(nullptr); }

    // Declared before the timers, which are built on it: members are constructed in this order.
    FakeClock m_clock;
    FakeTimerSource m_timers{m_clock};
};

constexpr int kPrimary = HoldGesture::kPrimaryMask;
constexpr int kSecondary = HoldGesture::kSecondaryMask;

} // namespace

// One gesture goes through all the cases, and the spies are never cleared, so the expected counts
// are running totals.
TEST_F(HoldGestureTest, TapsHoldsAndDrags) {
    HoldGesture gesture;
    gesture.setHasContextAction(true);
    QSignalSpy taps(&gesture, &HoldGesture::tapped);
    QSignalSpy context(&gesture, &HoldGesture::contextAction);

    // A short press taps.
    gesture.press(1, kPrimary, {10, 10}, {110, 210});
    // One millisecond short of the 500 ms hold.
    m_timers.advance(499ms);
    gesture.release(1);
    EXPECT_EQ(taps.size(), 1);
    EXPECT_EQ(context.size(), 0);
    // Goes well past the hold time to show that the release also stopped the timer.
    m_timers.advance(1000ms);
    EXPECT_EQ(context.size(), 0);

    // A move past 18 px never taps and cancels the hold; 18 px exactly is still a tap.
    gesture.press(1, kPrimary, {10, 10}, {110, 210});
    // From x 10 to 28 is exactly 18 px. The next press moves to 29, which is 19 px and ends the
    // tap.
    gesture.move(1, {28, 10});
    gesture.release(1);
    EXPECT_EQ(taps.size(), 2);
    gesture.press(1, kPrimary, {10, 10}, {110, 210});
    gesture.move(1, {29, 10});
    m_timers.advance(600ms);
    gesture.release(1);
    EXPECT_EQ(taps.size(), 2);
    EXPECT_EQ(context.size(), 0);

    // Held 500 ms: the context action at the press point; the release does not tap.
    gesture.press(1, kPrimary, {10, 10}, {110, 210});
    // A move of 5 and 2 px stays within the limit, so the hold goes on. The action still reports
    // the point given at the press.
    gesture.move(1, {15, 12});
    m_timers.advance(500ms);
    ASSERT_EQ(context.size(), 1);
    // A press carries two points. Moves are measured from the first one, and the second, (110,
    // 210), is handed to the action.
    EXPECT_EQ(context.first().first().toPointF(), QPointF(110, 210));
    gesture.release(1);
    EXPECT_EQ(taps.size(), 2);

    // Another pointer's events are ignored; a cancel forgets the pointer.
    gesture.press(1, kPrimary, {10, 10}, {110, 210});
    gesture.release(2);
    // After the cancel, the release of pointer 1 finds no press to finish, and the hold timer is
    // gone as well.
    gesture.cancel(1);
    gesture.release(1);
    m_timers.advance(600ms);
    EXPECT_EQ(taps.size(), 2);
    EXPECT_EQ(context.size(), 1);

    // A right click runs it on button down and never taps; other button masks do nothing.
    gesture.press(1, kSecondary, {5, 5}, {300, 400});
    // The count is already 2 with no time advanced and no release: the secondary button does not
    // wait.
    ASSERT_EQ(context.size(), 2);
    EXPECT_EQ(context.last().first().toPointF(), QPointF(300, 400));
    gesture.release(1);
    // Both buttons at once match neither mask, so this press starts nothing.
    gesture.press(1, kPrimary | kSecondary, {5, 5}, {300, 400});
    gesture.release(1);
    EXPECT_EQ(taps.size(), 2);
    EXPECT_EQ(context.size(), 2);
}

TEST_F(HoldGestureTest, WithoutAContextActionALongPressTaps) {
    HoldGesture gesture;
    QSignalSpy taps(&gesture, &HoldGesture::tapped);
    QSignalSpy context(&gesture, &HoldGesture::contextAction);
    gesture.press(1, kPrimary, {10, 10}, {10, 10});
    // With no action to run, no hold timer is started, which is why a press of two seconds still
    // ends as a tap.
    EXPECT_EQ(m_timers.pendingTimers(), 0);
    m_timers.advance(2000ms);
    gesture.release(1);
    EXPECT_EQ(taps.size(), 1);
    gesture.press(1, kSecondary, {10, 10}, {10, 10});
    EXPECT_EQ(context.size(), 0);
}

// The timer must not outlive its gesture. The gesture is destroyed in the middle of the hold, and
// the clock then passes the moment at which it would have fired.
TEST_F(HoldGestureTest, AGestureGoneDuringTheHoldDoesNothing) {
    auto gesture = std::make_unique<HoldGesture>();
    gesture->setHasContextAction(true);
    int fired = 0;
    QObject::connect(gesture.get(), &HoldGesture::contextAction, [&] { ++fired; });
    gesture->press(1, kPrimary, {0, 0}, {0, 0});
    gesture.reset();
    m_timers.advance(600ms);
    EXPECT_EQ(fired, 0);
}

// The menu is 320 wide, starts at the pointer and is centred on it vertically, with 12 px kept
// free at each edge. An anchor at x 1180 of 1280 has no room on the right, so the menu ends at the
// pointer instead: 1180 - 320 = 860. At the bottom edge, y is held at 800 - 12 - 200 = 588.
TEST(AnchoredMenuSurfaceRules, BesideThePointerWithinTheEdges) {
    struct Case {
        QString name;
        QPointF anchor;
        QSizeF screen;
        double content;
        QRectF frame;
    };
    // When neither side has room, the left margin wins: 200 - 320 is negative, so x becomes 12.
    // Narrow screens shrink the menu, 250 - 24 = 226.
    const QList<Case> cases = {
        {u"room on the right"_s, {100, 400}, {1280, 800}, 200, {100, 300, 320, 200}},
        {u"100 px from the right edge"_s, {1180, 400}, {1280, 800}, 200, {860, 300, 320, 200}},
        {u"top edge"_s, {500, 0}, {1280, 800}, 200, {500, 12, 320, 200}},
        {u"bottom edge"_s, {500, 800}, {1280, 800}, 200, {500, 588, 320, 200}},
        {u"taller than the band"_s, {500, 400}, {1280, 800}, 2000, {500, 12, 320, 776}},
        {u"clamped to the left margin"_s, {200, 400}, {400, 800}, 100, {12, 350, 320, 100}},
        {u"narrow: min(320, W - 24)"_s, {50, 0}, {250, 600}, 100, {12, 12, 226, 100}},
        {u"narrow, wider bound"_s, {0, 0}, {300, 600}, 100, {12, 12, 276, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnchoredMenuSurface::frameFor(c.anchor, c.screen.width(), c.screen.height(), c.content),
                  c.frame)
            << c.name.toStdString();
}

// The tile covers x 900 to 1180 and y 300 to 500, so each point used below lies on it. The scene
// starts with the point (-1, -1), which no click can produce.
TEST(DesktopHoverTileScreen, RightClickRunsTheContextActionAtThePointer) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* scene = session.showScene(uR"(
import QtQuick
import Zelv.Ui
Item {
    width: 1280; height: 800
    property int taps: 0
    property point at: Qt.point(-1, -1)
    DesktopHoverTile {
        objectName: "hoverTile"
        x: 900; y: 300; width: 280; height: 200
        lift: true
        hasContextAction: true
        onTap: parent.taps++
        onContextAt: (p) => parent.at = p
        Rectangle { anchors.fill: parent; color: "#334" }
    }
}
)"_s);
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    QQuickItem* tile = session.find(u"hoverTile"_s);
    ASSERT_NE(tile, nullptr);
    // Hovering comes first and is waited for, so the screenshot shows the hovered tile.
    session.move({1000, 400});
    ASSERT_TRUE(ScreenSession::waitFor([&] { return tile->property("hovered").toBool(); }));
    session.screenshot(u"desktop-hover-tile"_s);
    session.click({1150, 420}, Qt::RightButton);
    EXPECT_EQ(scene->property("at").toPointF(), QPointF(1150, 420));
    EXPECT_EQ(scene->property("taps").toInt(), 0);
    // A left click on the same tile then counts one tap, so the right click before it left no
    // press behind.
    session.click({1000, 400});
    EXPECT_EQ(scene->property("taps").toInt(), 1);
}
