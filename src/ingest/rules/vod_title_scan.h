#pragma once

// Hand-written scanners behind the on-demand title rules. They run for every row of large
// catalogues, so the simple class tests of the title patterns are scanned here over UTF-16
// with ECMAScript semantics: \s is the ECMAScript white space, \b and \w are ASCII-only
// unless a function says otherwise.

#include "base/text_scan.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zelv::vod_title_scan {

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
inline QStringView trimmedView(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && text::isSpace(s[b].unicode()))
        ++b;
    while (e > b && text::isSpace(s[e - 1].unicode()))
        --e;
    return s.sliced(b, e - b);
}

// Text with every ECMAScript white-space run replaced by one blank, then trimmed.
QString collapseSpaces(QStringView s);
// The same lower-cased, as QString::toLower lower-cases it.
QString collapseSpacesLower(QStringView s);

} // namespace zelv::vod_title_scan
