// The touch controls' brightness strip over a fake backlight: the drag waits for the starting
// level and then applies the newest distance, a full-height drag is the whole range, a level that
// cannot be read starts from the middle, a late level for an ended strip is dropped, the volume
// strip leaves the backlight alone, and only controls that changed it give it back when they go.

#include "library/playback/playback_provider.h"
#include "services/app_services/screen_brightness.h"
#include "ui/screens/player/gesture_player_controls_state.h"
#include "ui/widgets/ui_clock.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class FakeBrightness final : public ScreenBrightness {
    Q_OBJECT

public:
    std::optional<double> level = 0.4;
    // Reads wait for release() while set.
    bool holdReads = false;
    QList<std::optional<double>> sets;

    // The waiting reads resume through the loop.
    void release() {
        Q_EMIT released();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QCoro::Task<std::optional<double>> get() override {
        if (holdReads) co_await qCoro(this, &FakeBrightness::released);
        co_return level;
    }
    QCoro::Task<> set(std::optional<double> value) override {
        sets.append(value);
        co_return;
    }
    bool available() const override { return true; }
    QString name() const override { return u"fake"_s; }

Q_SIGNALS:
    void released();
};

class BrightnessStripTest : public ::testing::Test {
protected:
    static constexpr double kWidth = 900;
    static constexpr double kHeight = 400;

    void SetUp() override {
        UiClock::instance().useTimerSource(&timers);
        controls = std::make_unique<GesturePlayerControlsState>();
        controls->setBrightness(&brightness);
    }
    void TearDown() override {
        controls.reset();
        UiClock::instance().useTimerSource(nullptr);
    }
    // A drag on the left third from the middle, dy down (negative: up).
    bool leftDrag(double dy) { return controls->stripMove(100, 200, 100, 200 + dy, kWidth, kHeight, true); }

    FakeClock clock;
    FakeTimerSource timers{clock};
    FakeBrightness brightness;
    std::unique_ptr<GesturePlayerControlsState> controls;
};

TEST_F(BrightnessStripTest, TheDragStartsFromTheScreensLevelAndSpansTheHeight) {
    struct Case {
        const char* name;
        std::optional<double> start;
        double dy;
        double level;
        QString hint;
    };
    const Case cases[] = {
        {"a fifth of the height up", 0.4, -80, 0.6, u"60%"_s},
        {"down", 0.4, 100, 0.15, u"15%"_s},
        {"the whole height up, clamped", 0.4, -400, 1.0, u"100%"_s},
        {"past the bottom, clamped", 0.4, 500, 0.0, u"0%"_s},
        {"no level read: from the middle", std::nullopt, -40, 0.6, u"60%"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brightness.level = c.start;
        brightness.sets.clear();
        EXPECT_TRUE(leftDrag(-20)); // the first accepted move starts the strip
        EXPECT_TRUE(leftDrag(c.dy));
        ASSERT_FALSE(brightness.sets.isEmpty());
        ASSERT_TRUE(brightness.sets.last().has_value());
        EXPECT_NEAR(*brightness.sets.last(), c.level, 1e-9);
        EXPECT_EQ(controls->hint(), c.hint);
        EXPECT_EQ(controls->hintIcon(), u"brightness"_s);
        controls->pointerUp();
    }
    EXPECT_TRUE(controls->brightnessTouched());
}

TEST_F(BrightnessStripTest, MovesBeforeTheLevelIsReadWaitAndOnlyTheNewestIsApplied) {
    brightness.holdReads = true;
    brightness.level = 0.5;
    EXPECT_TRUE(leftDrag(-20));
    EXPECT_TRUE(leftDrag(-40));
    EXPECT_TRUE(leftDrag(-100));
    EXPECT_TRUE(controls->brightnessPending());
    EXPECT_TRUE(brightness.sets.isEmpty());
    EXPECT_FALSE(controls->brightnessTouched());
    brightness.release();
    ASSERT_EQ(brightness.sets.size(), 1);
    EXPECT_NEAR(*brightness.sets[0], 0.75, 1e-9);
    EXPECT_FALSE(controls->brightnessPending());
    // Later moves apply at once.
    EXPECT_TRUE(leftDrag(20));
    ASSERT_EQ(brightness.sets.size(), 2);
    EXPECT_NEAR(*brightness.sets[1], 0.45, 1e-9);
}

TEST_F(BrightnessStripTest, ALateLevelForAnEndedStripIsDropped) {
    brightness.holdReads = true;
    EXPECT_TRUE(leftDrag(-20));
    EXPECT_TRUE(leftDrag(-60));
    controls->pointerUp();
    brightness.release();
    EXPECT_TRUE(brightness.sets.isEmpty());
    EXPECT_FALSE(controls->brightnessTouched());
    // Nothing changed, so nothing is given back either.
    controls.reset();
    EXPECT_TRUE(brightness.sets.isEmpty());
}

TEST_F(BrightnessStripTest, TheVolumeStripAndOtherInputLeaveTheBacklightAlone) {
    // The right third is the volume; the middle third has no strip; a mouse drag on the desktop
    // is no strip.
    EXPECT_TRUE(controls->stripMove(800, 200, 800, 100, kWidth, kHeight, true));
    controls->pointerUp();
    EXPECT_FALSE(controls->stripMove(450, 200, 450, 100, kWidth, kHeight, true));
    EXPECT_FALSE(controls->stripMove(100, 200, 100, 100, kWidth, kHeight, false));
    controls->setLocked(true);
    EXPECT_FALSE(leftDrag(-100));
    controls.reset();
    EXPECT_TRUE(brightness.sets.isEmpty());
}

TEST_F(BrightnessStripTest, ControlsThatChangedItGiveItBackWhenTheyGo) {
    EXPECT_TRUE(leftDrag(-20));
    EXPECT_TRUE(leftDrag(-80));
    controls->pointerUp();
    ASSERT_EQ(brightness.sets.size(), 2);
    controls.reset();
    ASSERT_EQ(brightness.sets.size(), 3);
    EXPECT_FALSE(brightness.sets.last().has_value());
}

} // namespace
} // namespace zelv::test

#include "gesture_brightness_strip_test.moc"
