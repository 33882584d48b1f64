/*
 * Runs the desktop window service against real QWindow objects and reads the outcome back from the
 * window's size, position, states and flags. Each service call is a coroutine that test::runTask
 * drives to its result, so the checks below it see the finished change. The tests share no state.
 * Two of them also use a service built without a window, where calls must do nothing and entering
 * the mini player must report false.
 */
#include "app/desktop/desktop_window_service.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QWindow>

#include <gtest/gtest.h>

using namespace zelv;

TEST(DesktopWindowService, CinemaModeEntersAndLeavesFullScreen) {
    QWindow window;
    window.resize(640, 360);
    window.show();
    DesktopWindowService service(&window);

    test::runTask(service.setCinemaFullscreen(true));
    EXPECT_TRUE(window.windowStates() & Qt::WindowFullScreen);
    test::runTask(service.setCinemaFullscreen(false));
    EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);

    // A window that was maximised returns maximised.
    window.showMaximized();
    test::runTask(service.setCinemaFullscreen(true));
    test::runTask(service.setCinemaFullscreen(false));
    // Window states are a set of flags, so maximised and full screen are checked apart: the first
    // must be back and the second gone.
    EXPECT_TRUE(window.windowStates() & Qt::WindowMaximized);
    EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);
}

TEST(DesktopWindowService, LeavesAWindowAloneWhenItShouldNot) {
    // Leaving full screen when the window is not full screen changes nothing.
    QWindow window;
    // Maximised is the state that a careless leave would reset to normal, which makes it the one
    // to start from.
    window.showMaximized();
    DesktopWindowService service(&window);
    test::runTask(service.setCinemaFullscreen(false));
    EXPECT_TRUE(window.windowStates() & Qt::WindowMaximized);

    // Without a window nothing happens.
    DesktopWindowService none;
    test::runTask(none.setCinemaFullscreen(true));
    EXPECT_EQ(none.window(), nullptr);
}

TEST(DesktopWindowService, TheMiniPlayerIsFourHundredWideAtTheVideosAspect) {
    struct Case {
        double w, h, height;
    };
    // The height is 400 × h / w, held between 135 and 320. 16:9 gives 225 and 4:3 gives 300; 32:9
    // would give 112.5 and is raised to 135; 9:16 would give about 711 and 1:1 gives 400, both
    // lowered to 320. An unknown aspect of 0:0 counts as 16:9.
    for (const Case& c : std::initializer_list<Case>{{16, 9, 225},
                                                     {4, 3, 300},
                                                     {21, 9, 400.0 * 9 / 21},
                                                     {32, 9, 135},
                                                     {9, 16, 320},
                                                     {0, 0, 225},
                                                     {1, 1, 320}}) {
        SCOPED_TRACE(std::to_string(c.w) + ":" + std::to_string(c.h));
        const QSizeF size = DesktopWindowService::miniPlayerSize(c.w, c.h);
        EXPECT_EQ(size.width(), 400);
        EXPECT_NEAR(size.height(), c.height, 0.01);
    }
}

TEST(DesktopWindowService, TheMiniPlayerReturnsTheWindowToItsEarlierForm) {
    QWindow window;
    window.resize(1000, 700);
    window.setPosition(40, 30);
    window.show();
    DesktopWindowService service(&window);

    ASSERT_TRUE(test::runTask(service.enterMiniPlayer(16, 9)));
    EXPECT_TRUE(service.miniPlayerActive());
    EXPECT_EQ(window.size(), QSize(400, 225));
    EXPECT_EQ(window.minimumSize(), QSize(240, 135));
    EXPECT_TRUE(window.flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.flags() & Qt::FramelessWindowHint);
    // The aspect holds when the user drags the width.
    window.resize(480, 225);
    // The height is corrected in answer to the resize, so events must run before it is read: 480 ×
    // 9 / 16 = 270.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.height(), 270);

    test::runTask(service.exitMiniPlayer());
    EXPECT_FALSE(service.miniPlayerActive());
    EXPECT_EQ(window.size(), QSize(1000, 700));
    EXPECT_EQ(window.position(), QPoint(40, 30));
    EXPECT_FALSE(window.flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.flags() & Qt::FramelessWindowHint);
    // The test never sets a minimum size itself; 960 × 600 is what the service puts on the window
    // when the mini player ends.
    EXPECT_EQ(window.minimumSize(), QSize(960, 600));
    window.resize(800, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.height(), 200) << "no snapping outside the mini player";

    // Full screen and maximised windows come back as they were; cinema mode leaves the mini
    // player first.
    window.showFullScreen();
    ASSERT_TRUE(test::runTask(service.enterMiniPlayer(4, 3)));
    EXPECT_EQ(window.size(), QSize(400, 300));
    EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);
    test::runTask(service.exitMiniPlayer());
    EXPECT_TRUE(window.windowStates() & Qt::WindowFullScreen);

    window.showMaximized();
    ASSERT_TRUE(test::runTask(service.enterMiniPlayer(16, 9)));
    // The mini player is still active here, so this one call has to end it and then enter full
    // screen.
    test::runTask(service.setCinemaFullscreen(true));
    EXPECT_FALSE(service.miniPlayerActive());
    EXPECT_TRUE(window.windowStates() & Qt::WindowFullScreen);

    DesktopWindowService none;
    EXPECT_FALSE(test::runTask(none.enterMiniPlayer(16, 9)));
}
