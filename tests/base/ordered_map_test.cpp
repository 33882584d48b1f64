#include "base/ordered_map.h"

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
    const OrderedMap<int> reordered{
        {QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}, {QStringLiteral("c"), 4}};
    EXPECT_TRUE(m == same);
    EXPECT_FALSE(m == reordered);
}

// Small maps are searched in order and larger ones through the index: both must agree while a
// map grows past the boundary, is reassigned and is copied, whatever room was reserved first
// (none, less than the boundary, more than the entries, or reserved again once indexed).
TEST(OrderedMap, LookupsHoldAcrossTheSmallAndIndexedSizes) {
    for (const qsizetype reserved : {qsizetype(0), qsizetype(5), qsizetype(100)}) {
        SCOPED_TRACE(reserved);
        OrderedMap<int> m;
        m.reserve(reserved);
        QStringList order;
        for (int i = 0; i < 40; ++i) {
            if (i == 20) m.reserve(reserved + 50);
            const QString key = QStringLiteral("k%1").arg(i);
            m.insert(key, i);
            order.append(key);
            m.insert(QStringLiteral("k0"), -i); // an existing key keeps its place
            for (int j = 0; j <= i; ++j) {
                const int* v = m.find(QStringLiteral("k%1").arg(j));
                ASSERT_TRUE(v) << i << " " << j;
                EXPECT_EQ(*v, j == 0 ? -i : j);
            }
            EXPECT_FALSE(m.contains(QStringLiteral("k%1").arg(i + 1)));
            ASSERT_EQ(m.keys(), order);
        }
        const OrderedMap<int> copy = m;
        EXPECT_EQ(*copy.find(QStringLiteral("k39")), 39);
        EXPECT_TRUE(copy == m);
    }
}

// A map taken whole from distinct entries answers as one built entry by entry, on either side
// of the indexed size, and goes on growing in order.
TEST(OrderedMap, FromDistinctMatchesInsertedEntries) {
    for (const int count : {0, 1, 8, 9, 40}) {
        SCOPED_TRACE(count);
        QList<OrderedMap<int>::Entry> entries;
        OrderedMap<int> inserted;
        for (int i = 0; i < count; ++i) {
            entries.append({QStringLiteral("k%1").arg(i), i});
            inserted.insert(QStringLiteral("k%1").arg(i), i);
        }
        OrderedMap<int> m = OrderedMap<int>::fromDistinct(entries);
        EXPECT_TRUE(m == inserted);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(m.value(QStringLiteral("k%1").arg(i), -1), i);
        EXPECT_FALSE(m.contains(QStringLiteral("k%1").arg(count)));
        for (OrderedMap<int>* map : {&m, &inserted}) {
            map->insert(QStringLiteral("extra"), count);
            map->insert(QStringLiteral("k0"), -1);
        }
        EXPECT_TRUE(m == inserted);
        EXPECT_EQ(m.value(QStringLiteral("extra"), -2), count);
        EXPECT_EQ(m.value(QStringLiteral("k0"), -2), -1);
        EXPECT_EQ(m.keys().first(), count > 0 ? QStringLiteral("k0") : QStringLiteral("extra"));
    }
}
