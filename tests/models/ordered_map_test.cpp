#include "models/ordered_map.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(OrderedMap, KeepsInsertionOrderAndPositionOnReassign) {
    OrderedMap<int> m;
    m.insert(QStringLiteral("b"), 1);
    m.insert(QStringLiteral("a"), 2);
    m.insert(QStringLiteral("b"), 3);
    m.slot(QStringLiteral("c")) += 4;
    EXPECT_EQ(m.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(m.value(QStringLiteral("b")), 3);
    EXPECT_EQ(m.value(QStringLiteral("c")), 4);
    EXPECT_EQ(m.value(QStringLiteral("z"), -1), -1);
    EXPECT_FALSE(m.contains(QStringLiteral("z")));
    EXPECT_EQ(m.size(), 3);
    const OrderedMap<int> same{{QStringLiteral("b"), 3}, {QStringLiteral("a"), 2}, {QStringLiteral("c"), 4}};
    const OrderedMap<int> reordered{{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}, {QStringLiteral("c"), 4}};
    EXPECT_TRUE(m == same);
    EXPECT_FALSE(m == reordered);
}
