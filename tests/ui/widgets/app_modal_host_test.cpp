#include "ui/widgets/app_modal_host.h"
#include "ui/widgets/ui_environment.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using Frame = AppModalHost::Frame;

TEST(AppModalHost, FrameByHost) {
    EXPECT_EQ(AppModalHost::frameFor(true, false), Frame::Dialog); // desktop and phones
    EXPECT_EQ(AppModalHost::frameFor(false, true), Frame::Sheet);  // television
    EXPECT_EQ(AppModalHost::frameFor(true, true), Frame::Sheet);
    EXPECT_FALSE(AppModalHost::handleShowsBar(true, false));
    EXPECT_TRUE(AppModalHost::handleShowsBar(false, true));
}

TEST(AppModalHost, Limits) {
    const double inf = AppModalHost::kUnbounded;
    // On a 1000-high screen content grows to 900 and no higher.
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(inf, 1000), 900);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(1200, 1000), 900);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(500, 1000), 500);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxHeight(-5, 1000), 0);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxWidth(Frame::Dialog, 1200), 560);
    EXPECT_DOUBLE_EQ(AppModalHost::contentMaxWidth(Frame::Sheet, 1200), 1200);

    struct Case {
        double content, screen, width;
    } const dialogs[] = {{100, 1280, 280}, {400, 1280, 400}, {900, 1280, 560}, {900, 400, 352}};
    for (const Case& c : dialogs)
        EXPECT_DOUBLE_EQ(AppModalHost::dialogWidth(c.content, c.screen), c.width)
            << c.content << " " << c.screen;
    EXPECT_DOUBLE_EQ(AppModalHost::sheetWidthFor(1920), 640);
    EXPECT_DOUBLE_EQ(AppModalHost::sheetWidthFor(500), 500);
}

TEST(AppModalHost, FollowsTheEnvironment) {
    auto& env = UiEnvironment::instance();
    env.reset();
    AppModalHost host;
    EXPECT_EQ(host.frame(), Frame::Dialog);
    env.setLayout(UiEnvironment::Layout::Tv);
    env.setScreenHeight(1000);
    env.setScreenWidth(1920);
    EXPECT_EQ(host.frame(), Frame::Sheet);
    EXPECT_DOUBLE_EQ(host.heightLimit(), 900);
    EXPECT_DOUBLE_EQ(host.sheetWidth(), 640);
    env.reset();
}

} // namespace
} // namespace zelv
