/*
 * Checks how text and picture addresses that come from outside are limited before use. Text is
 * edited in place: control characters go, the length is capped, and the caller learns whether
 * anything changed. Addresses are judged by their scheme, with local files allowed only on
 * request.
 */
#include "ingest/rules/outside_text.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The limit counts UTF-16 units left after the controls are removed. "abc" plus the emoji is 5
// units; a cut at 4 would leave half a pair, so the result has 3 units.
TEST(OutsideText, BoundTextTable) {
    struct Case {
        const char* what;
        QString in;
        qsizetype max;
        bool lineBreaks;
        QString out;
    };
    const QString emoji = u"😀"_s; // two UTF-16 units
    const Case cases[] = {
        {"plain text stays", u"News HD"_s, 1024, false, u"News HD"_s},
        {"NUL and the C0 and C1 controls go", u"a\0b\x1B[31mc\u0085d"_s, 1024, false, u"ab[31mcd"_s},
        {"a tab becomes a space", u"a\tb"_s, 1024, false, u"a b"_s},
        {"a name loses its line breaks", u"a\r\nb"_s, 1024, false, u"ab"_s},
        {"a description keeps them, not the returns", u"a\r\nb"_s, 1024, true, u"a\nb"_s},
        {"cut at the limit", u"abcdef"_s, 4, false, u"abcd"_s},
        {"controls do not count towards it", u"\0\0abcdef"_s, 4, false, u"abcd"_s},
        {"a surrogate pair is never split", u"abc"_s + emoji, 4, false, u"abc"_s},
        {"a pair that fits stays", u"ab"_s + emoji, 4, false, u"ab"_s + emoji},
    };
    for (const Case& c : cases) {
        QString t = c.in;
        // The flag must be true exactly when the text differs afterwards, so a text that passes
        // untouched has to report no change.
        const bool changed = outside::boundText(t, c.max, c.lineBreaks);
        EXPECT_EQ(t, c.out) << c.what;
        EXPECT_EQ(changed, c.in != c.out) << c.what;
    }
    std::optional<QString> blank = u"\0\x01"_s;
    outside::boundName(blank);
    EXPECT_FALSE(blank) << "a text of controls alone ends absent";
}

// The scheme is compared as a whole and without regard to case or a leading space: " HTTPS:"
// passes, "httpx:" does not. The local flag admits file addresses and nothing more, so a bare path
// without a scheme is refused even then.
TEST(OutsideText, ArtworkSchemes) {
    struct Case {
        QString url;
        bool local; // named by a local list the user opened
        bool kept;
    };
    const Case cases[] = {
        {u"http://a/b.png"_s, false, true},      {u" HTTPS://a/b.png"_s, false, true},
        {u"file:///a/b.png"_s, false, false},    {u"file:///a/b.png"_s, true, true},
        {u"javascript:alert(1)"_s, true, false}, {u"data:image/png;base64,AA"_s, true, false},
        {u"qrc:/a.png"_s, true, false},          {u"/home/u/a.png"_s, true, false},
        {u"httpx://a"_s, false, false},          {u""_s, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outside::safeArtworkUrl(c.url, c.local).has_value(), c.kept) << c.url.toStdString();
    EXPECT_FALSE(outside::safeArtworkUrl(std::nullopt, true));
}

} // namespace
