#include "base/owner_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zelv;

// An owner is there once; callbacks run in registration order on a copy, so one that removes
// itself or another, or adds one, changes only the calls after this one.
TEST(OwnerRegistry, OneEntryPerOwnerCalledInOrderOnACopy) {
    OwnerRegistry<std::function<void(std::string&)>> r;
    int a = 0, b = 0, c = 0;
    EXPECT_TRUE(r.add(&a, [&](std::string& s) {
        s += 'a';
        r.remove(&a);
        r.remove(&b);
        r.add(&c, [](std::string& s) { s += 'c'; });
    }));
    EXPECT_FALSE(r.add(&a, [](std::string& s) { s += 'X'; })); // ignored: a is registered
    EXPECT_TRUE(r.add(&b, [](std::string& s) { s += 'b'; }));
    std::string calls;
    r.notify(calls);
    EXPECT_EQ(calls, "ab"); // b was in the copy; c came after it
    calls.clear();
    r.notify(calls);
    EXPECT_EQ(calls, "c");
    r.remove(&b); // not there: nothing changes
    EXPECT_TRUE(r.contains(&c));
    EXPECT_FALSE(r.contains(&a));
}

// A single slot: the last owner to install takes it, and only that owner clears it.
TEST(OwnerRegistry, ReplaceAllKeepsTheLastOwnerOnly) {
    OwnerRegistry<std::function<int()>> r;
    EXPECT_EQ(r.first(), nullptr);
    int one = 0, two = 0;
    r.replaceAll(&one, [] { return 1; });
    r.replaceAll(&two, [] { return 2; });
    ASSERT_NE(r.first(), nullptr);
    EXPECT_EQ((*r.first())(), 2);
    r.remove(&one);
    EXPECT_EQ((*r.first())(), 2);
    r.remove(&two);
    EXPECT_TRUE(r.isEmpty());
}
