#include "models/iptv/channel_quality.h"

#include "base/text.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelv {

namespace {

using Buffer = ChannelQuality::BaseTitleBuffer;

inline bool isDash(char16_t c) {
    return c == u'-' || c == u'\u2013' || c == u'\u2014';
}
// Separators a country prefix ends with: ":", "|", "-", "–", "—".
inline bool isPrefixSeparator(char16_t c) {
    return c == u':' || c == u'|' || isDash(c);
}
// Separators left dangling at the end once quality words are gone.
inline bool isTrailingSeparator(char16_t c) {
    return c == u'|' || c == u':' || c == u'/' || isDash(c);
}

// Up to eight upper-case ASCII characters packed into one integer, so that a word run is
// compared against the whole quality vocabulary with a switch.
constexpr uint64_t pack(std::string_view s) {
    uint64_t k = 0;
    for (char c : s)
        k = (k << 8) | uint8_t(c);
    return k;
}

// The packed upper-case form of s[b, e); 0 when the run is longer than eight characters.
inline uint64_t packRun(const char16_t* s, qsizetype b, qsizetype e) {
    if (e - b > 8) return 0;
    uint64_t k = 0;
    for (qsizetype i = b; i < e; ++i)
        k = (k << 8) | uint8_t(text::toAsciiUpper(s[i]));
    return k;
}

// ASCII-case-insensitive match of an upper-case word at s[i] (within end).
inline bool matchAt(const char16_t* s, qsizetype i, qsizetype end, std::string_view word) {
    if (end - i < qsizetype(word.size())) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (text::toAsciiUpper(s[i + qsizetype(k)]) != char16_t(word[k])) return false;
    return true;
}

inline qsizetype skipEsSpace(const char16_t* s, qsizetype i, qsizetype end) {
    while (i < end && text::isEcmaSpace(s[i]))
        ++i;
    return i;
}

// text::isAsciiWordChar from a table: the scans below ask it of every unit of every title.
constexpr std::array<bool, 128> kWordUnits = [] {
    std::array<bool, 128> t{};
    for (char16_t c = 0; c < 128; ++c)
        t[c] = text::isAsciiWordChar(c);
    return t;
}();

inline bool isWordUnit(char16_t c) {
    return c < 128 && kWordUnits[c];
}

inline qsizetype wordRunEnd(const char16_t* s, qsizetype i, qsizetype end) {
    while (i < end && isWordUnit(s[i]))
        ++i;
    return i;
}

// The first "[" or "(" in s[i, e), else e.
inline qsizetype tagOpenerAt(const char16_t* s, qsizetype i, qsizetype e) {
    return text::indexOfEither(s, i, e, u'[', u'(');
}

// "HD" at s[i] closing a word ("FULL HD"), the ASCII boundary after it included.
inline bool hdWordAt(const char16_t* s, qsizetype i, qsizetype end) {
    return matchAt(s, i, end, "HD") && (i + 2 == end || !text::isAsciiWordChar(s[i + 2]));
}

// ".265" at s[i] closing "H.265", the boundary after it included.
inline bool dot265At(const char16_t* s, qsizetype i, qsizetype end) {
    return i + 4 <= end && s[i] == u'.' && s[i + 1] == u'2' && s[i + 2] == u'6' && s[i + 3] == u'5' &&
           (i + 4 == end || !text::isAsciiWordChar(s[i + 4]));
}

// A quality word anywhere inside a bracketed tag (no word boundaries there):
// UHD|4K|FHD|HD|SD|HEVC|H\.?265|1080P?|720P?|2160P?|AUTO|STANDARD|BAS\s*D[EÉ]BIT, any case.
bool tagHasQualityWord(const char16_t* s, qsizetype b, qsizetype e) {
    for (qsizetype i = b; i < e; ++i) {
        switch (text::toAsciiUpper(s[i])) {
        case u'H': // UHD and FHD contain HD
            if (matchAt(s, i, e, "HD") || matchAt(s, i, e, "HEVC") || matchAt(s, i, e, "H265") ||
                matchAt(s, i, e, "H.265"))
                return true;
            break;
        case u'S':
            if (matchAt(s, i, e, "SD") || matchAt(s, i, e, "STANDARD")) return true;
            break;
        case u'4':
            if (matchAt(s, i, e, "4K")) return true;
            break;
        case u'1':
            if (matchAt(s, i, e, "1080")) return true;
            break;
        case u'7':
            if (matchAt(s, i, e, "720")) return true;
            break;
        case u'2':
            if (matchAt(s, i, e, "2160")) return true;
            break;
        case u'A':
            if (matchAt(s, i, e, "AUTO")) return true;
            break;
        case u'B':
            if (matchAt(s, i, e, "BAS")) {
                qsizetype k = skipEsSpace(s, i + 3, e);
                if (k < e && text::toAsciiUpper(s[k]) == u'D') {
                    ++k;
                    const char16_t ch = k < e ? s[k] : 0;
                    if ((text::toAsciiUpper(ch) == u'E' || ch == u'\u00C9' || ch == u'\u00E9') &&
                        matchAt(s, k + 1, e, "BIT"))
                        return true;
                }
            }
            break;
        default:
            break;
        }
    }
    return false;
}

// A bracketed or parenthesised tag holding a quality word becomes one blank. A tag
// runs from an opener to the first closer after it; when it holds no quality word, neither
// does any opener inside it, so the scan resumes after its closer.
// Returns whether any tag went.
bool removeQualityTags(const char16_t* s, qsizetype b, qsizetype e, Buffer& out) {
    bool removed = false;
    qsizetype i = b;
    while (i < e) {
        const qsizetype open = tagOpenerAt(s, i, e);
        out.append(s + i, open - i);
        if (open == e) return removed;
        i = open;
        qsizetype close = i + 1;
        while (close < e && s[close] != u']' && s[close] != u')')
            ++close;
        if (close == e) {
            out.append(s + i, e - i);
            return removed;
        }
        if (tagHasQualityWord(s, i + 1, close)) {
            out.append(u' ');
            removed = true;
        } else {
            out.append(s + i, close + 1 - i);
        }
        i = close + 1;
    }
    return removed;
}

// A leading channel number, "^\d+\s*[-–—]\s*". Returns the offset behind it (0 when absent).
qsizetype skipChannelNumber(const char16_t* s, qsizetype len) {
    qsizetype p = 0;
    while (p < len && text::isAsciiDigit(s[p]))
        ++p;
    if (p == 0) return 0;
    p = skipEsSpace(s, p, len);
    if (p == len || !isDash(s[p])) return 0;
    return skipEsSpace(s, p + 1, len);
}

// A country or language prefix at `from`, "^[A-Z]{2,3}(?:-[A-Z0-9]{2,12})*\s*[:|\-–—]\s*" in
// any case. The group repeats greedily; when the longest chain has no separator after it, a
// shorter chain is tried (its next "-" then serves as the separator).
qsizetype skipCountryPrefix(const char16_t* s, qsizetype from, qsizetype len) {
    qsizetype p = from;
    while (p < len && text::isAsciiLetter(s[p]))
        ++p;
    const qsizetype letters = p - from;
    if (letters < 2 || letters > 3) return from;
    QVarLengthArray<qsizetype, 8> chain;
    chain.append(p);
    while (p < len && s[p] == u'-') {
        qsizetype r = p + 1;
        while (r < len && text::isAsciiAlnum(s[r]))
            ++r;
        const qsizetype run = r - (p + 1);
        if (run < 2 || run > 12) break;
        p = r;
        chain.append(p);
    }
    for (qsizetype j = chain.size() - 1; j >= 0; --j) {
        const qsizetype q = skipEsSpace(s, chain[j], len);
        if (q < len && isPrefixSeparator(s[q])) return skipEsSpace(s, q + 1, len);
    }
    return from;
}

// One word run s[i, j): the length of the quality word that starts there (with its
// boundary after it), 0 when none. Case-insensitive: UHD|4K|2160P?|FHD|FULL\s*HD|1080P?|HD|
// 720P?|SD|480P?|360P?|HEVC|H\.?265|HQ|LQ|AUTO|STANDARD.
qsizetype qualityWordLength(const char16_t* s, qsizetype i, qsizetype j, qsizetype end) {
    switch (packRun(s, i, j)) {
    case pack("UHD"):
    case pack("4K"):
    case pack("2160"):
    case pack("2160P"):
    case pack("FHD"):
    case pack("FULLHD"):
    case pack("1080"):
    case pack("1080P"):
    case pack("HD"):
    case pack("720"):
    case pack("720P"):
    case pack("SD"):
    case pack("480"):
    case pack("480P"):
    case pack("360"):
    case pack("360P"):
    case pack("HEVC"):
    case pack("H265"):
    case pack("HQ"):
    case pack("LQ"):
    case pack("AUTO"):
    case pack("STANDARD"):
        return j - i;
    case pack("FULL"): {
        const qsizetype k = skipEsSpace(s, j, end);
        return (k > j && hdWordAt(s, k, end)) ? k + 2 - i : 0;
    }
    case pack("H"):
        return dot265At(s, j, end) ? j + 4 - i : 0;
    default:
        return 0;
    }
}

inline const char16_t* units(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
}

// The lower case of a text that is not ASCII, as QString::toLower makes it: read over the text
// in place (no copy first) and from the table of text::toLower, not through Qt's per-character
// mapping. Accented titles are common, and every channel's key lowers its title.
QString lowerOf(QStringView s) {
    return text::toLower(QString::fromRawData(reinterpret_cast<const QChar*>(s.utf16()), s.size()));
}

// normalizeKey of text written at w (room for text.size() units; lower-casing a non-ASCII text
// may change its length, so callers pass the lowered text). Returns the end.
char16_t* writeNormalizedKey(char16_t* w, QStringView s, bool asciiLower) {
    const char16_t* p = s.utf16();
    qsizetype b = 0, e = s.size();
    while (b < e && text::isSpace(p[b]))
        ++b;
    while (e > b && text::isSpace(p[e - 1]))
        --e;
    for (qsizetype i = b; i < e;) {
#if defined(__SSE2__)
        // Eight units at a time while none is white space but a lone blank between two others,
        // which stays as it is: every listed channel's key is written here.
        if (i + 8 <= e) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const auto within = [&units](int lo, int hi) {
                return _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(short(lo - 1))),
                                     _mm_cmplt_epi16(units, _mm_set1_epi16(short(hi + 1))));
            };
            // No white space from U+0021 to U+009F, nor from U+00A1 to U+167F.
            const __m128i plain = _mm_or_si128(within(0x21, 0x9F), within(0xA1, 0x167F));
            const __m128i blank = _mm_cmpeq_epi16(units, _mm_set1_epi16(' '));
            const unsigned lanes = unsigned(_mm_movemask_epi8(_mm_packs_epi16(plain, blank)));
            const unsigned word = lanes & 0xFF, gap = lanes >> 8;
            const unsigned kept = word | (gap & (word << 1) & (word >> 1));
            const int run = __builtin_ctz(~kept);
            if (run > 0) {
                __m128i out = units;
                if (asciiLower) out = _mm_add_epi16(out, _mm_and_si128(within('A', 'Z'), _mm_set1_epi16(32)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), out);
                w += run;
                i += run;
                if (run == 8) continue;
            }
        }
#endif
        char16_t c = p[i];
        if (text::isEcmaSpace(c)) {
            while (i < e && text::isEcmaSpace(p[i]))
                ++i;
            *w++ = u' ';
            continue;
        }
        if (asciiLower) c = text::toAsciiLower(c);
        *w++ = c;
        ++i;
    }
    return w;
}

// prefix + normalizeKey(text) in one allocation.
QString normalizedKeyWithPrefix(QStringView prefixA, QStringView prefixB, QStringView text) {
    QString lowered;
    QStringView s = text;
    const bool ascii = text::isAscii(text);
    if (!ascii) {
        lowered = lowerOf(text);
        s = lowered;
    }
    QString out(prefixA.size() + prefixB.size() + s.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* w = std::copy_n(prefixA.utf16(), prefixA.size(), begin);
    w = std::copy_n(prefixB.utf16(), prefixB.size(), w);
    w = writeNormalizedKey(w, s, ascii);
    out.truncate(w - begin);
    return out;
}

// The same, appended to out.
void appendNormalizedKeyWithPrefix(std::u16string& out, QStringView prefixA, QStringView prefixB,
                                   QStringView text) {
    QString lowered;
    Buffer loweredRoom;
    QStringView s = text;
    const bool ascii = text::isAscii(text);
    if (!ascii) {
        // Accented names are common: lowered from the table into the stack, not into a text.
        loweredRoom.resize(text.size());
        if (text::lowerInto(loweredRoom.data(), text)) {
            s = QStringView(loweredRoom.data(), text.size());
        } else {
            lowered = lowerOf(text);
            s = lowered;
        }
    }
    const size_t at = out.size();
    out.resize(at + size_t(prefixA.size() + prefixB.size() + s.size()));
    char16_t* const begin = out.data() + at;
    char16_t* w = std::copy_n(prefixA.utf16(), prefixA.size(), begin);
    w = std::copy_n(prefixB.utf16(), prefixB.size(), w);
    w = writeNormalizedKey(w, s, ascii);
    out.resize(size_t(w - out.data()));
}

QString trimmedText(const std::optional<QString>& s) {
    return s ? text::trim(*s) : QString();
}

// Lower-case forms compared code unit by code unit.
int compareLowerCase(const QString& a, const QString& b) {
    if (text::isAscii(a) && text::isAscii(b)) {
        const qsizetype n = std::min(a.size(), b.size());
        const char16_t* pa = units(a);
        const char16_t* pb = units(b);
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t x = text::toAsciiLower(pa[i]), y = text::toAsciiLower(pb[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    const int c = QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

enum QualityFlag : unsigned {
    kUhd = 1u << 0,
    kFhd = 1u << 1,
    kHd = 1u << 2,
    kAuto = 1u << 3,
    kHevc = 1u << 4,
    kH265 = 1u << 5,
    kSd = 1u << 6,
    kLd = 1u << 7,
};

// The word run s[i, j) as both scans read it: the length of the quality word that starts there
// (qualityWordLength) and the flags qualityFlagsOfUpper takes from it and from the runs that
// word spans ("FULL HD" is FHD and HD).
struct RunQuality {
    qsizetype length = 0;
    unsigned flags = 0;
};

// The ASCII characters a quality word (or "BAS") starts with, in either case.
constexpr std::array<bool, 128> kQualityWordStarts = [] {
    std::array<bool, 128> t{};
    for (char c : std::string_view("UFHASL1234567B"))
        t[size_t(uint8_t(c))] = t[size_t(uint8_t(c) | 0x20)] = true;
    return t;
}();

[[gnu::always_inline]] inline RunQuality runQuality(const char16_t* s, qsizetype i, qsizetype j,
                                                    qsizetype end) {
    // Most words of a name start with some other character: no packing for them.
    if (!kQualityWordStarts[s[i]]) return {};
    unsigned ld = 0;
    // \bBAS\s*D needs no boundary after the D and may sit in a longer run.
    if ((s[i] | 0x20) == u'b' && matchAt(s, i, j, "BAS")) {
        if (j - i > 3) {
            if (text::toAsciiUpper(s[i + 3]) == u'D') ld = kLd;
        } else {
            const qsizetype k = skipEsSpace(s, j, end);
            if (k < end && text::toAsciiUpper(s[k]) == u'D') ld = kLd;
        }
    }
    const qsizetype n = j - i;
    switch (packRun(s, i, j)) {
    case pack("UHD"):
    case pack("4K"):
    case pack("2160"):
    case pack("2160P"):
        return {n, kUhd};
    case pack("FHD"):
    case pack("1080"):
    case pack("1080P"):
    case pack("FULLHD"):
        return {n, kFhd};
    case pack("FULL"): {
        const qsizetype k = skipEsSpace(s, j, end);
        if (k > j && hdWordAt(s, k, end)) return {k + 2 - i, kFhd | kHd};
        return {};
    }
    case pack("HD"):
    case pack("720"):
    case pack("720P"):
        return {n, kHd};
    case pack("AUTO"):
        return {n, kAuto};
    case pack("HEVC"):
        return {n, kHevc};
    case pack("H265"):
        return {n, kH265};
    case pack("H"):
        if (dot265At(s, j, end)) return {j + 4 - i, kH265};
        return {};
    case pack("SD"):
    case pack("480"):
    case pack("480P"):
    case pack("360"):
    case pack("360P"):
    case pack("STANDARD"):
        return {n, kSd};
    case pack("HQ"):
    case pack("LQ"):
        return {n, 0};
    default:
        return {0, ld};
    }
}

// Which quality patterns the upper-cased title matches, in one pass over its word runs.
unsigned qualityFlagsOfUpper(const char16_t* s, qsizetype len) {
    unsigned flags = 0;
    for (qsizetype i = 0; i < len;) {
        if (!isWordUnit(s[i])) {
            ++i;
            continue;
        }
        const qsizetype j = wordRunEnd(s, i, len);
        flags |= runQuality(s, i, j, len).flags;
        i = j;
    }
    return flags;
}

// The BMP characters whose upper case holds an ASCII character ("ß" → "SS", "ſ" → "S",
// "ﬁ" → "FI" …), found once from Qt's own case tables (a millisecond). No supplementary
// character upper-cases to ASCII.
const std::bitset<65536>& upperCaseReachesAscii() {
    static const std::bitset<65536> table = [] {
        std::bitset<65536> t;
        QString one(1, QChar());
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            one[0] = QChar(char16_t(c));
            for (QChar u : one.toUpper())
                if (u.unicode() < 0x80) t.set(c);
        }
        return t;
    }();
    return table;
}

// The patterns read the title in upper case. Upper-casing only matters where it can create
// ASCII characters; other non-ASCII characters are neither word characters nor white space
// before and after, so the title is scanned as it is.
unsigned qualityFlags(QStringView title) {
    bool plain = true;
    const char16_t* const p = title.utf16();
    const qsizetype n = title.size();
    for (qsizetype i = 0; i < n;) {
#if defined(__SSE2__)
        // ASCII eight units at a time: only the other units are looked up.
        if (i + 8 <= n) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const unsigned ascii = unsigned(_mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128())));
            if (ascii == 0xFFFF) {
                i += 8;
                continue;
            }
            i += __builtin_ctz(~ascii) / 2;
        }
#endif
        const char16_t c = p[i++];
        if (c >= 0x80 && upperCaseReachesAscii().test(c)) {
            plain = false;
            break;
        }
    }
    if (plain) return qualityFlagsOfUpper(title.utf16(), title.size());
    const QString up = title.toString().toUpper();
    return qualityFlagsOfUpper(units(up), up.size());
}

} // namespace

namespace {

// Quality words in place over s[from, len), fused with the white-space rule: every quality word
// becomes one blank, and a run of two or more white-space characters becomes one blank (a
// lone one stays as it is). Returns the new end.
//
// With kMarks, the quality flags of the runs are gathered into *flags on the way, and *upper set
// when a character is met that upper-cases to ASCII (the flags then need the upper-cased text).
template <bool kMarks>
qsizetype removeQualityWordsAndCollapse(char16_t* s, qsizetype from, qsizetype len, unsigned* flags = nullptr,
                                        bool* upper = nullptr) {
    qsizetype r = from, w = from;
    bool lastWasSpace = false; // s[w - 1] is white space written by this pass
    const auto put = [&](char16_t c) {
        if (text::isEcmaSpace(c)) {
            if (lastWasSpace) {
                s[w - 1] = u' ';
                return;
            }
            lastWasSpace = true;
        } else {
            lastWasSpace = false;
        }
        s[w++] = c;
    };
    while (r < len) {
        const char16_t c = s[r];
        if (!isWordUnit(c)) {
            if constexpr (kMarks)
                if (c >= 0x80 && upperCaseReachesAscii().test(c)) *upper = true;
            put(c);
            ++r;
            continue;
        }
        // r starts a word run: the previous source character was not a word character.
        const qsizetype j = wordRunEnd(s, r, len);
        qsizetype n;
        if constexpr (kMarks) {
            const RunQuality q = runQuality(s, r, j, len);
            n = q.length;
            *flags |= q.flags;
        } else {
            n = qualityWordLength(s, r, j, len);
        }
        if (n > 0) {
            put(u' ');
            r += n;
        } else {
            lastWasSpace = false;
            // Until a unit is dropped the word stands where it is: most names lose none.
            if (w == r) {
                w = r = j;
            } else {
                while (r < j)
                    s[w++] = s[r++];
            }
        }
    }
    return w;
}

// The base title as a view into buf, or into the name itself when nothing is left (the
// trimmed name) or nothing changed. Empty only for a blank name.
//
// With marks, *marks becomes qualityFlags(name), read in the same pass: the prefix skipped is
// scanned on its own, and the rest as its quality words are removed. Word runs there are the
// name's own, but for two cases that fall back to the full scan: a removed tag's blank, which
// would let "FULL [x HD]HD" read as "FULL HD", and characters that upper-case to ASCII.
QStringView baseTitleView(const QString& name, Buffer& buf, unsigned* marks = nullptr) {
    const char16_t* src = units(name);
    qsizetype b = 0, e = name.size();
    while (b < e && text::isSpace(src[b]))
        ++b;
    while (e > b && text::isSpace(src[e - 1]))
        --e;
    if (b == e) {
        if (marks) *marks = 0; // white space holds no word
        return {};
    }

    buf.reserve(e - b);
    const bool tagsRemoved = removeQualityTags(src, b, e, buf);
    char16_t* s = buf.data();
    qsizetype len = buf.size();

    // The tag's blank is not trimmed away, so a number behind a leading tag stays.
    qsizetype from = skipChannelNumber(s, len);
    from = skipCountryPrefix(s, from, len);
    if (marks && !tagsRemoved) {
        // The prefix is ASCII words, separators and blanks, and each of its words is followed
        // by a separator within it, so none of its patterns reads past it.
        unsigned flags = qualityFlagsOfUpper(s, from);
        bool upper = false;
        len = removeQualityWordsAndCollapse<true>(s, from, len, &flags, &upper);
        *marks = upper ? qualityFlags(QStringView(name)) : flags;
    } else {
        if (marks) *marks = qualityFlags(QStringView(name));
        len = removeQualityWordsAndCollapse<false>(s, from, len);
    }

    // Trailing separators go together with the blanks around them, so that "BBC One | HD"
    // loses its bar once the quality word is gone.
    while (len > from && (isTrailingSeparator(s[len - 1]) || text::isEcmaSpace(s[len - 1])))
        --len;
    while (len > from && text::isSpace(s[len - 1]))
        --len;
    while (from < len && text::isSpace(s[from]))
        ++from;

    const qsizetype n = len - from;
    if (n == 0) return QStringView(src + b, e - b);
    if (n == e - b && std::equal(s + from, s + len, src + b)) return QStringView(src + b, n);
    // Mostly only a prefix and trailing tags went: the base then stands in the name at the same
    // offset, and a view of the name tells a caller where without a search.
    if (b + from + n <= e && std::equal(s + from, s + len, src + b + from))
        return QStringView(src + b + from, n);
    return QStringView(s + from, n);
}

QStringView trimmedView(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && text::isSpace(s[b].unicode()))
        ++b;
    while (e > b && text::isSpace(s[e - 1].unicode()))
        --e;
    return s.mid(b, e - b);
}

} // namespace

QStringView ChannelQuality::baseTitleView(const QString& name, BaseTitleBuffer& buf) {
    return zelv::baseTitleView(name, buf);
}

QStringView ChannelQuality::baseTitleView(const QString& name, BaseTitleBuffer& buf, unsigned& marks) {
    return zelv::baseTitleView(name, buf, &marks);
}

QString ChannelQuality::baseTitle(const QString& name) {
    Buffer buf;
    const QStringView view = baseTitleView(name, buf);
    if (view.size() == name.size() && view.utf16() == units(name)) return name;
    return view.toString();
}

QString ChannelQuality::normalizeKey(QStringView text) {
    return normalizedKeyWithPrefix({}, {}, text);
}

std::optional<QString> ChannelQuality::preferenceKey(const MediaItem& item,
                                                     const std::optional<QString>& officialName) {
    return preferenceKeyFor(item.sourceId(), item.title(), item.channelName(), item.epgChannelId(),
                            officialName);
}

namespace {

// What names a channel for its preference key: the base title of its official name, else of
// its title, else of its channel name, else its guide id. Both forms of the key follow it.
struct PreferenceKeyPart {
    QStringView source;
    QStringView text;
    bool byName = true; // else by guide id
};

std::optional<PreferenceKeyPart>
preferenceKeyPart(QStringView sourceId, const QString& title, const std::optional<QString>& channelName,
                  const std::optional<QString>& epgChannelId, const std::optional<QString>& officialName,
                  Buffer& buf, QStringView* titleBase = nullptr, unsigned* titleMarks = nullptr) {
    const QStringView source = trimmedView(sourceId);
    if (source.isEmpty()) return std::nullopt;
    if (officialName && !text::isBlank(*officialName)) {
        if (const QStringView base = baseTitleView(*officialName, buf); !base.isEmpty())
            return PreferenceKeyPart{source, base};
    }
    buf.clear();
    if (const QStringView base = baseTitleView(title, buf, titleMarks); !base.isEmpty()) {
        if (titleBase) *titleBase = base;
        return PreferenceKeyPart{source, base};
    }
    buf.clear();
    if (channelName && !text::isBlank(*channelName)) {
        if (const QStringView base = baseTitleView(*channelName, buf); !base.isEmpty())
            return PreferenceKeyPart{source, base};
    }
    if (epgChannelId) {
        if (const QStringView epg = trimmedView(*epgChannelId); !epg.isEmpty())
            return PreferenceKeyPart{source, epg, false};
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> ChannelQuality::preferenceKeyFor(const std::optional<QString>& sourceId,
                                                        const QString& title,
                                                        const std::optional<QString>& channelName,
                                                        const std::optional<QString>& epgChannelId,
                                                        const std::optional<QString>& officialName) {
    Buffer buf;
    const std::optional<PreferenceKeyPart> part =
        preferenceKeyPart(sourceId ? QStringView(*sourceId) : QStringView(), title, channelName, epgChannelId,
                          officialName, buf);
    if (!part) return std::nullopt;
    if (part->byName) return normalizedKeyWithPrefix(part->source, u"|name:", part->text);
    QString key;
    key.reserve(part->source.size() + 5 + part->text.size());
    key.append(part->source).append(u"|epg:").append(part->text);
    return key;
}

bool ChannelQuality::appendPreferenceKey(std::u16string& out, QStringView sourceId, const QString& title,
                                         const std::optional<QString>& channelName,
                                         const std::optional<QString>& epgChannelId,
                                         const std::optional<QString>& officialName) {
    Buffer buf;
    QStringView titleBase;
    unsigned titleMarks = 0;
    return appendPreferenceKey(out, sourceId, title, channelName, epgChannelId, officialName, buf, titleBase,
                               titleMarks);
}

bool ChannelQuality::appendPreferenceKey(std::u16string& out, QStringView sourceId, const QString& title,
                                         const std::optional<QString>& channelName,
                                         const std::optional<QString>& epgChannelId,
                                         const std::optional<QString>& officialName, BaseTitleBuffer& buf,
                                         QStringView& titleBase, unsigned& titleMarks) {
    titleBase = {};
    // No flags have every bit: the title's were not read with its base title.
    constexpr unsigned kUnread = ~0u;
    titleMarks = kUnread;
    const std::optional<PreferenceKeyPart> part = preferenceKeyPart(
        sourceId, title, channelName, epgChannelId, officialName, buf, &titleBase, &titleMarks);
    if (titleMarks == kUnread) titleMarks = qualityFlags(title);
    if (!part) return false;
    if (part->byName) {
        appendNormalizedKeyWithPrefix(out, part->source, u"|name:", part->text);
    } else {
        out.append(part->source.utf16(), size_t(part->source.size()));
        out.append(u"|epg:");
        out.append(part->text.utf16(), size_t(part->text.size()));
    }
    return true;
}

unsigned ChannelQuality::qualityMarks(QStringView title) {
    return qualityFlags(title);
}

int ChannelQuality::rankForTitle(QStringView title) {
    return rankOfMarks(qualityFlags(title));
}

int ChannelQuality::rankOfMarks(unsigned f) {
    if (f & kUhd) return kRankUhd;
    if (f & kFhd) return kRankFhd;
    if (f & kHd) return kRankHd;
    if (f & kAuto) return kRankAuto;
    if (f & (kHevc | kH265)) return kRankHevc;
    if (f & kSd) return kRankSd;
    if (f & kLd) return kRankLd;
    return kRankUnknown;
}

std::optional<QString> ChannelQuality::labelForTitle(QStringView title) {
    // Not the rank order: a title with both SD and AUTO ranks as Auto but reads "SD".
    const unsigned f = qualityFlags(title);
    if (f & kUhd) return QStringLiteral("UHD / 4K");
    if (f & kFhd) return QStringLiteral("FHD");
    if (f & kHd) return QStringLiteral("HD");
    if (f & kSd) return QStringLiteral("SD");
    if (f & kLd) return QStringLiteral("LD");
    if (f & kAuto) return QStringLiteral("Auto");
    if (f & kHevc) return QStringLiteral("HEVC");
    if (f & kH265) return QStringLiteral("H.265");
    return std::nullopt;
}

int ChannelQuality::compareVariants(const MediaItem& a, const MediaItem& b) {
    return compareVariantTitles(a.title(), b.title());
}

int ChannelQuality::compareVariantTitles(const QString& a, const QString& b) {
    const int ra = rankForTitle(a), rb = rankForTitle(b);
    if (ra != rb) return ra > rb ? -1 : 1;
    return compareLowerCase(a, b);
}

QString ChannelQuality::displayTitle(const MediaItem& item, const std::optional<QString>& guideName) {
    QString name = trimmedText(guideName ? guideName : item.channelName());
    if (name.isEmpty()) name = text::trim(item.title());
    const QString base = baseTitle(name);
    return base.isEmpty() ? name : base;
}

QString ChannelQuality::familyBaseTitle(const QList<MediaItem>& members, const GuideNameLookup& lookup) {
    QHash<QString, int> counts;
    QStringList order;
    for (const MediaItem& m : members) {
        QString name;
        if (lookup) name = trimmedText(lookup(m));
        if (name.isEmpty()) name = m.title();
        const QString base = baseTitle(name);
        if (base.isEmpty()) continue;
        auto it = counts.find(base);
        if (it == counts.end()) {
            counts.insert(base, 1);
            order.append(base);
        } else {
            ++*it;
        }
    }
    QString best;
    int bestCount = 0;
    for (const QString& t : std::as_const(order)) {
        const int c = counts.value(t);
        bool better = c > bestCount;
        if (!better && c == bestCount) {
            if (t.size() != best.size()) {
                better = t.size() < best.size();
            } else {
                const int lc = compareLowerCase(t, best);
                better = lc < 0 || (lc == 0 && t < best);
            }
        }
        if (better) {
            best = t;
            bestCount = c;
        }
    }
    return best;
}

QString ChannelQuality::familyDisplayTitle(const MediaItem& item, const QList<MediaItem>& members,
                                           const GuideNameLookup& lookup) {
    const QString family = familyBaseTitle(members, lookup);
    if (!family.isEmpty()) return family;
    return displayTitle(item, lookup ? lookup(item) : std::nullopt);
}

MediaItem ChannelQuality::pickVariant(const QList<MediaItem>& variants,
                                      const std::optional<QString>& preferredStreamId,
                                      const PickOptions& options) {
    if (variants.isEmpty()) throw std::invalid_argument("variants: must not be empty");
    if (variants.size() == 1) return variants.first();
    const auto byStreamId = [&variants](const std::optional<QString>& wanted) -> const MediaItem* {
        if (!wanted || wanted->isEmpty()) return nullptr;
        for (const MediaItem& v : variants)
            if (v.streamId() == wanted) return &v;
        return nullptr;
    };
    if (const MediaItem* v = byStreamId(options.sessionStreamId)) return *v;
    if (const MediaItem* v = byStreamId(preferredStreamId)) return *v;
    if (options.allowUhd) return variants.first();
    for (const MediaItem& v : variants)
        if (rankFor(v) < kRankUhd) return v;
    return variants.first();
}

std::optional<MediaItem> ChannelQuality::nextVariantAfter(const QList<MediaItem>& variants,
                                                          const QSet<QString>& tried) {
    for (const MediaItem& v : variants) {
        const QString streamId = trimmedText(v.streamId());
        if (streamId.isEmpty()) {
            if (!tried.contains(v.id())) return v;
        } else if (!tried.contains(streamId) && !tried.contains(v.id())) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<MediaItem> ChannelQuality::pickCatchupSibling(const QList<MediaItem>& variants) {
    const MediaItem* best = nullptr;
    for (const MediaItem& v : variants) {
        if (v.catchupDays() <= 0 || !v.streamId() || v.streamId()->isEmpty()) continue;
        if (!best || compareCatchupSiblings(v, *best) < 0) best = &v;
    }
    if (!best) return std::nullopt;
    return *best;
}

int ChannelQuality::compareCatchupSiblings(const MediaItem& a, const MediaItem& b) {
    const int ra = rankFor(a), rb = rankFor(b);
    if (ra != rb) return ra > rb ? -1 : 1;
    if (a.catchupDays() != b.catchupDays()) return a.catchupDays() > b.catchupDays() ? -1 : 1;
    return compareLowerCase(a.title(), b.title());
}

QString ChannelQuality::detailLine(const MediaItem& item, const QString& sourceLabel) {
    QStringList parts;
    if (const QString label = text::trim(sourceLabel); !label.isEmpty()) parts.append(label);
    if (item.streamId()) parts.append(QStringLiteral("ID ") + *item.streamId());
    if (const auto quality = labelFor(item)) parts.append(*quality);
    if (item.catchupDays() > 0)
        parts.append(QString::number(item.catchupDays()) + QStringLiteral("d catchup"));
    if (item.group() && !text::isBlank(*item.group())) parts.append(*item.group());
    return parts.join(u" \u00B7 ");
}

} // namespace zelv
