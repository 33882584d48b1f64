// The hidden buffering card: three quick taps open it; its progress never reaches 100 %.

#include "ui/widgets/buffering_easter_egg.h"
#include "ui/widgets/ui_clock.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using std::chrono::milliseconds;

class BufferingEasterEggTest : public ::testing::Test {
protected:
    void SetUp() override { UiClock::instance().useTimerSource(&timers); }
    void TearDown() override { UiClock::instance().useTimerSource(nullptr); }
    FakeClock clock;
    FakeTimerSource timers{clock};
};

TEST_F(BufferingEasterEggTest, ThreeQuickTapsOpenItAPauseStartsOver) {
    BufferingEasterEgg egg;
    // Three taps 800 ms apart open the card.
    egg.tap();
    timers.advance(milliseconds(800));
    egg.tap();
    timers.advance(milliseconds(800));
    egg.tap();
    EXPECT_TRUE(egg.open());
    egg.close();

    // Two taps, a pause of a second, one tap: nothing.
    egg.tap();
    timers.advance(milliseconds(300));
    egg.tap();
    timers.advance(milliseconds(1000));
    egg.tap();
    EXPECT_FALSE(egg.open());
    EXPECT_EQ(egg.taps(), 1);
}

TEST_F(BufferingEasterEggTest, TheProgressHoversBelowAHundred) {
    BufferingEasterEgg egg;
    for (int i = 0; i < 3; ++i)
        egg.tap();
    ASSERT_TRUE(egg.open());
    EXPECT_DOUBLE_EQ(egg.progress(), 0.99);
    for (int i = 0; i < 40; ++i) {
        egg.wiggle();
        EXPECT_GE(egg.progress(), 0.987);
        EXPECT_LE(egg.progress(), 0.99);
    }
    const QString first = egg.line();
    timers.advance(milliseconds(2200));
    EXPECT_NE(egg.line(), first);
}

} // namespace
} // namespace zelv::test
