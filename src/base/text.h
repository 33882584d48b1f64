#pragma once

// Small text helpers shared by every layer.

#include "base/text_scan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelv {
class TextArena;
}

namespace zelv::text {

// Trimming removes isSpace's set (base/text_scan.h).
QString trim(const QString& s);
QString trimLeft(const QString& s);
QString trimRight(const QString& s);
// Empty or only white space.
bool isBlank(const QString& s);
// The same text as s.toLower(), the letters below U+0800 read from a table made once (Qt's
// mapping is per character, and the tables behind it cost more than a title); s itself when
// nothing changes.
QString toLower(const QString& s);
// The same written at out (room for s.size() units) when every unit lowers to one from the
// table; false (out undefined) when one does not.
bool lowerInto(char16_t* out, QStringView s);
// The same written into the arena when it differs from s; s itself when nothing changes.
QString toLowerIn(TextArena& arena, const QString& s);
inline bool isBlank(const std::optional<QString>& s) {
    return !s || isBlank(*s);
}
// Present and not blank.
inline bool hasText(const std::optional<QString>& s) {
    return s && !isBlank(*s);
}
// The trimmed text, or nullopt when absent or blank.
std::optional<QString> trimmedOrNull(const std::optional<QString>& s);
// Whether every unit of s is ASCII, eight at a time: asked of every title and column a plan reads.
bool isAscii(QStringView s);
// Whether s holds the ASCII letter `lower` in either case, or any unit beyond ASCII: eight units
// a step, for the tests that let most titles skip a search for an id.
bool holdsLetterOrBeyondAscii(QStringView s, char16_t lower);
// Where the first unit a or b stands in s[from, end), else end: eight units a step, for scans
// that read most of a title or an address without finding either.
qsizetype indexOfEither(const char16_t* s, qsizetype from, qsizetype end, char16_t a, char16_t b);

} // namespace zelv::text

namespace zelv::text {

// The one search folding of the system (index and query, live and on-demand, grouping keys):
// it matches SQLite's "unicode61 remove_diacritics 1" tokenizer. Token characters are Unicode
// letters, digits and private-use characters; everything else separates tokens. Letters are
// case-folded and Latin letters lose their diacritics ("É" → "e"); other scripts keep theirs.
bool isSearchTokenChar(char32_t c);
char32_t foldSearchChar(char32_t c);
// Folds every token character of the text and keeps separators as they are.
QString foldForSearch(QStringView s);
// The same appended to out (code point by code point, so parts folded one after the other
// read as their joined text folded).
void appendFoldedForSearch(QString& out, QStringView s);
// The same written at out, which has room for s.size() units: answers the units written, or -1
// when a unit would fold to two (none does in today's tables; the callers above then make room).
qsizetype foldForSearchInto(char16_t* out, QStringView s);
// The folded tokens, in order. A text without token characters gives none.
QStringList searchTokens(QStringView s);

} // namespace zelv::text

namespace zelv::text {

// A byte count as screens show it: "0 B", "512 B", "1.5 KB", "10 MB", "2048 GB" (one decimal
// below ten in KB and up; GB is the largest unit).
QString formatBytes(int64_t bytes);

} // namespace zelv::text
