#include "models/playback/player_clock.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace std::chrono_literals;

TEST(PlayerClock, Formats) {
    struct Case {
        Duration d;
        bool pad;
        const char* want;
    };
    const Case cases[] = {
        {59s, true, "00:59"},
        {3h + 2min + 5s, true, "3:02:05"},
        {9min + 5s, false, "9:05"},
        {9min + 5s, true, "09:05"},
        {Duration::zero(), true, "00:00"},
        {1h, false, "1:00:00"},
        {59min + 59999ms, true, "59:59"},
        {-5s, true, "00:00"},
        {100h + 1s, true, "100:00:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPlayerClock(c.d, c.pad), QString::fromLatin1(c.want));
}

} // namespace
} // namespace zelv
