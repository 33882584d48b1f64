/*
 * Checks how the shell's fixed branch numbers map to the positions of the tabs on show, which
 * differ once branch 3, music, is hidden. Tables drive the static conversions in both directions
 * and the rail's width rule. The model test between them carries one object's state from step to
 * step, so its statements depend on their order.
 */
#include "ui/screens/shell/shell_destinations.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(ShellTabs, VisibleAndBranchIndexes) {
    struct Case {
        bool showMusic;
        int branch;
        int visible;
    };
    // Without music, the branches above 3 move down one place, so branch 5 is at 4; a branch
    // outside the range, 9 or -1, falls back to 0.
    const Case visible[] = {
        {true, 3, 3},  {true, 5, 5},  {false, 0, 0}, {false, 2, 2},
        {false, 3, 3}, // the hidden music branch highlights the library tab
        {false, 4, 3}, {false, 5, 4}, {false, 9, 0}, {false, -1, 0},
    };
    for (const Case& c : visible)
        EXPECT_EQ(ShellTabs::visibleIndex(c.branch, c.showMusic), c.visible)
            << c.showMusic << " " << c.branch;

    struct Pos {
        bool showMusic;
        int position;
        int branch;
    };
    // The way back skips the hidden branch: position 3 gives 4 without music. A position past the
    // last tab (6 of six, 5 of five) or below zero gives 0.
    const Pos positions[] = {
        {true, 3, 3}, {true, 5, 5}, {true, 6, 0}, {false, 3, 4}, {false, 4, 5}, {false, 5, 0}, {false, -1, 0},
    };
    for (const Pos& p : positions)
        EXPECT_EQ(ShellTabs::branchIndexForVisible(p.showMusic, p.position), p.branch)
            << p.showMusic << " " << p.position;
}

TEST(ShellDestinations, TabsLabelsAndSelection) {
    ShellDestinations tabs;
    // Fatal mode aborts the run if the row signals disagree with the model as the music tab comes
    // in and goes.
    QAbstractItemModelTester tester(&tabs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto column = [&](int role) {
        QStringList out;
        for (int i = 0; i < tabs.rowCount(); ++i)
            out << tabs.data(tabs.index(i), role).toString();
        return out;
    };
    // Five tabs without music; the live tab reads "TV" on the bars and "Live" on the television rail.
    EXPECT_EQ(column(ShellDestinations::LabelRole),
              (QStringList{u"Home"_s, u"Live"_s, u"Catalog"_s, u"Library"_s, u"Settings"_s}));
    EXPECT_EQ(column(ShellDestinations::BarLabelRole),
              (QStringList{u"Home"_s, u"TV"_s, u"Catalog"_s, u"Library"_s, u"Settings"_s}));
    EXPECT_EQ(tabs.branchForPosition(3), 4); // the library branch, not music
    EXPECT_EQ(tabs.branchForPosition(4), 5);

    // The hidden music branch highlights the library tab.
    tabs.setCurrentBranch(3);
    EXPECT_EQ(tabs.selectedIndex(), 3);
    QSignalSpy selected(&tabs, &ShellDestinations::selectedIndexChanged);
    tabs.setShowMusicTab(true);
    EXPECT_EQ(tabs.count(), 6);
    EXPECT_EQ(tabs.selectedIndex(), 3);
    EXPECT_EQ(column(ShellDestinations::LabelRole)[3], u"Music"_s);
    // Index 3 stays selected while its tab changes from Library to Music, so no change is
    // signalled.
    EXPECT_EQ(selected.count(), 0);
    tabs.setCurrentBranch(5);
    EXPECT_EQ(tabs.selectedIndex(), 5);
    EXPECT_EQ(selected.count(), 1);

    // Choosing the tab already showing re-selects it (back to its root page); another does not.
    EXPECT_TRUE(tabs.reselects(5));
    EXPECT_FALSE(tabs.reselects(0));
    // Branch 5 is still current, but its position drops from 5 to 4.
    tabs.setShowMusicTab(false);
    EXPECT_TRUE(tabs.reselects(4));
}

TEST(ShellDestinations, RailWidth) {
    struct Case {
        double window;
        bool wide;
        double rail;
    };
    // 1180 itself already counts as wide.
    const Case cases[] = {{1179, false, 76}, {1180, true, 208}, {960, false, 76}, {1920, true, 208}};
    for (const Case& c : cases) {
        EXPECT_EQ(ShellDestinations::wideRail(c.window), c.wide) << c.window;
        EXPECT_EQ(ShellDestinations::railWidth(ShellDestinations::wideRail(c.window)), c.rail) << c.window;
    }
}
