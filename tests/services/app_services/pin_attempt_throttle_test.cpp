// The waits after wrong PINs: five free tries, then 30 s doubling up to 15 min, timed on an
// injected clock and kept across restarts in the preference store.

#include "services/app_services/pin_attempt_throttle.h"

#include "../../storage/stores/store_test_env.h"

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

constexpr int64_t kSecond = 1'000'000;

class PinAttemptThrottleTest : public StoreTestEnv {
protected:
    FakeClock clock{DateTime::utc(2026, 3, 1, 12)};
    const QString key = u"profile.kid.parental_pin_failures"_s;
};

TEST_F(PinAttemptThrottleTest, TheWaitDoublesAfterTheFifthWrongTryUpToFifteenMinutes) {
    const struct {
        int failures;
        int64_t waitSeconds;
    } cases[] = {{0, 0}, {4, 0}, {5, 30}, {6, 60}, {7, 120}, {9, 480}, {10, 900}, {11, 900}, {500, 900}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        EXPECT_EQ(PinAttemptThrottle::waitAfter(c.failures), c.waitSeconds * kSecond);
    }
}

TEST_F(PinAttemptThrottleTest, TriesWaitOnTheClockAndTheCountSurvivesARestart) {
    PinAttemptThrottle throttle(key, clock);
    runTask(throttle.load());
    for (int i = 0; i < 4; ++i)
        runTask(throttle.noteFailure());
    EXPECT_NO_THROW(throttle.check());
    runTask(throttle.noteFailure());
    EXPECT_EQ(throttle.waitMicros(), 30 * kSecond);
    clock.advanceMicros(29 * kSecond);
    try {
        throttle.check();
        ADD_FAILURE() << "a try 29 s after the fifth wrong PIN went ahead";
    } catch (const PinAttemptsThrottledError& e) {
        EXPECT_EQ(e.waitMicros(), kSecond);
        EXPECT_EQ(e.retryAt(), clock.nowUtc().addMicros(kSecond));
        EXPECT_EQ(e.message(), u"Too many wrong PINs. Try again in 1 s."_s);
    }
    clock.advanceMicros(kSecond);
    EXPECT_NO_THROW(throttle.check());
    runTask(throttle.noteFailure());
    EXPECT_EQ(throttle.waitMicros(), 60 * kSecond);

    // A new start reads the count and the time of the last wrong try.
    PinAttemptThrottle restarted(key, clock);
    runTask(restarted.load());
    EXPECT_EQ(restarted.failures(), 6);
    EXPECT_EQ(restarted.waitMicros(), 60 * kSecond);
    // A clock set back never makes the wait longer than the full one.
    clock.advanceMicros(-3600 * kSecond);
    EXPECT_EQ(restarted.waitMicros(), 60 * kSecond);

    runTask(restarted.noteSuccess());
    EXPECT_EQ(restarted.failures(), 0);
    EXPECT_FALSE(prefs->containsKey(key));
}

TEST_F(PinAttemptThrottleTest, DamagedOrForeignCountsReadAsNoWrongTries) {
    for (const QString& text : {u""_s, u"7"_s, u"x,1"_s, u"-3,5"_s, u"5,1,2"_s}) {
        SCOPED_TRACE(text.toStdString());
        runTask(prefs->setString(key, text));
        PinAttemptThrottle throttle(key, clock);
        runTask(throttle.load());
        EXPECT_EQ(throttle.failures(), 0);
        EXPECT_EQ(throttle.waitMicros(), 0);
    }
}

} // namespace
} // namespace zelv::test
