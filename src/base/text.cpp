#include "base/text.h"

#include "base/text_arena.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace zelv::text {

QString trim(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isSpace(s.at(b).unicode()))
        ++b;
    while (e > b && isSpace(s.at(e - 1).unicode()))
        --e;
    if (b == 0 && e == s.size()) return s;
    return s.mid(b, e - b);
}

QString trimLeft(const QString& s) {
    qsizetype b = 0;
    while (b < s.size() && isSpace(s.at(b).unicode()))
        ++b;
    return b == 0 ? s : s.mid(b);
}

QString trimRight(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && isSpace(s.at(e - 1).unicode()))
        --e;
    return e == s.size() ? s : s.left(e);
}

namespace {

// The lower case of each unit below U+0800 as QString::toLower makes it; 0 where that is not
// one unit (U+0130 lowers to two).
struct LowerTable {
    static constexpr char16_t kEnd = 0x800;
    char16_t lower[kEnd];
    LowerTable() {
        for (char16_t c = 0; c < kEnd; ++c) {
            const QString l = QString(QChar(c)).toLower();
            lower[c] = l.size() == 1 ? l.at(0).unicode() : 0;
        }
    }
};

const LowerTable& lowerTable() {
    static const LowerTable table;
    return table;
}

} // namespace

#if defined(__SSE2__)
namespace {

// Lowers the eight units at `in` as ASCII into `out`, stored whole: returns how many of them
// lead as ASCII (the rest is for the caller to write over).
inline int lowerAsciiBlock(const char16_t* in, char16_t* out) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(short(0xFF80)));
    const unsigned ascii = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16('A' - 1)),
                                        _mm_cmplt_epi16(units, _mm_set1_epi16('Z' + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi16(units, _mm_and_si128(upper, _mm_set1_epi16(32))));
    return ascii == 0xFFFF ? 8 : __builtin_ctz(~ascii) / 2;
}

} // namespace
#endif

bool isAscii(QStringView s) {
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
    char16_t any = 0;
#if defined(__SSE2__)
    __m128i high = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8)
        high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(high, _mm_set1_epi16(short(0xFF80))),
                                          _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    for (; i < n; ++i)
        any |= p[i];
    return any < 0x80;
}

bool holdsLetterOrBeyondAscii(QStringView s, char16_t lower) {
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi16(short(lower));
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i letter = _mm_cmpeq_epi16(_mm_or_si128(units, _mm_set1_epi16(0x20)), want);
        const __m128i ascii =
            _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
        if (_mm_movemask_epi8(_mm_andnot_si128(letter, ascii)) != 0xFFFF) return true;
    }
#endif
    for (; i < n; ++i)
        if (p[i] >= 0x80 || (p[i] | 0x20) == lower) return true;
    return false;
}

qsizetype indexOfEither(const char16_t* s, qsizetype from, qsizetype end, char16_t a, char16_t b) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; i + 8 <= end; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned hit = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, wantA), _mm_cmpeq_epi16(units, wantB))));
        if (hit != 0) return i + __builtin_ctz(hit) / 2;
    }
#endif
    while (i < end && s[i] != a && s[i] != b)
        ++i;
    return i;
}

bool lowerInto(char16_t* out, QStringView s) {
    const char16_t* p = s.utf16();
    const LowerTable& t = lowerTable();
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
#if defined(__SSE2__)
        // ASCII lowers as ASCII: eight units at a time, the block stored whole and only its
        // leading ASCII units counted (the rest is written over next, inside the room of s).
        while (i + 8 <= n) {
            const int run = lowerAsciiBlock(p + i, out + i);
            i += run;
            if (run < 8) break;
        }
        if (i >= n) break;
#endif
        const char16_t c = p[i];
        if (c >= LowerTable::kEnd || t.lower[c] == 0) return false;
        out[i] = t.lower[c];
    }
    return true;
}

namespace {

// Where the first unit that lowers to another stands: the size when none does, -1 when one
// needs Qt's own rules.
qsizetype firstLowered(const char16_t* p, qsizetype n) {
    const LowerTable& t = lowerTable();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= LowerTable::kEnd || t.lower[c] == 0) return -1;
        if (t.lower[c] != c) return i;
    }
    return n;
}

} // namespace

QString toLowerIn(TextArena& arena, const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    const qsizetype first = firstLowered(p, n);
    if (first < 0) return arena.copy(s.toLower());
    if (first == n) return s;
    char16_t* o = arena.room(n);
    std::copy(p, p + first, o);
    if (!lowerInto(o + first, QStringView(p + first, n - first))) {
        arena.finish(0);
        return arena.copy(s.toLower());
    }
    return arena.finish(n);
}

QString toLower(const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    const qsizetype first = firstLowered(p, n);
    if (first < 0) return s.toLower();
    if (first == n) return s;
    QString out(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    std::copy(p, p + first, o);
    if (!lowerInto(o + first, QStringView(p + first, n - first))) return s.toLower();
    return out;
}

bool isBlank(const QString& s) {
    for (QChar c : s)
        if (!isSpace(c.unicode())) return false;
    return true;
}

std::optional<QString> trimmedOrNull(const std::optional<QString>& s) {
    if (!s) return std::nullopt;
    QString t = trim(*s);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

} // namespace zelv::text

namespace zelv::text {

// SQLite's tables are those of Unicode 6.1: a code point unknown to that version counts as a
// token character and keeps its case, whatever later versions made of it.
static bool unknownToUnicode61(char32_t c) {
    const auto v = QChar::unicodeVersion(c);
    return v == QChar::Unicode_Unassigned || v > QChar::Unicode_6_1 ||
           QChar::category(c) == QChar::Other_NotAssigned;
}

static bool computedIsSearchTokenChar(char32_t c);
static char32_t computedFoldSearchChar(char32_t c);

namespace {

// Both answers for the code points below U+0800 (the Latin, Greek and Cyrillic letters of most
// titles), worked out once: the Unicode tables and a decomposition text per letter cost more
// than the rest of a title's folding.
constexpr char32_t kTableEnd = 0x800;
struct SearchCharTable {
    char32_t fold[kTableEnd];
    bool token[kTableEnd];
    SearchCharTable() {
        for (char32_t c = 0; c < kTableEnd; ++c) {
            fold[c] = computedFoldSearchChar(c);
            token[c] = computedIsSearchTokenChar(c);
        }
    }
};

const SearchCharTable& searchCharTable() {
    static const SearchCharTable table;
    return table;
}

} // namespace

bool isSearchTokenChar(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    if (c < kTableEnd) return searchCharTable().token[c];
    return computedIsSearchTokenChar(c);
}

static bool computedIsSearchTokenChar(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    // SQLite reads U+FFFE, U+FFFF and lone surrogates as U+FFFD, a symbol.
    if (c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (unknownToUnicode61(c)) return true;
    // Characters whose category changed after Unicode 6.1: SQLite keeps the old one.
    if (c == 0x1885 || c == 0x1886) return true; // Mongolian Ali Gali baluda: letters then
    if ((c >= 0x19B0 && c <= 0x19C0) || c == 0x19C8 || c == 0x19C9 || c == 0x1CF2 || c == 0x1CF3)
        return false; // New Tai Lue vowel signs, Vedic ardhavisarga: spacing marks then
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}

// The combining marks that unicode61 treats as diacritics: inside a token they vanish instead
// of separating it. Every other mark separates tokens (so do Devanagari vowel signs).
static bool isDroppedDiacritic(char32_t c) {
    if (c < 0x300 || c > 0x331) return false;
    constexpr uint32_t kLow = 0x08029FDF;  // U+0300..U+031F
    constexpr uint32_t kHigh = 0x000361F8; // U+0320..U+0331
    return c < 0x320 ? (kLow >> (c - 0x300)) & 1u : (kHigh >> (c - 0x320)) & 1u;
}

char32_t foldSearchChar(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < kTableEnd) return searchCharTable().fold[c];
    return computedFoldSearchChar(c);
}

static char32_t computedFoldSearchChar(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (unknownToUnicode61(c)) return c;
    const char32_t f = QChar::toCaseFolded(c);
    // "remove_diacritics 1" folds a letter only when it is one ASCII letter and one mark
    // ("é", "İ"); letters with two marks ("ǖ", "ệ") or a non-ASCII base ("ǿ", "ά", "ё") stay.
    if (QChar::decompositionTag(f) == QChar::Canonical) {
        const QString d = QChar::decomposition(f);
        if (d.size() == 2 && d.at(0).unicode() < 0x80 && d.at(0).isLetter() &&
            isDroppedDiacritic(d.at(1).unicode()))
            return d.at(0).toLower().unicode();
    }
    return f;
}

template <typename Fn> static void forEachCodePoint(QStringView s, Fn&& fn) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        fn(c);
    }
}

static void appendCodePoint(QString& out, char32_t c) {
    if (c >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Folds s into out from unit `start` on, out holding room for all of s there; answers the end.
static qsizetype foldInto(QString& out, qsizetype start, QStringView s) {
    // Folding never lengthens the text (a code point stays in its plane or loses its mark), so
    // the output is written into one buffer: this runs for every channel a plan lists.
    char16_t* begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin + start;
    forEachCodePoint(s, [&](char32_t c) {
        if (c < 0x80) {
            *o++ = char16_t((c >= 'A' && c <= 'Z') ? c + 32 : c);
            return;
        }
        if (isDroppedDiacritic(c)) return;
        const char32_t f = isSearchTokenChar(c) ? foldSearchChar(c) : c;
        if (f >= 0x10000) {
            if (c < 0x10000) {
                // Not in the tables today; room for the second unit all the same.
                const qsizetype at = o - begin;
                out.resize(out.size() + 1);
                begin = reinterpret_cast<char16_t*>(out.data());
                o = begin + at;
            }
            *o++ = QChar::highSurrogate(f);
            *o++ = QChar::lowSurrogate(f);
        } else {
            *o++ = char16_t(f);
        }
    });
    return o - begin;
}

qsizetype foldForSearchInto(char16_t* out, QStringView s) {
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    char16_t* o = out;
    for (qsizetype i = 0; i < n; ++i) {
#if defined(__SSE2__)
        // Eight units at a time while they are ASCII: the block is lowered and stored whole,
        // and only its leading ASCII units count (the rest is written over next). Each unit
        // read makes at most one, so the store stays inside the room of the text.
        while (i + 8 <= n) {
            const int run = lowerAsciiBlock(p + i, o);
            o += run;
            i += run;
            if (run < 8) break;
        }
        if (i >= n) break;
#endif
        char32_t c = p[i];
        if (c < 0x80) {
            // Titles are mostly ASCII: no code point is put together for them.
            *o++ = char16_t(c + ((c - 'A' < 26u) ? 32 : 0));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
        if (isDroppedDiacritic(c)) continue;
        const char32_t f = isSearchTokenChar(c) ? foldSearchChar(c) : c;
        if (f >= 0x10000) {
            if (c < 0x10000) return -1; // one unit folded to two: no room
            *o++ = QChar::highSurrogate(f);
            *o++ = QChar::lowSurrogate(f);
        } else {
            *o++ = char16_t(f);
        }
    }
    return o - out;
}

QString foldForSearch(QStringView s) {
    QString out(s.size(), Qt::Uninitialized);
    const qsizetype n = foldForSearchInto(reinterpret_cast<char16_t*>(out.data()), s);
    out.truncate(n >= 0 ? n : foldInto(out, 0, s));
    return out;
}

void appendFoldedForSearch(QString& out, QStringView s) {
    const qsizetype start = out.size();
    out.resize(start + s.size());
    const qsizetype n = foldForSearchInto(reinterpret_cast<char16_t*>(out.data()) + start, s);
    out.truncate(n >= 0 ? start + n : foldInto(out, start, s));
}

QStringList searchTokens(QStringView s) {
    QStringList tokens;
    QString current;
    forEachCodePoint(s, [&](char32_t c) {
        if (isDroppedDiacritic(c)) return;
        if (isSearchTokenChar(c)) {
            appendCodePoint(current, foldSearchChar(c));
            return;
        }
        if (!current.isEmpty()) {
            tokens.push_back(current);
            current.clear();
        }
    });
    if (!current.isEmpty()) tokens.push_back(current);
    return tokens;
}

} // namespace zelv::text

namespace zelv::text {

QString formatBytes(int64_t bytes) {
    if (bytes < 1) return QStringLiteral("0 B");
    static const char* units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const QString number =
        value < 10 && unit > 0 ? QString::number(value, 'f', 1) : QString::number(std::llround(value));
    return number + u' ' + QLatin1String(units[unit]);
}

} // namespace zelv::text
