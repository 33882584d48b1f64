/*
 * Exercises a switch that shows its new value at once but hands it to the owner later, after a
 * timer, a painted frame and an idle task, in that order. A recording scheduler replaces the real
 * one, so a test fires each step by hand and can look at the state in between. Row collects both
 * signals into lists, and drain runs one full round of steps. The scheduler has to be installed
 * before the row is used.
 */
#include "ui/widgets/settings_switch_delivery.h"

#include "foundation/async/recording_frame_scheduler.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>

using namespace zelv;

namespace {

// Both connections capture this, so a Row must stay where it was built.
struct Row {
    std::unique_ptr<SettingsSwitchDelivery> delivery = std::make_unique<SettingsSwitchDelivery>();
    QList<bool> immediate;
    QList<bool> delivered;

    // The starting state is set before the signals are connected, so nothing emitted during setup
    // lands in the lists.
    explicit Row(bool value, bool reduceMotion = false) {
        delivery->setValue(value);
        delivery->setActive(true);
        delivery->setReduceMotion(reduceMotion);
        QObject::connect(delivery.get(), &SettingsSwitchDelivery::immediate,
                         [this](bool v) { immediate.append(v); });
        QObject::connect(delivery.get(), &SettingsSwitchDelivery::delivered,
                         [this](bool v) { delivered.append(v); });
    }
};

// Runs the delivery steps in order: the timer, the painted frame, the idle task.
void drain(RecordingFrameScheduler& frames) {
    frames.fireTimers();
    frames.presentFrame();
    frames.runIdle();
}

} // namespace

TEST(SettingsSwitchDelivery, DeliversAfterTheAnimationAFrameAndAnIdleTask) {
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed(frames);
    Row row(false);
    row.delivery->flip();
    EXPECT_TRUE(row.delivery->effective());
    EXPECT_EQ(row.immediate, QList<bool>{true});
    EXPECT_EQ(frames.pendingTimers(), 1);
    // A frame and an idle run that come before the timer must not count towards the delivery.
    frames.presentFrame();
    frames.runIdle();
    EXPECT_TRUE(row.delivered.isEmpty()) << "nothing before the animation time";
    frames.fireTimers();
    EXPECT_TRUE(row.delivered.isEmpty()) << "nothing before the painted frame";
    frames.presentFrame();
    EXPECT_TRUE(row.delivered.isEmpty()) << "nothing before the idle task";
    frames.runIdle();
    EXPECT_EQ(row.delivered, QList<bool>{true});
    // The shown value stays until the owner takes it over.
    EXPECT_TRUE(row.delivery->pending());
    row.delivery->setValue(true);
    EXPECT_FALSE(row.delivery->pending());
    EXPECT_TRUE(row.delivery->effective());
}

TEST(SettingsSwitchDelivery, Cases) {
    struct Case {
        const char* name;
        bool reduceMotion;
        // Steps between the flips and the drain.
        std::function<void(Row&, RecordingFrameScheduler&)> act;
        QList<bool> immediate;
        QList<bool> delivered;
        bool shown;
    };
    const QList<Case> cases = {
        {"two quick flips deliver once, the final value",
         false,
         [](Row& r, RecordingFrameScheduler&) {
             // The value goes from false to true and back. Both flips are reported at once, but
             // only the final false is delivered, even though the owner already holds false.
             r.delivery->flip();
             r.delivery->flip();
         },
         {true, false},
         {false},
         false},
        {"a flip back after a delivery still delivers",
         false,
         [](Row& r, RecordingFrameScheduler& f) {
             r.delivery->flip();
             drain(f);
             // The owner still holds false here, but true was the last value delivered, so false
             // has to be sent for the owner to hear of the change back.
             r.delivery->flip();
         },
         {true, false},
         {true, false},
         false},
        {"reduced motion waits for no timer",
         true,
         [](Row& r, RecordingFrameScheduler& f) {
             r.delivery->flip();
             EXPECT_EQ(f.pendingTimers(), 0);
         },
         {true},
         {true},
         true},
        {"an owner moving off the pending value cancels the delivery",
         false,
         [](Row& r, RecordingFrameScheduler&) {
             // After two flips the pending value is false. The owner's true contradicts it, so the
             // delivery is dropped and true is shown.
             r.delivery->flip();
             r.delivery->flip();         // pending false, the owner's value
             r.delivery->setValue(true); // the owner went elsewhere
         },
         {true, false},
         {},
         true},
        {"an owner catching up keeps the delivery",
         false,
         [](Row& r, RecordingFrameScheduler&) {
             r.delivery->flip();
             // The owner's value now equals the pending one, which ends the pending state but not
             // the scheduled delivery: true still arrives.
             r.delivery->setValue(true);
             EXPECT_FALSE(r.delivery->pending());
         },
         {true},
         {true},
         true},
        {"an inactive row ignores flips",
         false,
         [](Row& r, RecordingFrameScheduler&) {
             r.delivery->setActive(false);
             r.delivery->flip();
         },
         {},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFrameScheduler frames;
        ScopedFrameScheduler installed(frames);
        Row row(false, c.reduceMotion);
        c.act(row, frames);
        drain(frames);
        // The second round would bring out a repeated delivery, or a step that the first round had
        // scheduled.
        drain(frames);
        EXPECT_EQ(row.immediate, c.immediate);
        EXPECT_EQ(row.delivered, c.delivered);
        EXPECT_EQ(row.delivery->effective(), c.shown);
    }
}

TEST(SettingsSwitchDelivery, ARemovedRowDeliversNothing) {
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed(frames);
    // The list lives outside the block so that it outlasts the row and could still record a late
    // delivery.
    QList<bool> delivered;
    {
        Row row(false);
        QObject::connect(row.delivery.get(), &SettingsSwitchDelivery::delivered,
                         [&delivered](bool v) { delivered.append(v); });
        row.delivery->flip();
        // Timer and frame are spent while the row exists, so only the idle task is left when the
        // row is destroyed. Running that task afterwards must neither deliver nor touch the
        // destroyed object.
        frames.fireTimers();
        frames.presentFrame();
    }
    frames.runIdle();
    drain(frames);
    EXPECT_TRUE(delivered.isEmpty());
}
