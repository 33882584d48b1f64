// The cast remote's rules: the clock without a padded minute, the scrubber's shown position
// and release target (half of a 2-hour item is 1:00:00, a seek to 3,600,000 ms), a zero
// duration, and leaving once however many controls ask for it.

#include "ui/screens/cast/cast_remote_state.h"
#include "ui/widgets/router_port.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Remote = CastRemoteState;

TEST(CastRemoteRules, ClockShowsHoursOnlyPastAnHour) {
    const std::pair<milliseconds, QString> cases[] = {
        {seconds(3725), u"1:02:05"_s}, {seconds(65), u"1:05"_s}, {milliseconds(0), u"0:00"_s},
        {hours(1), u"1:00:00"_s},      {seconds(59), u"0:59"_s}, {milliseconds(-5000), u"0:00"_s}};
    for (const auto& [d, text] : cases)
        EXPECT_EQ(Remote::clock(d), text) << d.count();
}

TEST(CastRemoteRules, TheScrubberShowsTheDragAndSeeksOnRelease) {
    const milliseconds twoHours = hours(2);
    EXPECT_EQ(Remote::shownPosition(0.5, twoHours, seconds(10)), milliseconds(3600000));
    EXPECT_EQ(Remote::clock(Remote::shownPosition(0.5, twoHours, seconds(10))), u"1:00:00"_s);
    EXPECT_EQ(Remote::seekTargetFor(0.5, twoHours), milliseconds(3600000));
    // Not dragging: the receiver's position; a drag past the ends is clamped.
    EXPECT_EQ(Remote::shownPosition(std::nullopt, twoHours, seconds(10)), seconds(10));
    EXPECT_EQ(Remote::shownPosition(1.4, twoHours, seconds(10)), twoHours);
    EXPECT_EQ(Remote::shownPosition(-0.2, twoHours, seconds(10)), milliseconds(0));
    EXPECT_DOUBLE_EQ(Remote::sliderValueFor(hours(1), twoHours), 0.5);
    EXPECT_DOUBLE_EQ(Remote::sliderValueFor(hours(3), twoHours), 1.0);
}

TEST(CastRemoteRules, AZeroDurationDisablesTheScrubber) {
    EXPECT_DOUBLE_EQ(Remote::sliderValueFor(seconds(42), milliseconds(0)), 0.0);
    EXPECT_EQ(Remote::shownPosition(0.5, milliseconds(0), seconds(42)), milliseconds(0));
    Remote remote;
    EXPECT_FALSE(remote.scrubEnabled());
    EXPECT_EQ(remote.durationText(), u"0:00"_s);
    // A drag does nothing then.
    remote.scrub(0.5);
    EXPECT_EQ(remote.positionText(), u"0:00"_s);
}

class CountingRouter : public RouterPort {
public:
    void push(const QString& location, const QVariant&) override { pushes << location; }
    void go(const QString& location) override { gone << location; }
    bool canPop() const override { return poppable; }
    void pop() override { ++pops; }
    QString currentPath() const override { return u"/cast"_s; }
    void setPopGuard(QObject*, std::function<void()> onAttempt) override { guard = std::move(onAttempt); }
    void clearPopGuard(QObject*) override { guard = nullptr; }

    bool poppable = true;
    int pops = 0;
    QStringList pushes, gone;
    std::function<void()> guard;
};

TEST(CastRemoteLeaving, LeavesOnceWhateverAsks) {
    CountingRouter router;
    RouterPort::setCurrent(&router);
    auto restore = qScopeGuard([] { RouterPort::setCurrent(nullptr); });
    Remote remote;
    remote.start();
    ASSERT_TRUE(router.guard);
    // A back request the navigator did not carry out leaves; the guard is lifted first, so the
    // pop that follows is the router's own.
    router.guard();
    EXPECT_TRUE(remote.leaving());
    EXPECT_EQ(router.pops, 1);
    EXPECT_FALSE(router.guard);
    // Stop casting at the top and at the bottom, and the cast's end: nothing more.
    remote.leave(true);
    remote.leave(true);
    remote.checkLeave();
    EXPECT_EQ(router.pops, 1);
    EXPECT_TRUE(router.gone.isEmpty());
}

TEST(CastRemoteLeaving, WithoutAPageBelowItGoesHome) {
    CountingRouter router;
    router.poppable = false;
    RouterPort::setCurrent(&router);
    auto restore = qScopeGuard([] { RouterPort::setCurrent(nullptr); });
    Remote remote;
    // Nothing is cast: the check after the frame leaves by itself.
    EXPECT_TRUE(remote.ended());
    remote.checkLeave();
    EXPECT_EQ(router.pops, 0);
    EXPECT_EQ(router.gone, QStringList{u"/home"_s});
}

} // namespace
} // namespace zelv
