/*
 * Checks that Regex reads patterns with ECMAScript meaning and counts positions in UTF-16 units.
 * The tests go from single pattern forms and flags to captures, replacing, splitting and
 * whole-text matching, and end with a pattern that does not compile.
 */
#include "base/regex.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(Regex, TranslatesEcmaScriptForms) {
    // The hex digits of the escape may be in either case.
    const Regex u(u"\\u00e9t\\u00E9");
    EXPECT_TRUE(u.test(QStringLiteral("un été")));
    // \s covers NBSP and the BOM as in ECMAScript
    const Regex s(u"^a\\sb$");
    EXPECT_TRUE(s.test(QString::fromUtf16(u"a\u00a0b")));
    EXPECT_TRUE(s.test(QString::fromUtf16(u"a\ufeffb")));
    EXPECT_FALSE(s.test(QStringLiteral("a_b")));
    const Regex notS(u"^\\S+$");
    EXPECT_FALSE(notS.test(QString::fromUtf16(u"a\u2003b")));
    // $ is the end of the text only (no match before a final newline)
    EXPECT_FALSE(Regex(u"abc$").test(QStringLiteral("abc\n")));
    // With Multiline, $ also matches before a line break inside the text.
    EXPECT_TRUE(Regex(u"abc$", Regex::Multiline).test(QStringLiteral("abc\nx")));
    // . excludes \r and the line separators
    EXPECT_FALSE(Regex(u"^a.b$").test(QStringLiteral("a\rb")));
    EXPECT_TRUE(Regex(u"^a.b$", Regex::DotAll).test(QStringLiteral("a\rb")));
    // [^] matches any unit, a newline included, and [] below matches nothing. PCRE would instead
    // take the ] after the bracket as a member of the class.
    EXPECT_TRUE(Regex(u"^[^]$").test(QStringLiteral("\n")));
    EXPECT_FALSE(Regex(u"a[]").test(QStringLiteral("a]")));
    // \s inside a class
    EXPECT_TRUE(Regex(u"^[\\s,]+$").test(QString::fromUtf16(u", \u3000")));
}

TEST(Regex, LookbehindBackreferencesAndCaseFolding) {
    EXPECT_TRUE(Regex(u"(?<=\\bHD)\\d").test(QStringLiteral("HD1")));
    EXPECT_TRUE(Regex(u"^(\\w+) \\1$").test(QStringLiteral("bye bye")));
    // Case folding must reach beyond ASCII: É matches é here, and Δ matches δ below.
    const Regex accented(u"^école$", Regex::CaseInsensitive);
    EXPECT_TRUE(accented.test(QStringLiteral("ÉCOLE")));
    EXPECT_TRUE(Regex(u"^δ$", Regex::CaseInsensitive).test(QStringLiteral("Δ")));
}

TEST(Regex, MatchesCaptureAndReplace) {
    const Regex re(u"(\\d+)x(?<h>\\d+)?");
    auto m = re.firstMatch(QStringLiteral("size 1920x1080 and 3x"));
    ASSERT_TRUE(m);
    // "size " takes up units 0 to 4.
    EXPECT_EQ(m->start(), 5);
    EXPECT_EQ(m->captured(1), QStringLiteral("1920"));
    EXPECT_EQ(m->captured(u"h"), QStringLiteral("1080"));
    auto all = re.allMatches(QStringLiteral("size 1920x1080 and 3x"));
    ASSERT_EQ(all.size(), 2u);
    // The second match is "3x", where the optional group took no part. hasCaptured tells that
    // apart from a group that matched.
    EXPECT_FALSE(all[1].hasCaptured(2));
    // The replacement is inserted literally: $1 is not expanded to a capture.
    EXPECT_EQ(Regex(u"[,|/]").replaceAll(QStringLiteral("a,b|c/d"), QStringLiteral("$1")),
              QStringLiteral("a$1b$1c$1d"));
    // The callback's result replaces the whole match, so "2x3" becomes its second group, "3".
    EXPECT_EQ(re.replaceAllMapped(QStringLiteral("2x3"), [](const RegexMatch& mm) { return mm.captured(2); }),
              QStringLiteral("3"));
    // Indices count UTF-16 units
    auto e = Regex(u"x").firstMatch(QString::fromUtf16(u"\U0001F600x"));
    ASSERT_TRUE(e);
    // The emoji is a surrogate pair filling units 0 and 1, so x starts at 2.
    EXPECT_EQ(e->start(), 2);
}

TEST(Regex, SplitAndEmptyMatches) {
    EXPECT_EQ(Regex(u"[,|/]").split(QStringLiteral("a,,b")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // An empty pattern splits between the units and yields no empty piece at either end.
    EXPECT_EQ(Regex(u"").split(QStringLiteral("abc")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The three matches are an empty one at 0, "aa" at 1 and an empty one at the end, 3. The
    // search must step past an empty match or it would never advance.
    EXPECT_EQ(Regex(u"a*").allMatches(QStringLiteral("baa")).size(), 3u);
}

TEST(Regex, FullMatchAndInvalidPattern) {
    const Regex re(u"\\d+");
    EXPECT_TRUE(re.fullMatch(QStringLiteral("123")));
    // The digits alone would satisfy test; fullMatch also refuses the trailing letter.
    EXPECT_FALSE(re.fullMatch(QStringLiteral("123a")));
    const Regex bad(u"(unclosed");
    EXPECT_FALSE(bad.isValid());
    // An invalid pattern matches nothing and does not throw, so callers that need to tell the two
    // apart must ask isValid.
    EXPECT_FALSE(bad.test(QStringLiteral("unclosed")));
    EXPECT_FALSE(bad.errorString().isEmpty());
}
