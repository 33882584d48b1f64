// The settings panel's form and width, its value texts, and its page stack.

#include "library/playback/playback_provider.h"
#include "ui/widgets/player/player_settings_panel_state.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

TEST(PlayerSettingsPanelTest, FormAndWidthFollowTheWindow) {
    EXPECT_FALSE(playerSettingsUsesSidePanel(559));
    EXPECT_TRUE(playerSettingsUsesSidePanel(560));
    EXPECT_DOUBLE_EQ(playerOverlayPanelWidth(560), 300);
    EXPECT_DOUBLE_EQ(playerOverlayPanelWidth(600), 300);
    EXPECT_DOUBLE_EQ(playerOverlayPanelWidth(800), 304);
    EXPECT_DOUBLE_EQ(playerOverlayPanelWidth(1000), 360);
    // Never over 86 % of a narrow window.
    EXPECT_DOUBLE_EQ(playerOverlayPanelWidth(300), 258);
}

TEST(PlayerSettingsPanelTest, ValueTexts) {
    EXPECT_EQ(volumeBoostLabel(100), u"Off"_s);
    EXPECT_EQ(volumeBoostLabel(150), u"150%"_s);
    EXPECT_EQ(sleepMinutesLeft(std::chrono::seconds(10)), 1);
    EXPECT_EQ(sleepMinutesLeft(std::chrono::seconds(61)), 2);
    EXPECT_EQ(sleepMinutesLeft(std::chrono::hours(20)), 999);
}

TEST(PlayerSettingsPanelTest, EscapeOnASubPageGoesBackThenCloses) {
    PlaybackProvider playback;
    PlayerSettingsPanelState panel;
    panel.setPlayback(&playback);
    panel.show();
    ASSERT_TRUE(panel.isOpen());
    QStringList keys;
    for (const auto& row : panel.rows())
        keys << row.key;
    // Nothing plays: no audio or subtitle rows (one track or none is no choice), no download,
    // and outside desktop mode no shortcut row; the lock row always.
    EXPECT_EQ(keys,
              (QStringList{u"boost"_s, u"aspect"_s, u"deinterlace"_s, u"stats"_s, u"sleep"_s, u"lock"_s}));
    panel.activate(int(keys.indexOf(u"sleep"_s)));
    EXPECT_EQ(panel.page(), PlayerSettingsPage::sleep);
    EXPECT_EQ(panel.title(), u"Sleep timer"_s);
    panel.back();
    EXPECT_TRUE(panel.isOpen());
    EXPECT_TRUE(panel.onRoot());
    panel.back();
    EXPECT_FALSE(panel.isOpen());
    // Each opening starts on the root page.
    panel.show();
    panel.go(PlayerSettingsPage::aspect);
    panel.close();
    panel.show();
    EXPECT_TRUE(panel.onRoot());
}

TEST(PlayerSettingsPanelTest, ActionRowsCloseThePanelThenAct) {
    PlaybackProvider playback;
    PlayerSettingsPanelState panel;
    panel.setPlayback(&playback);
    panel.setDesktop(true);
    int locks = 0;
    int shortcuts = 0;
    QObject::connect(&panel, &PlayerSettingsPanelState::lockRequested, [&] {
        // The panel is already closed when the controls lock.
        EXPECT_FALSE(panel.isOpen());
        ++locks;
    });
    QObject::connect(&panel, &PlayerSettingsPanelState::shortcutsRequested, [&] { ++shortcuts; });
    const auto rowOf = [&](const QString& key) {
        for (int i = 0; i < panel.rows().size(); ++i)
            if (panel.rows().at(i).key == key) return i;
        return -1;
    };
    panel.show();
    ASSERT_GE(rowOf(u"shortcuts"_s), 0);
    EXPECT_EQ(panel.rows().at(rowOf(u"shortcuts"_s)).value, u"? / F1"_s);
    EXPECT_EQ(panel.rows().at(rowOf(u"lock"_s)).title, u"Lock controls"_s);
    panel.activate(rowOf(u"lock"_s));
    EXPECT_EQ(locks, 1);
    panel.show();
    panel.activate(rowOf(u"shortcuts"_s));
    EXPECT_EQ(shortcuts, 1);
    EXPECT_FALSE(panel.isOpen());
    // The boost page is a hint and a slider; nothing to choose, so it stays open.
    panel.show();
    panel.activate(rowOf(u"boost"_s));
    ASSERT_EQ(panel.page(), PlayerSettingsPage::boost);
    ASSERT_EQ(panel.rows().size(), 2);
    EXPECT_EQ(panel.rows().at(0).title, u"Only for this title. Resets when playback ends."_s);
    EXPECT_EQ(panel.rows().at(1).kind, PlayerSettingsRows::Slider);
    EXPECT_EQ(panel.boostLabel(), u"Off"_s);
    EXPECT_TRUE(panel.isOpen());
}

} // namespace
} // namespace zelv::test
