// The ad overlay's rules: which corner an icon takes, its clamped box, when it is due, the badge
// and the skip countdown; and an overlay without a playing ad stays empty.

#include "ui/widgets/player/ad_overlay_model.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Case and outer spaces are ignored. A number picks the first side below 50, so "49.9" is left and
// "50" is right. Text that cannot be read falls to the second side horizontally but to the first
// one vertically.
TEST(AdOverlayRulesTest, PositionTextsPickTheirSide) {
    struct Case {
        QString text;
        bool horizontal;
        bool first;
    };
    const QList<Case> cases = {
        {u"left"_s, true, true}, {u" Right "_s, true, false}, {u"20"_s, true, true},
        {u"50"_s, true, false},  {u"49.9"_s, true, true},     {u"centre"_s, true, false},
        {u""_s, true, false},    {u"TOP"_s, false, true},     {u"bottom"_s, false, false},
        {u"80"_s, false, false}, {u"left"_s, false, true},    {u"whatever"_s, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.horizontal ? " horizontal" : " vertical"));
        EXPECT_EQ(ad_overlay::firstSide(c.text, c.horizontal), c.first);
    }
    // "left" only means the first side horizontally; vertically it is unreadable, so top.
}

// A missing size gets a default box. Each side is clamped by itself, without keeping the
// proportions: a 728 by 90 companion becomes 400 by 90, and a 200 by 4 icon becomes 80 by 16.
TEST(AdOverlayRulesTest, IconsAndCompanionsAreClampedToTheirBoxes) {
    VastIcon icon;
    EXPECT_EQ(ad_overlay::iconBox(icon), QSize(40, 40));
    icon.width = 200;
    icon.height = 4;
    EXPECT_EQ(ad_overlay::iconBox(icon), QSize(80, 16));

    VastCompanion companion;
    EXPECT_EQ(ad_overlay::companionBox(companion), QSize(300, 60));
    companion.width = 728;
    companion.height = 90;
    EXPECT_EQ(ad_overlay::companionBox(companion), QSize(400, 90));
    companion.width = 10;
    companion.height = 500;
    EXPECT_EQ(ad_overlay::companionBox(companion), QSize(80, 120));
}

TEST(AdOverlayRulesTest, AnIconIsDueFromItsOffsetToItsEndBothIncluded) {
    VastIcon icon;
    // With neither offset nor duration set, an icon is due from the start.
    EXPECT_TRUE(ad_overlay::iconDue(icon, 0ms));
    icon.offset = 5s;
    icon.duration = 10s;
    // The end is offset plus duration, 5 s + 10 s = 15 s; one millisecond later the icon is gone.
    for (auto [at, due] : std::initializer_list<std::pair<milliseconds, bool>>{
             {4999ms, false}, {5s, true}, {15s, true}, {15001ms, false}}) {
        SCOPED_TRACE(at.count());
        EXPECT_EQ(ad_overlay::iconDue(icon, at), due);
    }
    // Without a duration there is no end, so the icon is still due after an hour.
    icon.duration.reset();
    EXPECT_TRUE(ad_overlay::iconDue(icon, 1h));
}

TEST(AdOverlayRulesTest, TheBadgeDropsTheFractionAndTheCountdownRoundsUp) {
    EXPECT_EQ(ad_overlay::badgeText(12900ms), u"Ad · 12s"_s);
    EXPECT_EQ(ad_overlay::badgeText(0ms), u"Ad · 0s"_s);
    EXPECT_EQ(ad_overlay::badgeText(std::nullopt), u"Ad"_s);

    // The arguments are whether skipping is possible, the skip offset and the position. At 100 ms,
    // 4900 ms remain and show as 5; at 4999 ms the last millisecond still shows as 1, so the
    // countdown does not reach 0 before the label changes.
    EXPECT_EQ(ad_overlay::skipLabel(false, 5s, 0ms), u"Skip in 5s"_s);
    EXPECT_EQ(ad_overlay::skipLabel(false, 5s, 100ms), u"Skip in 5s"_s);
    EXPECT_EQ(ad_overlay::skipLabel(false, 5s, 4001ms), u"Skip in 1s"_s);
    EXPECT_EQ(ad_overlay::skipLabel(false, 5s, 4999ms), u"Skip in 1s"_s);
    EXPECT_EQ(ad_overlay::skipLabel(true, 5s, 5s), u"Skip ad"_s);
}

TEST(AdOverlayModelTest, WithoutAPlayingAdTheOverlayIsEmpty) {
    AdOverlayModel model;
    EXPECT_FALSE(model.active());
    EXPECT_FALSE(model.hasSkipControl());
    EXPECT_TRUE(model.icons().isEmpty());
    EXPECT_FALSE(model.hasCompanion());
    model.skip(); // nothing to skip, no playback: no effect
    // The icon list is empty, so index 3 lies past its end; the call has to return without
    // touching an icon.
    model.openIcon(3);
}

} // namespace
} // namespace zelv::test
