#include "ui/support/fake_ui_services.h"
#include "ui/support/ui_test_env.h"
#include "ui/widgets/route_scope.h"
#include "ui/widgets/tv/tv_back_gate.h"
#include "ui/widgets/ui_clock.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zelv {
namespace {

TEST(TvBackGate, ClaimRefusesPressesWithin120Ms) {
    test::FakeUiClock clock;
    struct Case {
        int gapMs;
        bool second;
    } const cases[] = {{100, false}, {119, false}, {120, true}, {150, true}};
    for (const Case& c : cases) {
        TvBackGate gate;
        EXPECT_TRUE(gate.claim());
        clock.advance(c.gapMs);
        EXPECT_EQ(gate.claim(), c.second) << c.gapMs;
        clock.advance(1000);
    }
}

TEST(TvBackGate, AbsorbWindowSwallowsOnePressThenClears) {
    test::FakeUiClock clock;
    TvBackGate gate;
    EXPECT_FALSE(gate.takeAbsorbLeave()); // nothing armed
    gate.armAbsorbLeave();
    clock.advance(300);
    EXPECT_TRUE(gate.takeAbsorbLeave());
    EXPECT_FALSE(gate.takeAbsorbLeave()); // taking it cleared it
    gate.armAbsorbLeave();
    clock.advance(400);
    EXPECT_FALSE(gate.takeAbsorbLeave()); // expired: cleared, false
    EXPECT_FALSE(gate.takeAbsorbLeave());
}

TEST(TvBackGate, ResetForgetsClaimAndWindow) {
    test::FakeUiClock clock;
    TvBackGate gate;
    gate.claim();
    gate.armAbsorbLeave();
    gate.reset();
    EXPECT_TRUE(gate.claim());
    EXPECT_FALSE(gate.takeAbsorbLeave());
}

// The dispatcher: each row is one press on a path, after a gap, with the handler's answer.
TEST(TvBackDispatcher, RoutesBothPathsThroughOneGate) {
    enum Path { Key, Route };
    struct Press {
        int gapMs;
        Path path;
        bool consumes;
        bool expected;
        int handlerCalls;
    };
    test::FakeUiClock clock;
    TvBackDispatcher dispatcher;
    bool answer = false;
    int calls = 0;
    dispatcher.setHandler([&] {
        ++calls;
        return answer;
    });
    const Press presses[] = {
        {0, Key, true, true, 1},      // closes a panel
        {10, Route, true, true, 1},   // its pop request: refused claim
        {290, Key, true, true, 1},    // 300 ms later: absorbed
        {200, Key, true, true, 2},    // window taken: handled normally
        {500, Key, false, false, 3},  // nothing open: leave pending
        {20, Route, false, false, 3}, // pop finds it pending without the gate
        {1000, Route, false, false, 4},
    };
    int index = 0;
    for (const Press& p : presses) {
        clock.advance(p.gapMs);
        answer = p.consumes;
        const bool got = p.path == Key ? dispatcher.handleKey() : dispatcher.handle();
        EXPECT_EQ(got, p.expected) << "press " << index;
        EXPECT_EQ(calls, p.handlerCalls) << "press " << index;
        ++index;
    }
}

TEST(TvBackDispatcher, NoHandlerLeavesPendingAndDetachClearsIt) {
    test::FakeUiClock clock;
    TvBackDispatcher dispatcher;
    EXPECT_FALSE(dispatcher.handleKey());
    EXPECT_TRUE(dispatcher.leavePending());
    dispatcher.detach();
    EXPECT_FALSE(dispatcher.takeLeavePending());

    clock.advance(500);
    EXPECT_FALSE(dispatcher.handleKey());
    EXPECT_TRUE(dispatcher.takeLeavePending());
    EXPECT_FALSE(dispatcher.takeLeavePending());
}

TEST(TvBackDispatcher, WallClockStepsDoNotStallTheGate) {
    // The gate reads the monotonic clock: moving the wall clock back changes nothing.
    FakeClock clock;
    FakeTimerSource timers(clock);
    UiClock::instance().useTimerSource(&timers);
    TvBackGate gate;
    EXPECT_TRUE(gate.claim());
    clock.set(clock.now().addSeconds(-3600));
    clock.advanceMillis(150);
    EXPECT_TRUE(gate.claim());
    UiClock::instance().useTimerSource(nullptr);
}

TEST(TvRouteIsCurrent, OnlyTheTopmostPageCounts) {
    test::FakeRouter router;
    RouterPort* before = RouterPort::current();
    RouterPort::setCurrent(&router);

    QQuickItem root;
    QQuickItem homePage(&root);
    QQuickItem homeView(&homePage);
    QQuickItem playerPage(&root);
    QQuickItem playerControls(&playerPage);
    QQuickItem overlay(&root); // in no page
    RouteScope::mark(&homePage, router.currentRouteId());
    router.push(QStringLiteral("/player"));
    RouteScope::mark(&playerPage, router.currentRouteId());

    struct Case {
        const QQuickItem* view;
        bool current;
    } const pushed[] = {{&playerControls, true}, {&playerPage, true}, {&homeView, false}, {&overlay, true}};
    for (const Case& c : pushed)
        EXPECT_EQ(tvRouteIsCurrent(c.view), c.current) << c.view;

    // The player popped: its controls, still alive, no longer take Back.
    router.pop();
    EXPECT_TRUE(tvRouteIsCurrent(&homeView));
    EXPECT_FALSE(tvRouteIsCurrent(&playerControls));

    // A page inside a page: the nearest mark decides.
    QQuickItem inner(&homeView);
    QQuickItem innerView(&inner);
    router.push(QStringLiteral("/details"));
    RouteScope::mark(&inner, router.currentRouteId());
    EXPECT_TRUE(tvRouteIsCurrent(&innerView));
    EXPECT_FALSE(tvRouteIsCurrent(&homeView));

    // Without a router every view counts as current.
    RouterPort::setCurrent(nullptr);
    EXPECT_TRUE(tvRouteIsCurrent(&homeView));
    RouterPort::setCurrent(before);
}

} // namespace
} // namespace zelv
