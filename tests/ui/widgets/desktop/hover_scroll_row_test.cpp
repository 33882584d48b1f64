#include "ui/widgets/desktop/hover_marquee.h"
#include "ui/widgets/desktop/hover_scroll_row.h"
#include "ui/widgets/ui_clock.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono_literals;

TEST(HoverScrollRowRules, ChevronsPagesAndTheWheel) {
    // Chevrons: none unhovered or when the content fits; an end within 4 px hides its own.
    EXPECT_EQ(HoverScrollRow::chevronMaskFor(false, 100, 1000), 0);
    EXPECT_EQ(HoverScrollRow::chevronMaskFor(true, 0, 0), 0);
    EXPECT_EQ(HoverScrollRow::chevronMaskFor(true, 4, 1000), 2);
    EXPECT_EQ(HoverScrollRow::chevronMaskFor(true, 5, 1000), 3);
    EXPECT_EQ(HoverScrollRow::chevronMaskFor(true, 996, 1000), 1);
    // A page is 0.8 of the visible width, never past an end.
    EXPECT_DOUBLE_EQ(HoverScrollRow::pageTargetFor(0, 1000, 5000, 1), 800);
    EXPECT_DOUBLE_EQ(HoverScrollRow::pageTargetFor(4800, 1000, 5000, 1), 5000);
    EXPECT_DOUBLE_EQ(HoverScrollRow::pageTargetFor(300, 1000, 5000, -1), 0);

    struct Wheel {
        double dx, dy;
        bool shift;
        double offset;
        std::optional<double> target;
    };
    const QList<Wheel> wheels = {
        {30, 0, false, 100, 130},            // horizontal wheel scrolls the shelf
        {0, 30, false, 100, std::nullopt},   // vertical without Shift falls through to the page
        {0, 30, true, 100, 130},             // with Shift it scrolls the shelf
        {0, 30, true, 1000, std::nullopt},   // at the end it falls through
        {0.01, 0, false, 100, std::nullopt}, // a delta of 0.01 px or less is ignored
        {-50, 20, false, 20, 0},             // clamped at the start
    };
    for (const Wheel& w : wheels)
        EXPECT_EQ(HoverScrollRow::wheelTargetFor(w.dx, w.dy, w.shift, w.offset, 1000), w.target)
            << w.dx << ' ' << w.dy << ' ' << w.shift;
}

TEST(HoverMarqueeRules, CycleAndPause) {
    EXPECT_EQ(HoverMarquee::cycleFor(false, 100, 101), std::nullopt);
    EXPECT_EQ(HoverMarquee::cycleFor(false, 100, 101.5), 1800);
    EXPECT_EQ(HoverMarquee::cycleFor(false, 100, 120), 1800);
    EXPECT_EQ(HoverMarquee::cycleFor(false, 100, 500), 10000);
    EXPECT_EQ(HoverMarquee::cycleFor(false, 100, 300), 6444);
    EXPECT_EQ(HoverMarquee::cycleFor(true, 100, 500), std::nullopt);
    EXPECT_EQ(HoverMarquee::cycleFor(false, 0, 500), std::nullopt);

    // The 450 ms pause runs on the monotonic UI clock.
    FakeClock clock;
    FakeTimerSource timers(clock);
    UiClock::instance().useTimerSource(&timers);
    {
        HoverMarquee marquee;
        marquee.configure(false, 100, 300);
        EXPECT_TRUE(marquee.running());
        EXPECT_FALSE(marquee.moving());
        EXPECT_DOUBLE_EQ(marquee.distance(), 200);
        timers.advance(449ms);
        EXPECT_FALSE(marquee.moving());
        timers.advance(1ms);
        EXPECT_TRUE(marquee.moving());
        // The same cycle again changes nothing; a text that fits stops it.
        marquee.configure(false, 100, 300);
        EXPECT_TRUE(marquee.moving());
        marquee.configure(false, 100, 100);
        EXPECT_FALSE(marquee.running());
        EXPECT_DOUBLE_EQ(marquee.distance(), 0);
        // A restart waits for the pause again.
        marquee.configure(false, 100, 300);
        marquee.restart();
        timers.advance(500ms);
        EXPECT_FALSE(marquee.moving());
        marquee.configure(false, 100, 300);
    }
    // A marquee gone during its pause does nothing.
    timers.advance(500ms);
    UiClock::instance().useTimerSource(nullptr);
}
