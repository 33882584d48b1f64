#include "base/hashed_ordered_map.h"
#include "base/ordered_map.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The same inserts through both maps, with the keys a map of many entries meets: repeats,
// the empty key, texts that differ in their last letter only, and non-ASCII.
QList<std::pair<QString, int>> mixedEntries(int n) {
    QList<std::pair<QString, int>> out;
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

// Keyed at once or one insert at a time, the map holds what OrderedMap holds for the same
// entries: the order of first places, the later values, every look-up; and copies stay apart.
TEST(HashedOrderedMap, AgreesWithOrderedMapBuiltAtOnceOrByInserts) {
    for (int n : {0, 1, 9, 40, 3000}) {
        SCOPED_TRACE(n);
        const QList<std::pair<QString, int>> entries = mixedEntries(n);
        OrderedMap<int> expected;
        HashedOrderedMap<int> inserted;
        for (const auto& [key, value] : entries) {
            expected.insert(key, value);
            inserted.insert(key, value);
        }
        const HashedOrderedMap<int> atOnce = HashedOrderedMap<int>::ofEntries(entries);
        const HashedOrderedMap<int>* const maps[] = {&inserted, &atOnce};
        for (const HashedOrderedMap<int>* map : maps) {
            ASSERT_EQ(map->size(), expected.size());
            EXPECT_EQ(map->entries(), expected.entries());
            EXPECT_EQ(map->keys(), expected.keys());
            for (const auto& [key, value] : expected) {
                const int* found = map->find(key);
                ASSERT_TRUE(found) << key.toStdString();
                EXPECT_EQ(*found, value) << key.toStdString();
            }
            for (const QString& absent : {u"k"_s, u"k-1"_s, u"K1"_s, u"k1 "_s, u"ete-0"_s})
                EXPECT_FALSE(map->contains(absent)) << absent.toStdString();
            EXPECT_EQ(map->value(u"none"_s, -5), -5);
        }
        EXPECT_TRUE(inserted == atOnce);

        HashedOrderedMap<int> copy = atOnce;
        const qsizetype added = atOnce.contains(u"k0"_s) ? 1 : 2;
        copy.insert(u"k0"_s, 777);
        copy.insert(u"new"_s, 1);
        EXPECT_EQ(atOnce.value(u"k0"_s, -1), expected.value(u"k0"_s, -1));
        EXPECT_FALSE(atOnce.contains(u"new"_s));
        EXPECT_EQ(copy.value(u"k0"_s), 777);
        EXPECT_EQ(copy.keys().last(), u"new"_s);
        EXPECT_EQ(copy.size(), atOnce.size() + added);
    }
}

// Texts whose hashes fall on the same slot are told apart by their text.
TEST(HashedOrderedMap, SlotsTellApartTextsOfOneHash) {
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
    // Grown past its first room, the table keep every entry.
    for (qsizetype e = 0; e < 1000; ++e)
        table.insert(size_t(e) * 16, texts.at(e % texts.size()), e + 10, textOf);
    for (qsizetype e = 0; e < texts.size(); ++e)
        EXPECT_EQ(table.find(42, texts.at(e), textOf), e);
}
