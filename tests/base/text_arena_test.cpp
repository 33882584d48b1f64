#include "base/text_arena.h"

#include <gtest/gtest.h>

#include <QList>

#include <thread>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

QString numbered(int i) {
    return u"text number "_s + QString::number(i) + u" é"_s;
}

} // namespace

TEST(TextArena, TextsReadAsMadeAndOutliveTheArena) {
    QList<QString> texts;
    const QString longText(TextArena::kBlockUnits, u'x');
    {
        TextArena arena;
        // Enough texts to fill several blocks, with one too long for a block among them.
        for (int i = 0; i < 2000; ++i)
            texts.append(arena.copy(numbered(i)));
        texts.append(arena.copy(longText));
        texts.append(arena.fromLatin1("caf\xe9 latin", 10));
        char16_t* room = arena.room(8);
        for (int k = 0; k < 5; ++k)
            room[k] = char16_t(u'a' + k);
        texts.append(arena.finish(5));
    }
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(texts.at(i), numbered(i)) << i;
        // Every text ends with a NUL, as a C interface reading utf16() expects.
        ASSERT_EQ(texts.at(i).utf16()[texts.at(i).size()], u'\0') << i;
    }
    EXPECT_EQ(texts.at(2000), longText);
    EXPECT_EQ(texts.at(2001), u"café latin"_s);
    EXPECT_EQ(texts.at(2002), u"abcde"_s);
    EXPECT_EQ(texts.at(2002).utf16()[5], u'\0');
}

// The parser reads each UTF-8 field of a playlist line through the arena: every form of the
// encoding must read as Qt reads it, and bytes that are not UTF-8 after all as well.
TEST(TextArena, Utf8ReadsAsQtReadsIt) {
    const QByteArray longText = QByteArray("Cha\xc3\xaene ").repeated(400);
    const QByteArray cases[] = {
        "plain ascii",
        "Cha\xc3\xaene 12 HD",
        "\xe6\x97\xa5\xe6\x9c\xac \xd0\x9c\xd0\xb8\xd1\x80",
        "smile \xf0\x9f\x98\x80 and \xf4\x8f\xbf\xbf",
        "\xef\xbb\xbf"
        "bom first, \xef\xbb\xbf inside",
        "\xef\xbb\xbf",
        "\xef\xbb\xbf\xef\xbb\xbf"
        "two marks",
        "",
        longText,
        "cut short \xc3",
        "\x80 stray continuation",
        "\xf8\x88\x80\x80\x80 five bytes",
    };
    TextArena arena;
    for (const QByteArray& bytes : cases) {
        const QString read = arena.fromValidUtf8(bytes.constData(), bytes.size());
        EXPECT_EQ(read, QString::fromUtf8(bytes)) << bytes.left(40).toStdString();
        EXPECT_FALSE(read.isNull());
    }
}

TEST(TextArena, EmptyAndNullTextsStayApart) {
    TextArena arena;
    const QString empty = arena.copy(u""_s);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_FALSE(arena.fromLatin1("", 0).isNull());
    EXPECT_TRUE(arena.copy(QString()).isNull());
    // No bytes at all read as Qt reads them: a null text.
    EXPECT_EQ(arena.fromLatin1(nullptr, 0).isNull(), QString::fromLatin1(nullptr, 0).isNull());
    EXPECT_EQ(arena.fromValidUtf8(nullptr, 0).isNull(), QString::fromUtf8(nullptr, 0).isNull());
}

// A text shares its block with its neighbours: changing one must never touch another, and
// the block goes with the last text.
TEST(TextArena, AChangedTextLeavesItsNeighboursAlone) {
    QString a, b, c;
    {
        TextArena arena;
        a = arena.copy(u"alpha"_s);
        b = arena.copy(u"beta"_s);
        c = arena.copy(u"gamma"_s);
    }
    a.append(u" and more text than fits between"_s);
    b[0] = u'B';
    c.prepend(u"pre-"_s);
    EXPECT_EQ(a, u"alpha and more text than fits between"_s);
    EXPECT_EQ(b, u"Beta"_s);
    EXPECT_EQ(c, u"pre-gamma"_s);

    QString d, e;
    {
        TextArena arena;
        d = arena.copy(u"delta"_s);
        e = arena.copy(u"epsilon"_s);
        EXPECT_FALSE(d.isDetached()); // the arena and e hold the block too
    }
    EXPECT_FALSE(d.isDetached());
    e = QString();
    // The last text holds its block alone and may grow in place.
    EXPECT_TRUE(d.isDetached());
    d.append(u" grows"_s);
    d.truncate(3);
    d.append(u"ta"_s);
    EXPECT_EQ(d, u"delta"_s);
}

// A block goes with its last text, however many texts it held and whichever went first: texts
// dropped while their block still fills must not free it under the arena, and the last text
// left must hold its block alone.
TEST(TextArena, ABlockGoesWithItsLastTextWhicheverGoesFirst) {
    QList<QString> kept;
    QString survivor;
    {
        TextArena arena;
        // One-unit texts, the most a block holds, over several blocks; most dropped at once.
        for (int i = 0; i < 3 * int(TextArena::kBlockUnits / 2) + 7; ++i) {
            QString t = arena.fromLatin1(i % 2 ? "a" : "b", 1);
            if (i % 97 == 0) kept.append(t);
        }
        survivor = arena.fromLatin1("last one", 8);
        // Made after the drops: their block was not freed and reused.
        for (int i = 0; i < 50; ++i)
            kept.append(arena.copy(numbered(i)));
        EXPECT_FALSE(survivor.isDetached());
    }
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(kept.at(kept.size() - 50 + i), numbered(i)) << i;
    for (qsizetype i = 0; i < kept.size() - 50; ++i)
        ASSERT_EQ(kept.at(i), (i * 97) % 2 ? u"a"_s : u"b"_s) << i;
    EXPECT_FALSE(survivor.isDetached());
    kept.clear();
    EXPECT_TRUE(survivor.isDetached());
    EXPECT_EQ(survivor, u"last one"_s);

    // A text dropped before the arena lets its block go, and the arena's last text kept.
    QString only;
    {
        TextArena arena;
        arena.copy(u"dropped at once"_s);
        only = arena.copy(u"kept"_s);
    }
    EXPECT_TRUE(only.isDetached());
    EXPECT_EQ(only, u"kept"_s);
}

// Latin-1 and UTF-8 runs of every length around a step of the wide reading, high bytes at
// every place: the same text as Qt reads.
TEST(TextArena, EveryLengthAndPlaceReadsAsQt) {
    TextArena arena;
    for (int n = 0; n <= 40; ++n) {
        QByteArray ascii(n, 'x');
        for (int k = 0; k < n; ++k)
            ascii[k] = char('a' + (k * 7) % 26);
        ASSERT_EQ(arena.fromLatin1(ascii.constData(), n), QString::fromLatin1(ascii)) << n;
        ASSERT_EQ(arena.fromValidUtf8(ascii.constData(), n), QString::fromUtf8(ascii)) << n;
        for (int at = 0; at < n; ++at) {
            QByteArray latin = ascii;
            latin[at] = '\xe9';
            ASSERT_EQ(arena.fromLatin1(latin.constData(), n), QString::fromLatin1(latin)) << n << " " << at;
            QByteArray utf8 = ascii;
            utf8.replace(at, 1, "\xc3\xa9\xe2\x82\xac");
            ASSERT_EQ(arena.fromValidUtf8(utf8.constData(), utf8.size()), QString::fromUtf8(utf8))
                << n << " " << at;
        }
    }
}

TEST(TextArena, TextsMadeOnOneThreadAreDroppedOnOthers) {
    QList<QString> texts;
    {
        TextArena arena;
        for (int i = 0; i < 4000; ++i)
            texts.append(arena.copy(numbered(i)));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        QList<QString> share;
        for (qsizetype i = t; i < texts.size(); i += 4)
            share.append(texts.at(i));
        threads.emplace_back([share = std::move(share), t]() mutable {
            for (qsizetype i = 0; i < share.size(); ++i)
                if (share.at(i) != numbered(int(i * 4 + t))) std::abort();
            share.clear();
        });
    }
    for (std::thread& t : threads)
        t.join();
    texts.clear();
}
