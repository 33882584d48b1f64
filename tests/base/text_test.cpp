#include "base/text.h"
#include "base/text_arena.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(Text, TrimRemovesUnicodeSpacesAndTheBom) {
    EXPECT_EQ(text::trim(QString::fromUtf16(u"\ufeff\u00a0 a b\u3000\n")), QStringLiteral("a b"));
    EXPECT_EQ(text::trimLeft(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_EQ(text::trimRight(QStringLiteral("  a ")), QStringLiteral("  a"));
    EXPECT_TRUE(text::isBlank(QString::fromUtf16(u" \u2003\t")));
    EXPECT_FALSE(text::isBlank(QStringLiteral(" x ")));
    EXPECT_EQ(text::trimmedOrNull(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(text::trimmedOrNull(QStringLiteral(" v ")), QStringLiteral("v"));
    EXPECT_FALSE(text::hasText(std::nullopt));
}

TEST(Text, SearchTokensFoldCaseAndLatinDiacriticsOnly) {
    struct Case {
        const char16_t* in;
        std::vector<const char16_t*> tokens;
    } cases[] = {
        {u"Amélie (2001)", {u"amelie", u"2001"}},
        {u"ÉCOLE-de_Paris", {u"ecole", u"de", u"paris"}},
        {u"Ме́сто встречи", {u"место", u"встречи"}},           // unicode61 drops a stress mark inside any word
        {u"и\u0306к Ёлка", {u"ик", u"ёлка"}},                 // ... but keeps precomposed Cyrillic letters
        {u"ǖ ệ Ǿ İstanbul", {u"ǖ", u"ệ", u"ǿ", u"istanbul"}}, // one ASCII base and one mark only
        {u"हिन्दी", {u"ह", u"न", u"द"}},                       // other marks separate
        {u"Σίσυφος", {u"σίσυφοσ"}},
        {u"Москва ТВ", {u"москва", u"тв"}},
        {u"Ζορμπάς", {u"ζορμπάσ"}}, // Greek keeps its accents; final sigma folds
        {u"千と千尋の神隠し", {u"千と千尋の神隠し"}},
        {u"Cafe\u0301 Noir", {u"cafe", u"noir"}}, // decomposed accent dropped
        {u"  ...!!  ", {}},
        {u"Łódź Straße", {u"łodz", u"straße"}},
    };
    for (const auto& c : cases) {
        QStringList want;
        for (auto t : c.tokens)
            want << QString::fromUtf16(t);
        const QStringList got = text::searchTokens(QString::fromUtf16(c.in));
        EXPECT_EQ(got, want) << QString::fromUtf16(c.in).toStdString() << " -> "
                             << got.join(u'|').toStdString();
    }
    EXPECT_EQ(text::foldForSearch(u"Évé, Ïn!"), QStringLiteral("eve, in!"));
}

// The folding and the token test of every code point up to U+2FFF (the first ones answered from
// a table made once, the others worked out each time) stay what they were: search texts stored
// in the databases are compared with texts folded later.
TEST(Text, SearchCharFoldingStaysPinned) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (char32_t c = 0; c < 0x3000; ++c) {
        const char32_t f = text::foldSearchChar(c);
        const char bytes[5] = {char(f & 0xFF), char((f >> 8) & 0xFF), char((f >> 16) & 0xFF), char(f >> 24),
                               char(text::isSearchTokenChar(c) ? 1 : 0)};
        h.addData(QByteArrayView(bytes, 5));
    }
    EXPECT_EQ(h.result().toHex(), QByteArray("fbe8f0735a7c80f040f490d167778809b8a2d2d5"));
}

// Folding reads ASCII several units at a time: each kind of unit (the ends of the upper-case
// range and the characters beside them, accents, a dropped combining mark, a surrogate pair)
// at every position of texts around the block size folds as it does alone.
TEST(Text, SearchFoldingIsTheSameAtEveryPosition) {
    const QString specials[] = {u"A"_s, u"Z"_s, u"@"_s,    u"["_s,      u"`"_s,      u"{"_s,
                                u"É"_s, u"İ"_s, u"ẞ"_s,    u"\u0301"_s, u"\u00a0"_s, u"😀"_s,
                                u"Ⅻ"_s, u"ﬁ"_s, u"\x7f"_s, u"\x80"_s};
    const QString filler = u"aB3 dE-f"_s;
    for (const QString& special : specials) {
        for (int length = 1; length <= 19; ++length) {
            for (int at = 0; at < length; ++at) {
                QString s, want;
                for (int i = 0; i < length; ++i) {
                    const QString part = i == at ? special : QString(filler[i % filler.size()]);
                    s += part;
                    want += text::foldForSearch(part);
                }
                ASSERT_EQ(text::foldForSearch(s), want) << "length " << length << " at " << at;
            }
        }
    }
}

namespace {

// Texts whose lower case takes every path: unchanged, the table, two units, beyond the table.
QList<QString> lowerCaseTexts() {
    return {
        QString(),
        u""_s,
        u"already lower 123"_s,
        u"FR: Cha\u00eene 12 HD"_s,
        u"\u0130STANBUL \u0130"_s,
        u"\u03a3\u0399\u03a3\u03a5\u03a6\u039f\u03a3 \u041c\u041e\u0421\u041a\u0412\u0410"_s,
        u"A\U0001F600B "_s + QChar(0xD800) + u" C"_s + QChar(0xDC00),
        u"\u1E9E Stra\u00dfe \u2C6F"_s,
    };
}

} // namespace

// The table-backed lower case gives Qt's own, one character at a time and in mixed texts:
// U+0130 (two units), letters beyond the table, surrogates and NUL go through Qt.
TEST(Text, ToLowerMatchesQt) {
    for (char16_t c = 0; c < 0x2000; ++c) {
        const QString s = QString(QChar(c)) + u"Ab" + QChar(c);
        ASSERT_EQ(text::toLower(s), s.toLower()) << int(c);
    }
    QList<QString> texts = lowerCaseTexts();
    texts << QString(QChar(0)) + u"NUL"_s;
    for (const QString& s : texts) {
        EXPECT_EQ(text::toLower(s), s.toLower()) << s.toStdString();
        EXPECT_EQ(text::toLower(s).isNull(), s.toLower().isNull()) << s.toStdString();
    }
}

// ASCII is lowered several units at a time: each kind of unit (the ends of the upper-case range
// and the characters beside them, accents the table lowers, one that lowers to two, one beyond
// the table) at every position of texts around the block size lowers as Qt lowers it.
TEST(Text, LowerCaseIsTheSameAtEveryPosition) {
    const QString specials[] = {u"A"_s,      u"Z"_s,      u"@"_s,      u"["_s,   u"`"_s,
                                u"\u00c9"_s, u"\u0130"_s, u"\u0800"_s, u"\x7f"_s};
    const QString filler = u"aB3 dE-Fg"_s;
    TextArena arena;
    for (const QString& special : specials) {
        for (int length = 1; length <= 19; ++length) {
            for (int at = 0; at < length; ++at) {
                QString s;
                for (int i = 0; i < length; ++i)
                    s += i == at ? special : QString(filler[i % filler.size()]);
                ASSERT_EQ(text::toLower(s), s.toLower()) << "length " << length << " at " << at;
                ASSERT_EQ(text::toLowerIn(arena, s), s.toLower()) << "length " << length << " at " << at;
            }
        }
    }
}

// The arena and buffer forms give the same lower case as toLower: a plan's sort titles and
// family keys are written through them. Texts the table cannot lower alone go through Qt.
TEST(Text, LowerCaseIntoAnArenaOrABufferMatchesToLower) {
    QList<QString> texts = lowerCaseTexts();
    texts << u"\uff26\uff32 \u00c0\u07ff\u0800"_s << QString(5000, u'A');
    TextArena arena;
    for (const QString& s : texts) {
        const QString want = text::toLower(s);
        const QString got = text::toLowerIn(arena, s);
        EXPECT_EQ(got, want) << s.toStdString();
        EXPECT_EQ(got.isNull(), want.isNull()) << s.toStdString();
        std::u16string room(size_t(s.size()), u'\0');
        if (text::lowerInto(room.data(), s))
            EXPECT_EQ(QStringView(room.data(), s.size()), want) << s.toStdString();
        else // only for texts with a unit beyond the table or one that lowers to two
            EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](QChar c) {
                return c.unicode() >= 0x800 || c == u'\u0130';
            })) << s.toStdString();
    }
}

// The letter in either case, or a unit beyond ASCII, found at every position of texts around the
// eight-unit step; a text of other ASCII units, and the units beside the letter, hold none.
TEST(Text, HoldsLetterOrBeyondAsciiAtEveryPosition) {
    const std::pair<char16_t, bool> units[] = {{u't', true},   {u'T', true},   {0x80, true},  {0xE9, true},
                                               {0x2019, true}, {0xD83D, true}, {u's', false}, {u'u', false},
                                               {u'S', false},  {u'U', false},  {u'4', false}, {0x7F, false},
                                               {0x14, false}};
    for (const auto& [unit, holds] : units) {
        for (qsizetype length = 1; length <= 19; ++length) {
            for (qsizetype at = 0; at < length; ++at) {
                QString s(length, u'a');
                s[at] = QChar(unit);
                ASSERT_EQ(text::holdsLetterOrBeyondAscii(s, u't'), holds)
                    << int(unit) << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_FALSE(text::holdsLetterOrBeyondAscii(QStringView(), u't'));
    EXPECT_FALSE(text::holdsLetterOrBeyondAscii(u"FR - Film 123 (2019)", u't'));
    EXPECT_TRUE(text::holdsLetterOrBeyondAscii(u"FR - Film 123 (2019)", u'f'));
}
