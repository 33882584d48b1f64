#include "base/ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

using Entries = QList<std::pair<QString, int>>;

// What the map must hold for a list of inserts, kept the plainest way: first places, later values.
Entries modelOf(const Entries& inserts) {
    Entries out;
    for (const auto& [key, value] : inserts) {
        const auto it =
            std::find_if(out.begin(), out.end(), [&key](const auto& e) { return e.first == key; });
        if (it == out.end())
            out.append({key, value});
        else
            it->second = value;
    }
    return out;
}

Entries distinctEntries(int n) {
    Entries out;
    for (int i = 0; i < n; ++i)
        out.append({u"k"_s + QString::number(i), i});
    return out;
}

// The keys a map of many entries meets: repeats, the empty key, texts that differ in their last
// letter only, and non-ASCII.
Entries mixedEntries(int n) {
    Entries out;
    for (int i = 0; i < n; ++i) {
        out.append({u"k"_s + QString::number(i), i});
        if (i % 7 == 3) out.append({u"k"_s + QString::number(i / 2), -i}); // a key given again
        if (i % 50 == 0) out.append({u"été-"_s + QString::number(i), i});
    }
    out.append({QString(), 99});
    out.append({u"k1"_s, 1000});
    return out;
}

} // namespace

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

// Keyed at once or one insert at a time, on either side of the indexed size and with keys given
// twice, the map holds the first places and later values; it goes on growing in order, and a
// changed copy leaves its original as it was.
TEST(OrderedMap, KeyedAtOnceAgreesWithInsertsOneByOne) {
    struct Case {
        const char* name;
        Entries entries;
    };
    const Case cases[] = {
        {"none", {}},
        {"one", distinctEntries(1)},
        {"small", distinctEntries(8)},
        {"just indexed", distinctEntries(9)},
        {"distinct", distinctEntries(40)},
        {"a repeat within the small size", {{u"a"_s, 1}, {u"b"_s, 2}, {u"a"_s, 3}}},
        {"small once repeats drop", distinctEntries(8) + Entries{{u"k3"_s, -3}, {u"k7"_s, -7}}},
        {"mixed 1", mixedEntries(1)},
        {"mixed 9", mixedEntries(9)},
        {"mixed 40", mixedEntries(40)},
        {"mixed 3000", mixedEntries(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entries expected = modelOf(c.entries);
        OrderedMap<int> inserted;
        for (const auto& [key, value] : c.entries)
            inserted.insert(key, value);
        const OrderedMap<int> atOnce = OrderedMap<int>::ofEntries(c.entries);
        const OrderedMap<int>* const maps[] = {&inserted, &atOnce};
        for (const OrderedMap<int>* map : maps) {
            ASSERT_EQ(map->size(), expected.size());
            EXPECT_EQ(map->isEmpty(), expected.isEmpty());
            EXPECT_EQ(map->entries(), expected);
            for (const auto& [key, value] : expected) {
                const int* found = map->find(key);
                ASSERT_TRUE(found) << key.toStdString();
                EXPECT_EQ(*found, value) << key.toStdString();
            }
            for (const QString& absent : {u"k"_s, u"k-1"_s, u"K1"_s, u"k1 "_s, u"ete-0"_s, u"k99999"_s})
                EXPECT_FALSE(map->contains(absent)) << absent.toStdString();
            EXPECT_EQ(map->value(u"none"_s, -5), -5);
        }
        EXPECT_TRUE(inserted == atOnce);

        OrderedMap<int> grown = atOnce;
        const qsizetype added = atOnce.contains(u"k0"_s) ? 1 : 2;
        for (OrderedMap<int>* map : {&grown, &inserted}) {
            for (int i = 0; i < 12; ++i)
                map->insert(u"extra"_s + QString::number(i), i);
            map->insert(u"k0"_s, 777);
        }
        EXPECT_TRUE(grown == inserted);
        EXPECT_EQ(grown.size(), atOnce.size() + added + 11);
        EXPECT_EQ(grown.value(u"k0"_s), 777);
        EXPECT_EQ(grown.value(u"extra11"_s, -1), 11);
        EXPECT_EQ(grown.keys().first(), expected.isEmpty() ? u"extra0"_s : expected.first().first);
        EXPECT_EQ(grown.keys().last(), added == 2 ? u"k0"_s : u"extra11"_s);
        EXPECT_EQ(atOnce.entries(), expected);
        EXPECT_FALSE(atOnce.contains(u"extra0"_s));
        const auto k0 = std::find_if(expected.cbegin(), expected.cend(),
                                     [](const auto& e) { return e.first == u"k0"_s; });
        EXPECT_EQ(atOnce.value(u"k0"_s, -1), k0 == expected.cend() ? -1 : k0->second);
    }
}

// Texts whose hashes fall on the same slot are told apart by their text.
TEST(HashedSlots, TellApartTextsOfOneHash) {
    const QStringList texts{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    HashedSlots table;
    const auto textOf = [&texts](qsizetype e) -> QStringView { return texts.at(e); };
    for (qsizetype e = 0; e < texts.size(); ++e)
        EXPECT_EQ(table.insert(42, texts.at(e), e, textOf), e);
    for (qsizetype e = 0; e < texts.size(); ++e) {
        EXPECT_EQ(table.find(42, texts.at(e), textOf), e);
        EXPECT_EQ(table.insert(42, texts.at(e), 100, textOf), e); // present: keeps its entry
    }
    EXPECT_EQ(table.find(42, u"f", textOf), -1);
    EXPECT_EQ(table.find(43, u"a", textOf), -1);
    EXPECT_EQ(table.size(), texts.size());
    // Grown past its first room, the table keeps every entry.
    for (qsizetype e = 0; e < 1000; ++e)
        table.insert(size_t(e) * 16, texts.at(e % texts.size()), e + 10, textOf);
    for (qsizetype e = 0; e < texts.size(); ++e)
        EXPECT_EQ(table.find(42, texts.at(e), textOf), e);
}
