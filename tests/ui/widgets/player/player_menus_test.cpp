// The right-click menu's entries and the speed picker's rows.

#include "ui/widgets/player/player_menus.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Checks which rows the right-click menu, the speed picker and the shortcut list offer, in what
// order and with which labels. This helper reduces menu entries to their values, so one comparison
// covers both presence and order, and labels are then read by position.
QStringList values(const QList<PlayerMenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out.append(e.value);
    return out;
}

TEST(PlayerMenusTest, ContextMenuEntries) {
    // Cinema mode and no picture-in-picture: the smallest menu.
    const auto smallest = playerContextMenuEntries(true, true, false, false, 1.0);
    EXPECT_EQ(values(smallest), (QStringList{u"play"_s, u"cinema"_s, u"speed"_s, u"settings"_s, u"captions"_s,
                                             u"shortcuts"_s}));
    EXPECT_EQ(smallest.at(0).label, u"Pause"_s);
    EXPECT_EQ(smallest.at(1).label, u"Exit fullscreen"_s);
    EXPECT_EQ(smallest.at(2).label, u"Playback speed (1x)"_s);

    // The flags are, in order, playing, cinema mode, browse panel hidden and picture-in-picture
    // offered. The browse row appears only outside cinema mode, so both optional rows show up here
    // and speed moves from position 2 to 4.
    const auto largest = playerContextMenuEntries(false, false, true, true, 1.5);
    EXPECT_EQ(values(largest), (QStringList{u"play"_s, u"cinema"_s, u"browse"_s, u"pip"_s, u"speed"_s,
                                            u"settings"_s, u"captions"_s, u"shortcuts"_s}));
    EXPECT_EQ(largest.at(0).label, u"Play"_s);
    EXPECT_EQ(largest.at(2).label, u"Show browse panel"_s);
    EXPECT_EQ(largest.at(4).label, u"Playback speed (1.5x)"_s);
    EXPECT_EQ(playerContextMenuEntries(true, false, false, false, 1.0).at(2).label, u"Hide browse panel"_s);
}

TEST(PlayerMenusTest, SpeedRowsAndShortcuts) {
    // The cycle and the current speed are independent: 1.25 is playing although the cycle holds
    // just 1 and 1.5, so its row is current but not in the cycle.
    const auto rows = playerSpeedRows({1.0, 1.5}, 1.25);
    // This has to stop the test on a wrong count, because the checks below read rows by position.
    ASSERT_EQ(rows.size(), 8);
    QStringList labels;
    for (const auto& r : rows)
        labels.append(r.label);
    EXPECT_EQ(labels, (QStringList{u"0.5x"_s, u"0.75x"_s, u"1x"_s, u"1.25x"_s, u"1.5x"_s, u"1.75x"_s, u"2x"_s,
                                   u"3x"_s}));
    EXPECT_TRUE(rows.at(2).inCycle);
    EXPECT_TRUE(rows.at(4).inCycle);
    EXPECT_FALSE(rows.at(3).inCycle);
    EXPECT_TRUE(rows.at(3).current);
    EXPECT_FALSE(rows.at(2).current);
    // An empty cycle reads as all eight.
    for (const auto& r : playerSpeedRows({}, 1.0))
        EXPECT_TRUE(r.inCycle);

    const auto shortcuts = playerShortcutRows();
    ASSERT_EQ(shortcuts.size(), 12);
    EXPECT_EQ(shortcuts.at(0).description, u"Play · Pause"_s);
    EXPECT_EQ(shortcuts.at(5).description, u"Fullscreen · Exit fullscreen"_s);
    EXPECT_EQ(shortcuts.last().keys, u"? / F1"_s);
}

} // namespace
} // namespace zelv::test
