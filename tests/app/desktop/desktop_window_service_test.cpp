#include "app/desktop/desktop_window_service.h"
#include "support/coro_test.h"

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
    EXPECT_TRUE(window.windowStates() & Qt::WindowMaximized);
    EXPECT_FALSE(window.windowStates() & Qt::WindowFullScreen);
}

TEST(DesktopWindowService, LeavesAWindowAloneWhenItShouldNot) {
    // Leaving full screen when the window is not full screen changes nothing.
    QWindow window;
    window.showMaximized();
    DesktopWindowService service(&window);
    test::runTask(service.setCinemaFullscreen(false));
    EXPECT_TRUE(window.windowStates() & Qt::WindowMaximized);

    // Without a window nothing happens.
    DesktopWindowService none;
    test::runTask(none.setCinemaFullscreen(true));
    EXPECT_EQ(none.window(), nullptr);
}
