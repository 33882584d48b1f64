#pragma once

// The character classes of every hand-written scanner. They run per character on channel
// names and titles, so they are constexpr and inline; each class is written once here.

#include <QStringView>

namespace zelv::text {

constexpr bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
constexpr bool isAsciiUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}
constexpr bool isAsciiLower(char16_t c) {
    return c >= u'a' && c <= u'z';
}
constexpr bool isAsciiLetter(char16_t c) {
    return isAsciiLower(c) || isAsciiUpper(c);
}
constexpr bool isAsciiAlnum(char16_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
// a-z and 0-9 only: the characters a lower-cased compact form keeps.
constexpr bool isAsciiLowerOrDigit(char16_t c) {
    return isAsciiLower(c) || isAsciiDigit(c);
}
// ECMAScript \w without Unicode mode: [A-Za-z0-9_].
constexpr bool isAsciiWordChar(char16_t c) {
    return isAsciiAlnum(c) || c == u'_';
}
// [A-Za-z0-9_-]: the characters of ids that name files, and of header-like names.
constexpr bool isAsciiIdChar(char16_t c) {
    return isAsciiWordChar(c) || c == u'-';
}
constexpr bool isAsciiHexDigit(char16_t c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
constexpr char16_t toAsciiUpper(char16_t c) {
    return isAsciiLower(c) ? char16_t(c - 32) : c;
}
constexpr char16_t toAsciiLower(char16_t c) {
    return isAsciiUpper(c) ? char16_t(c + 32) : c;
}

// "-", en dash and em dash: the dashes titles and channel names separate words with.
constexpr bool isDash(char16_t c) {
    return c == u'-' || c == u'\u2013' || c == u'\u2014';
}
// The separators after a language prefix ("EN | Title"): | : ： and the dashes.
constexpr bool isLanguagePrefixSeparator(char16_t c) {
    return c == u'|' || c == u':' || c == u'\uFF1A' || isDash(c);
}

// ECMAScript \s (WhiteSpace and LineTerminator): ASCII 9-13 and space, NBSP, the Unicode
// space separators, line and paragraph separators and the byte-order mark. No NEL.
constexpr bool isEcmaSpace(char16_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0) return false;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// White space as the records' rules mean it (what text::trim removes): ECMAScript's \s plus
// NEL (U+0085).
constexpr bool isSpace(char16_t c) {
    return c == 0x85 || isEcmaSpace(c);
}

// Not empty, and only ASCII digits.
constexpr bool isAsciiDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!isAsciiDigit(c.unicode())) return false;
    return true;
}
// Not empty, and only ASCII letters.
constexpr bool isAsciiLetters(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!isAsciiLetter(c.unicode())) return false;
    return true;
}

} // namespace zelv::text
