/*
 * Compares the hand-written character scanners with Regex or with plain range arithmetic over the
 * 16-bit code units, so that a scanner can replace its pattern without changing a result. Small
 * tables then pin the edges of the space class and the whole-text tests. A change to a scanner
 * must keep it equal to the pattern beside it in the case table.
 */
#include "base/regex.h"
#include "base/text_scan.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelv;

namespace {

// A lone surrogate is not a character a pattern can match.
bool isSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

// The scanners stand in for ECMAScript classes of the rule patterns: every code unit must be
// classed as the pattern class classes it.
TEST(TextScan, ClassesAgreeWithTheirPatternOnEveryCodeUnit) {
    // Each pattern is anchored at both ends and matches exactly one unit, so a test on a one-unit
    // text gives the class membership directly.
    struct Case {
        const char16_t* pattern;
        bool (*scan)(char16_t);
    } cases[] = {
        {u"^\\s$", text::isEcmaSpace},
        {u"^[\\s\\u0085]$", text::isSpace},
        {u"^\\d$", text::isAsciiDigit},
        {u"^\\w$", text::isAsciiWordChar},
        {u"^[A-Za-z]$", text::isAsciiLetter},
        {u"^[A-Za-z0-9]$", text::isAsciiAlnum},
        {u"^[a-z0-9]$", text::isAsciiLowerOrDigit},
        {u"^[A-Za-z0-9_-]$", text::isAsciiIdChar},
        {u"^[0-9A-Fa-f]$", text::isAsciiHexDigit},
        {u"^[-–—]$", text::isDash},
        {u"^[|:：\\-–—]$", text::isLanguagePrefixSeparator},
    };
    for (const Case& c : cases) {
        const Regex re(c.pattern);
        int mismatches = 0;
        // The counter is wider than a code unit: a char16_t would wrap from 0xFFFF to 0 and the
        // loop would never end.
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            const auto ch = char16_t(u);
            if (isSurrogate(ch)) continue;
            const bool want = re.test(QStringView(&ch, 1));
            // Each difference is counted, but only the first three are reported, so a badly wrong
            // class does not flood the output. The increment must come before the limit is
            // compared.
            if (c.scan(ch) != want && ++mismatches <= 3)
                ADD_FAILURE() << QString::fromUtf16(c.pattern).toStdString() << " at U+" << std::hex
                              << unsigned(u);
        }
        EXPECT_EQ(mismatches, 0) << QString::fromUtf16(c.pattern).toStdString();
    }
}

TEST(TextScan, RecordSpaceIsEcmaSpacePlusNel) {
    // The difference callers rely on: trimming removes NEL, ECMAScript's \s keeps it. Every
    // other code unit is classed alike by both.
    std::vector<unsigned> differing;
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto c = char16_t(u);
        if (text::isSpace(c) != text::isEcmaSpace(c)) differing.push_back(unsigned(u));
    }
    // Exactly one unit may differ. An extra difference, or none, fails here.
    EXPECT_EQ(differing, std::vector<unsigned>{0x85});
    EXPECT_TRUE(text::isSpace(0x85));
    EXPECT_FALSE(text::isEcmaSpace(0x85));

    // The table holds edges of the space ranges: 0x08 and 0x0E lie just outside 0x09 to 0x0D, and
    // 0x200B just after 0x200A. NEL is left out, which is why one expected value serves both
    // functions.
    struct Case {
        char16_t c;
        bool space;
    } cases[] = {
        {0x09, true},   {0x0D, true},    {0x20, true},    {0xA0, true},    {0x1680, true}, {0x2000, true},
        {0x200A, true}, {0x2028, true},  {0x202F, true},  {0x3000, true},  {0xFEFF, true}, {0x08, false},
        {0x0E, false},  {0x200B, false}, {0x180E, false}, {0x2060, false}, {u'a', false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(text::isSpace(k.c), k.space) << std::hex << unsigned(k.c);
        EXPECT_EQ(text::isEcmaSpace(k.c), k.space) << std::hex << unsigned(k.c);
    }
}

TEST(TextScan, AsciiCaseMappingTouchesOnlyAsciiLetters) {
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto c = char16_t(u);
        // Upper and lower case ASCII letters lie 32 apart: a is 0x61 and A is 0x41. Units outside
        // the range must come back unchanged.
        const char16_t up = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        const char16_t low = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        ASSERT_EQ(text::toAsciiUpper(c), up) << unsigned(u);
        ASSERT_EQ(text::toAsciiLower(c), low) << unsigned(u);
    }
    // These letters have case mappings in Unicode that the ASCII functions must ignore. Being
    // checked at compile time, both functions have to stay constexpr.
    static_assert(text::toAsciiUpper(u'ß') == u'ß' && text::toAsciiLower(u'İ') == u'İ');
}

TEST(TextScan, WholeTextTestsRefuseEmptyText) {
    struct Case {
        const char16_t* in;
        bool digits;
        bool letters;
    } cases[] = {
        {u"", false, false},    {u"0123456789", true, false}, {u"abcXYZ", false, true},
        {u"12a", false, false}, {u"١٢٣", false, false},       {u"é", false, false},
        {u" 1", false, false},  {u"Z", false, true},
    };
    // Empty text is refused by both, although "all characters are digits" would hold for it
    // trivially. The Arabic-Indic digits and é are refused too, since only ASCII counts.
    for (const Case& c : cases) {
        const QStringView s(c.in);
        EXPECT_EQ(text::isAsciiDigits(s), c.digits) << s.toString().toStdString();
        EXPECT_EQ(text::isAsciiLetters(s), c.letters) << s.toString().toStdString();
    }
}
