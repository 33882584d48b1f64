#pragma once

// Hand-written scanners behind the on-demand title rules. They run for every row of large
// catalogues, so the simple class tests of the title patterns are scanned here over UTF-16
// with ECMAScript semantics: \s is the ECMAScript white space, \b and \w are ASCII-only
// unless a function says otherwise.

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv::vod_title_scan {

// ECMAScript \s: the record white space without NEL (U+0085).
bool isEcmaSpace(char16_t c);
// ECMAScript \w: [A-Za-z0-9_].
inline bool isAsciiWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
inline bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
inline bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// One of the language-prefix separators: | : ： - – —
bool isLangPrefixSeparator(char16_t c);

// "^([A-Za-z]{2,3})\s*([|:：\-–—])\s*" on the text as given.
struct LangPrefix {
    QStringView code;   // group 1
    char16_t separator; // group 2
    qsizetype end;      // end of the whole match
};
std::optional<LangPrefix> scanLangPrefix(QStringView s);

// "^\[\s*([A-Za-z]{2,3}|MULTI-?LANG)\s*\]", case-insensitive: group 1.
std::optional<QStringView> scanCategoryLangTag(QStringView s);

// The first "\b((?:19|20)\d{2})\b".
std::optional<int> scanYear(QStringView s);

// An ASCII-only upper-case copy is enough for the tag haystacks' pre-checks; this tells
// whether `word` stands in `s` with ASCII word boundaries on both sides.
bool containsAsciiWord(QStringView s, QStringView word);

// The text without the record white space (text::trim's set) at both ends, without copying.
QStringView trimmedView(QStringView s);

// Text with every ECMAScript white-space run replaced by one blank, then trimmed.
QString collapseSpaces(QStringView s);

} // namespace zelv::vod_title_scan
