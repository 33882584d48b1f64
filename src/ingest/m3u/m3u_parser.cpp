#include "ingest/m3u/m3u_parser.h"

#include "base/huge_pages.h"
#include "base/stable_hash.h"
#include "base/text.h"
#include "base/text_arena.h"
#include "base/zelv_error.h"
#include "ingest/metadata/external_ids.h"
#include "ingest/parental/adult_content.h"
#include "ingest/playback/drm_detect.h"
#include "ingest/rules/marked_encoding.h"
#include "models/iptv/url_parts.h"
#include "models/playback/audio_stream.h"
#include "models/playback/media_tags.h"

#include <QHash>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelv {

namespace {

using Bytes = std::string_view;

constexpr bool isAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// [A-Za-z0-9_-], the bytes of an attribute's name: looked up, as names are read a byte at a time.
constexpr std::array<bool, 256> kWordBytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    return t;
}();

bool isWordByte(unsigned char c) {
    return kWordBytes[c];
}

// Where the name before "=" at eq starts: the word bytes right before it, not before from.
size_t nameStart(Bytes line, size_t from, size_t eq) {
#if defined(__SSE2__)
    // The sixteen bytes before eq at once: names are shorter than that.
    if (eq >= 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + eq - 16));
        // Unsigned ranges as signed compares, each range shifted down to start at -128.
        const __m128i letter = _mm_cmplt_epi8(
            _mm_add_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8(31)), _mm_set1_epi8(-128 + 26));
        const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(c, _mm_set1_epi8(80)), _mm_set1_epi8(-128 + 10));
        const __m128i mark =
            _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('_')), _mm_cmpeq_epi8(c, _mm_set1_epi8('-')));
        const unsigned word = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), mark)));
        const unsigned other = ~word & 0xFFFFu;
        if (other != 0) return std::max(from, eq - 16 + size_t(32 - __builtin_clz(other)));
        eq -= 16;
    }
#endif
    size_t b = eq;
    while (b > from && isWordByte(static_cast<unsigned char>(line[b - 1])))
        --b;
    return std::max(b, from);
}

// The first byte from p on that is a or b (end when none), and whether a byte before it has the
// high bit set. Sixteen bytes a step: lines, and the stretches between quotes, are mostly longer
// than a call to memchr is worth, and a line needs both of its ends found.
const char* findEither(const char* p, const char* end, char a, char b, bool* highBefore = nullptr) {
    unsigned high = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned hit =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb))));
        const unsigned top = unsigned(_mm_movemask_epi8(block));
        if (hit != 0) {
            const unsigned at = unsigned(__builtin_ctz(hit));
            if (highBefore) *highBefore = (high | (top & ((1u << at) - 1))) != 0;
            return p + at;
        }
        high |= top;
    }
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b) break;
        high |= static_cast<unsigned char>(*p) & 0x80;
    }
    if (highBefore) *highBefore = high != 0;
    return p;
}

// ASCII white space, and the UTF-8 no-break space and byte-order mark around a line.
Bytes trimBytesAtEnds(Bytes s) {
    while (true) {
        if (!s.empty() && isAsciiSpace(s.front()))
            s.remove_prefix(1);
        else if (s.size() >= 2 && s.substr(0, 2) == "\xC2\xA0")
            s.remove_prefix(2);
        else if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF")
            s.remove_prefix(3);
        else
            break;
    }
    while (true) {
        if (!s.empty() && isAsciiSpace(s.back()))
            s.remove_suffix(1);
        else if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0")
            s.remove_suffix(2);
        else if (s.size() >= 3 && s.substr(s.size() - 3) == "\xEF\xBB\xBF")
            s.remove_suffix(3);
        else
            break;
    }
    return s;
}

// Plain ASCII at both ends: nothing to trim, without the loops (every line and field asks).
constexpr bool isPlainEnd(char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80;
}

Bytes trimBytes(Bytes s) {
    if (!s.empty() && isPlainEnd(s.front()) && isPlainEnd(s.back())) return s;
    return trimBytesAtEnds(s);
}

// A line that is not UTF-8 is read as Latin-1, where the no-break space is the single byte 0xA0.
// Only checked when such a byte stands at an end, so the common line costs nothing more.
Bytes trimLatin1Spaces(Bytes s) {
    const auto nbsp = [](char c) { return static_cast<unsigned char>(c) == 0xA0; };
    if (s.empty() || !(nbsp(s.front()) || nbsp(s.back()))) return s;
    if (QByteArrayView(s.data(), qsizetype(s.size())).isValidUtf8()) return s;
    while (!s.empty() && (nbsp(s.front()) || isAsciiSpace(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && (nbsp(s.back()) || isAsciiSpace(s.back())))
        s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(Bytes s, Bytes prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(s[i]) != lowerAscii(prefix[i])) return false;
    return true;
}

// A directive of up to eight bytes, read as one word: each line asks for several. Only a
// letter's case bit is folded, so no other byte matches a mark.
struct Directive {
    uint64_t want = 0;
    uint64_t fold = 0;
    size_t size = 0;
};

consteval Directive directive(std::string_view name) {
    Directive d;
    d.size = name.size();
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = lowerAscii(static_cast<unsigned char>(name[i]));
        d.want |= uint64_t(c) << (8 * i);
        if (c >= 'a' && c <= 'z') d.fold |= uint64_t(0x20) << (8 * i);
    }
    return d;
}

static_assert(std::endian::native == std::endian::little);
constexpr Directive kExtInf = directive("#EXTINF");
constexpr Directive kExtM3u = directive("#EXTM3U");
constexpr Directive kExtGrp = directive("#EXTGRP:");

template <const Directive& kD> bool startsWithDirective(Bytes s) {
    static_assert(kD.size >= 1 && kD.size <= 8);
    if (s.size() < kD.size) return false;
    uint64_t w = 0;
    std::memcpy(&w, s.data(), kD.size);
    return (w | kD.fold) == kD.want;
}

// Eight bytes at a time: most playlist lines are plain ASCII. The last eight (or four) are read
// as the eight that end the text, the bytes before them read twice: fields are short, and a
// loop for their last few bytes cost more than the rest.
bool isAscii(Bytes s) {
    const char* p = s.data();
    const size_t n = s.size();
    const auto word = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    uint64_t any = 0;
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            any |= word(p + i);
        any |= word(p + n - 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + n - 4, sizeof b);
        any = a | b;
    } else {
        for (size_t i = 0; i < n; ++i)
            any |= uint64_t(static_cast<unsigned char>(p[i]));
    }
    return (any & 0x8080808080808080ULL) == 0;
}

// As QByteArrayView::isValidUtf8 reads: each code point in its shortest form, no surrogate,
// none above U+10FFFF and no sequence cut short. Its own loop, as every line with an accent asks
// and mostly holds one or two among a hundred ASCII bytes, skipped sixteen at a time.
bool isValidUtf8(Bytes s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const unsigned high =
                unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
            if (high == 0) {
                p += 16;
                continue;
            }
            p += __builtin_ctz(high);
        }
#endif
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const auto more = [&p](int k) { return (p[k] & 0xC0) == 0x80; };
        if (c < 0xC2) return false; // a continuation byte, or an overlong lead
        if (c < 0xE0) {
            if (end - p < 2 || !more(1)) return false;
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !more(1) || !more(2)) return false;
            const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) return false;
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4 || !more(1) || !more(2) || !more(3)) return false;
            const unsigned u =
                ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            if (u < 0x10000 || u > 0x10FFFF) return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// One playlist line and how its bytes are read.
struct Line {
    Bytes bytes;
    // 0 ASCII, 1 UTF-8, 2 Latin-1; unknown until a field is decoded, unless the reader saw only ASCII
    mutable signed char form = -1;

    QString decode(Bytes part) const {
        // The ASCII fields of a UTF-8 line (its URLs and ids) read the same either way, and
        // Latin-1 is the quicker reading.
        if (readsAsUtf8(part)) return QString::fromUtf8(part.data(), qsizetype(part.size()));
        return QString::fromLatin1(part.data(), qsizetype(part.size()));
    }
    // The same text, made in the arena: for the fields an entry keeps.
    QString decode(Bytes part, TextArena& arena) const {
        if (readsAsUtf8(part)) return arena.fromValidUtf8(part.data(), qsizetype(part.size()));
        return arena.fromLatin1(part.data(), qsizetype(part.size()));
    }

private:
    bool readsAsUtf8(Bytes part) const {
        if (form == 0 || isAscii(part)) return false;
        // A part beyond ASCII: the line has a high byte, and only its form is left to find.
        if (form < 0) form = isValidUtf8(bytes) ? 1 : 2;
        return form == 1;
    }
};

// Non-empty trimmed lines, read on demand; "\r\n", "\r" and "\n" all end a line. A copy
// reads ahead without moving the original.
class LineReader {
public:
    explicit LineReader(Bytes text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool next(Line* line) {
        while (m_p < m_end) {
            const char* start = m_p;
            bool high = false;
            const char* stop = findEither(start, m_end, '\n', '\r', &high);
            m_p = stop < m_end ? stop + 1 : m_end;
            // Only a line with a high byte can be Latin-1-padded: the plain line skips the check.
            Bytes t = trimBytes(Bytes(start, size_t(stop - start)));
            if (high) t = trimLatin1Spaces(t);
            if (!t.empty()) {
                *line = Line{t, static_cast<signed char>(high ? -1 : 0)};
                return true;
            }
        }
        return false;
    }

private:
    const char* m_p;
    const char* m_end;
};

bool isExtGrpWithValue(Bytes line, Bytes* value) {
    if (!startsWithDirective<kExtGrp>(line)) return false;
    const Bytes v = trimBytes(line.substr(8));
    if (v.empty()) return false;
    *value = v;
    return true;
}

// The first name="value" pair of the given name in the header line.
std::optional<Bytes> headerAttribute(Bytes line, Bytes name) {
    size_t from = 0;
    while (true) {
        const size_t at = line.find(name, from);
        if (at == Bytes::npos) return std::nullopt;
        const size_t eq = at + name.size();
        if (eq + 1 < line.size() && line[eq] == '=' && line[eq + 1] == '"') {
            const size_t close = line.find('"', eq + 2);
            if (close != Bytes::npos) return line.substr(eq + 2, close - eq - 2);
        }
        from = at + 1;
    }
}

// The attributes an item keeps, as byte ranges of the "#EXTINF" line; a repeated name ends
// with its last value.
struct Attributes {
    std::optional<Bytes> tvgId, tvgName, tvgLogo, groupTitle, catchupDays, tvgChno;
    std::optional<Bytes> tmdbDash, tmdbUnderscore, tmdb;
    std::optional<Bytes> imdb, imdbDash, imdbUnderscore;
    std::optional<Bytes> tvgAdult, adult, isAdultUnderscore, isAdultDash;

    void set(Bytes name, Bytes value) {
        if (std::optional<Bytes>* slot = slotOf(name)) *slot = value;
    }

private:
    // By length first: every line names several attributes, and most names are none of these.
    std::optional<Bytes>* slotOf(Bytes name) {
        const auto is = [&name](Bytes known) {
            return std::memcmp(name.data(), known.data(), known.size()) == 0;
        };
        switch (name.size()) {
        case 4:
            if (is("tmdb")) return &tmdb;
            if (is("imdb")) return &imdb;
            return nullptr;
        case 5:
            return is("adult") ? &adult : nullptr;
        case 6:
            return is("tvg-id") ? &tvgId : nullptr;
        case 7:
            if (is("tmdb-id")) return &tmdbDash;
            if (is("tmdb_id")) return &tmdbUnderscore;
            if (is("imdb-id")) return &imdbDash;
            if (is("imdb_id")) return &imdbUnderscore;
            return nullptr;
        case 8:
            if (is("tvg-name")) return &tvgName;
            if (is("tvg-logo")) return &tvgLogo;
            if (is("tvg-chno")) return &tvgChno;
            if (is("is_adult")) return &isAdultUnderscore;
            if (is("is-adult")) return &isAdultDash;
            return nullptr;
        case 9:
            return is("tvg-adult") ? &tvgAdult : nullptr;
        case 11:
            return is("group-title") ? &groupTitle : nullptr;
        case 12:
            return is("catchup-days") ? &catchupDays : nullptr;
        default:
            return nullptr;
        }
    }
};

const std::optional<Bytes>& firstPresent(std::initializer_list<const std::optional<Bytes>*> candidates) {
    static const std::optional<Bytes> none;
    for (const std::optional<Bytes>* s : candidates)
        if (*s) return *s;
    return none;
}

struct ExtInf {
    Attributes attrs;
    Bytes name;                     // after the first comma outside quoted values
    std::optional<double> duration; // the number after the first ":"
};

// ^\s*(-?\d+(?:\.\d+)?) after the first ":".
void readDuration(Bytes line, ExtInf& out) {
    // "#EXTINF" holds none, and the colon mostly follows it.
    const size_t colon = line.size() > 7 && line[7] == ':' ? 7 : line.find(':');
    if (colon != Bytes::npos) {
        size_t i = colon + 1;
        while (i < line.size() && isAsciiSpace(line[i]))
            ++i;
        const size_t start = i;
        if (i < line.size() && line[i] == '-') ++i;
        const size_t digits = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            ++i;
        if (i > digits) {
            const size_t wholeEnd = i;
            if (i + 1 < line.size() && line[i] == '.' && line[i + 1] >= '0' && line[i + 1] <= '9') {
                ++i;
                while (i < line.size() && line[i] >= '0' && line[i] <= '9')
                    ++i;
            }
            // Whole seconds ("-1", "5400") are the rule: read without the number parser.
            if (i == wholeEnd && i - digits <= 15) {
                int64_t v = 0;
                for (size_t k = digits; k < i; ++k)
                    v = v * 10 + (line[k] - '0');
                out.duration = digits > start ? -double(v) : double(v);
            } else {
                out.duration = QByteArrayView(line.data() + start, qsizetype(i - start)).toDouble();
            }
        }
    }
}

// The usual line in one pass: every quote opens a value right after a name and "=", and its
// closing quote comes before the title's comma. Reads the pairs into out and answers the
// comma (npos for none), as the general reading below finds them; false for any other shape.
bool parseUsualExtInf(Bytes line, ExtInf& out, size_t* comma) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    size_t lastEnd = 0;
    for (const char* p = begin;; ++p) {
        p = findEither(p, end, '"', ',');
        if (p == end) break;
        const size_t i = size_t(p - begin);
        if (*p == ',') {
            *comma = i;
            return true;
        }
        if (i == 0 || line[i - 1] != '=') return false;
        const size_t eq = i - 1;
        const size_t b = eq > lastEnd ? nameStart(line, lastEnd, eq) : eq;
        if (b == eq) return false;
        const char* q = findEither(p + 1, end, '"', '"');
        if (q == end) return false;
        const size_t close = size_t(q - begin);
        out.attrs.set(line.substr(b, eq - b), line.substr(i + 1, close - i - 1));
        lastEnd = close + 1;
        p = q;
    }
    *comma = Bytes::npos;
    return true;
}

ExtInf parseExtInf(Bytes line) {
    ExtInf out;
    size_t comma = Bytes::npos;
    if (parseUsualExtInf(line, out, &comma)) {
        if (comma != Bytes::npos) out.name = trimBytes(line.substr(comma + 1));
        readDuration(line, out);
        return out;
    }
    out.attrs = Attributes{};
    // Any other shape. The title starts after the first comma outside quotes, so titles with
    // commas stay whole; the reading jumps from quote to quote with memchr-backed finds.
    bool quoted = false;
    size_t nextComma = line.find(',');
    for (size_t pos = 0; pos <= line.size();) {
        const size_t quote = line.find('"', pos);
        if (quoted) {
            if (quote == Bytes::npos) break;
            quoted = false;
            pos = quote + 1;
            continue;
        }
        if (nextComma != Bytes::npos && nextComma < pos) nextComma = line.find(',', pos);
        if (nextComma != Bytes::npos && (quote == Bytes::npos || nextComma < quote)) {
            comma = nextComma;
            break;
        }
        if (quote == Bytes::npos) break;
        quoted = true;
        pos = quote + 1;
    }
    // An unclosed quote hides every comma: fall back to the last one.
    if (comma == Bytes::npos && quoted) comma = line.rfind(',');
    const Bytes attrPart = comma == Bytes::npos ? line : line.substr(0, comma);
    if (comma != Bytes::npos) out.name = trimBytes(line.substr(comma + 1));

    // name="value" pairs, as the pattern ([\w-]+)="([^"]*)" finds them left to right.
    size_t lastEnd = 0;
    for (size_t k = attrPart.find("=\"", 0); k != Bytes::npos; k = attrPart.find("=\"", k + 1)) {
        size_t b = k;
        while (b > lastEnd && isWordByte(attrPart[b - 1]))
            --b;
        const size_t close = attrPart.find('"', k + 2);
        if (close == Bytes::npos) break;
        if (b == k) continue;
        out.attrs.set(attrPart.substr(b, k - b), attrPart.substr(k + 2, close - k - 2));
        k = close;
        lastEnd = close + 1;
    }

    readDuration(line, out);
    return out;
}

// An integer with an optional sign and surrounding blanks; 0 otherwise.
int64_t parseIntOrZero(Bytes s) {
    s = trimBytes(s);
    // Plain digits ("7") are the rule: read without the number parser.
    if (!s.empty() && s.size() <= 18 &&
        std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int64_t v = 0;
        for (const char c : s)
            v = v * 10 + (c - '0');
        return v;
    }
    bool ok = false;
    const qlonglong v = QByteArrayView(s.data(), qsizetype(s.size())).toLongLong(&ok);
    return ok ? v : 0;
}

// A channel number: decimal digits only (blanks around allowed), above 0 and at most 9 digits
// once leading zeros go, so "007" reads 7; a sign, a fraction or any other text is none.
std::optional<QString> parseChannelNumber(Bytes s) {
    s = trimBytes(s);
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
    if (s.empty() || s.size() > 9 || s == "0") return std::nullopt;
    for (const char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// The lower-cased group matches (^|[^a-z0-9])word([^a-z0-9]|$).
bool groupHasWord(QStringView lower, QStringView word) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf(word, from);
        if (at < 0) return false;
        const qsizetype end = at + word.size();
        if ((at == 0 || !text::isAsciiLowerOrDigit(lower[at - 1].unicode())) &&
            (end == lower.size() || !text::isAsciiLowerOrDigit(lower[end].unicode())))
            return true;
        from = at + 1;
    }
}

bool groupSaysVod(const std::optional<QString>& group) {
    if (!group || group->isEmpty()) return false;
    const QString g = group->toLower();
    return groupHasWord(g, u"vod") || groupHasWord(g, u"vods") || g.contains(u"on demand") ||
           g.contains(u"on-demand") || g.contains(u"catch up vod") || groupHasWord(g, u"series") ||
           groupHasWord(g, u"movies") || groupHasWord(g, u"movie") || groupHasWord(g, u"films") ||
           groupHasWord(g, u"film");
}

// Group rules repeat for every entry of a group, and playlists interleave their groups:
// remember each group's answers.
struct GroupRules {
    std::optional<QString> group;
    bool vod = false;
    bool radio = false;
    bool valid = false;
    // The group before, with its answers: channels and films often alternate between two.
    std::optional<QString> groupBefore;
    bool vodBefore = false;
    bool radioBefore = false;
    bool validBefore = false;
    QHash<QString, std::pair<bool, bool>> known;

    void update(const std::optional<QString>& g) {
        if (valid && g == group) return;
        if (validBefore && g == groupBefore) {
            std::swap(group, groupBefore);
            std::swap(vod, vodBefore);
            std::swap(radio, radioBefore);
            return;
        }
        if (valid) {
            groupBefore = std::move(group);
            vodBefore = vod;
            radioBefore = radio;
            validBefore = true;
        }
        group = g;
        valid = true;
        if (!g) {
            vod = radio = false;
            return;
        }
        auto it = known.constFind(*g);
        if (it == known.cend()) it = known.insert(*g, {groupSaysVod(g), looksLikeRadioGroup(g)});
        vod = it->first;
        radio = it->second;
    }
};

// Whether the title could hold an id the text searches find: all they look for ("tt", "tmdb",
// "themoviedb.org") starts with a "t", in either case in ASCII text. Text beyond ASCII is left
// to the searches, which match its case as Qt does. Most film titles hold neither.
bool mayNameAnId(const QString& title) {
    return text::holdsLetterOrBeyondAscii(title, u't');
}

// The URL holds "/movie/", "/series/", "/vod/" or "/movies/" (any letter case).
bool namesVodFolderAt(Bytes url, size_t slash) {
    const Bytes rest = url.substr(slash + 1);
    return startsWithNoCase(rest, "movie/") || startsWithNoCase(rest, "series/") ||
           startsWithNoCase(rest, "vod/") || startsWithNoCase(rest, "movies/");
}

bool urlNamesVodFolder(Bytes url) {
    // The names are only looked for at a "/" before an "m", "s" or "v" (any case): most URLs
    // hold no such pair, and sixteen places are tested at once.
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 17 <= url.size(); i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(url.data() + i));
        const __m128i next = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(url.data() + i + 1)), _mm_set1_epi8(0x20));
        const __m128i letter = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('m')), _mm_cmpeq_epi8(next, _mm_set1_epi8('s'))),
            _mm_cmpeq_epi8(next, _mm_set1_epi8('v')));
        unsigned at =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('/')), letter)));
        for (; at != 0; at &= at - 1)
            if (namesVodFolderAt(url, i + size_t(__builtin_ctz(at)))) return true;
    }
#endif
    for (; i + 1 < url.size(); ++i) {
        if (url[i] != '/') continue;
        const unsigned char next = lowerAscii(static_cast<unsigned char>(url[i + 1]));
        if ((next == 'm' || next == 's' || next == 'v') && namesVodFolderAt(url, i)) return true;
    }
    return false;
}

// The address names a video file (its path, before any query, ends in a container's
// extension): a film or an episode, never a channel, whatever guide id the entry carries.
bool urlNamesVideoFile(Bytes url) {
    const size_t end = url.find_first_of("?#");
    if (end != Bytes::npos) url = url.substr(0, end);
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t' || url.back() == '\r'))
        url.remove_suffix(1);
    for (Bytes ext : {".mp4", ".mkv", ".avi", ".mov", ".m4v", ".wmv", ".flv", ".webm", ".mpg", ".mpeg"})
        if (url.size() > ext.size() && startsWithNoCase(url.substr(url.size() - ext.size()), ext))
            return true;
    return false;
}

// An IMDb id in tvg-id names a title, not a guide channel.
bool isImdbId(Bytes id) {
    while (!id.empty() && id.front() == ' ')
        id.remove_prefix(1);
    while (!id.empty() && id.back() == ' ')
        id.remove_suffix(1);
    if ((id.size() != 9 && id.size() != 10) || lowerAscii(id[0]) != 't' || lowerAscii(id[1]) != 't')
        return false;
    for (size_t i = 2; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9') return false;
    return true;
}

MediaKind inferKind(Bytes url, const GroupRules& rules, bool hasTvgId, std::optional<double> duration) {
    if (urlNamesVodFolder(url)) return MediaKind::vod;
    if (duration && *duration > 0) return MediaKind::vod;
    if (urlNamesVideoFile(url)) return MediaKind::vod;
    if (hasTvgId) return MediaKind::live;
    return rules.vod ? MediaKind::vod : MediaKind::live;
}

const QStringList& audioOnlyTags() {
    static const QStringList tags = withAudioOnlyTag({});
    return tags;
}

using IdHasher = StableIdHasher;

class IdMaker {
public:
    IdMaker(const QString& sourceId, size_t expected) {
        m_seed.add(sourceId);
        size_t capacity = 64;
        while (capacity < expected * 2)
            capacity *= 2;
        allocate(capacity);
    }

    // The identity's key, with its slot of the table fetched ahead: the table is larger than
    // the caches, and the entry's other fields can be read while the slot comes in.
    uint64_t key(const QString& tvgId, const QString& name, const QString& url) const {
        IdHasher h = m_seed; // the source id's part, hashed once
        if (tvgId.isEmpty() && name.isEmpty()) {
            h.add('u');
            h.add(url);
        } else {
            h.add('t');
            h.add(tvgId);
            h.add(name);
        }
        const uint64_t key = h.value();
        __builtin_prefetch(m_slots + slotOf(key));
        return key;
    }

    QString make(uint64_t key, TextArena& arena) {
        const int64_t n = bump(key);
        // A repeat takes "-" and its occurrence number after the hex digits.
        char digits[24];
        const qsizetype repeat =
            n > 1 ? qsizetype(std::to_chars(digits, digits + sizeof digits, n).ptr - digits) : 0;
        const qsizetype size = 20 + (repeat > 0 ? 1 + repeat : 0);
        char16_t* out = arena.room(size);
        out[0] = u'm';
        out[1] = u'3';
        out[2] = u'u';
        out[3] = u'-';
#if defined(__SSE2__)
        // The sixteen digits at once: each byte's two nibbles side by side, most significant first.
        const __m128i bytes = _mm_cvtsi64_si128(int64_t(__builtin_bswap64(key)));
        const __m128i low = _mm_set1_epi8(0x0F);
        const __m128i nibbles =
            _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low), _mm_and_si128(bytes, low));
        const __m128i hex = _mm_add_epi8(
            _mm_add_epi8(nibbles, _mm_set1_epi8('0')),
            _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpacklo_epi8(hex, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi8(hex, _mm_setzero_si128()));
#else
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        for (int k = 0; k < 16; ++k)
            out[4 + k] = kHex[(key >> (60 - 4 * k)) & 0xF];
#endif
        if (repeat > 0) {
            out[20] = u'-';
            for (qsizetype k = 0; k < repeat; ++k)
                out[21 + k] = char16_t(digits[k]);
        }
        return arena.finish(size);
    }

private:
    // A key and how often it was seen, side by side: one cache line per look-up.
    struct Slot {
        uint64_t key = 0; // 0 marks a free slot
        int64_t count = 0;
    };

    // How often the key was seen, this time included: an open-addressing table, as a general
    // hash map costs more than the rest of an entry.
    size_t slotOf(uint64_t key) const {
        if (key == 0) key = 1;
        return size_t(key * 0x9E3779B97F4A7C15ULL >> 20) & (m_capacity - 1);
    }

    // Zeroed slots: from a mapping in huge pages when the table is large (its look-ups are
    // random, and with small pages most of them also missed the address cache), else the heap.
    void allocate(size_t capacity) {
        const size_t bytes = capacity * sizeof(Slot);
        m_block = bytes >= (size_t(1) << 20) ? HugePageBlock(bytes) : HugePageBlock();
        if (!m_block.isNull()) {
            m_small = {};
            m_slots = reinterpret_cast<Slot*>(m_block.data());
        } else {
            m_small.assign(capacity, Slot{});
            m_slots = m_small.data();
        }
        m_capacity = capacity;
    }

    int64_t bump(uint64_t key) {
        if (m_used * 2 >= m_capacity) grow();
        const size_t mask = m_capacity - 1;
        const size_t start = slotOf(key);
        if (key == 0) key = 1;
        for (size_t at = start;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.key == key) return ++slot.count;
            if (slot.key == 0) {
                slot.key = key;
                ++m_used;
                return slot.count = 1;
            }
        }
    }
    void grow() {
        HugePageBlock oldBlock = std::move(m_block);
        std::vector<Slot> oldSmall = std::move(m_small);
        const Slot* old = m_slots;
        const size_t oldCapacity = m_capacity;
        allocate(oldCapacity * 2);
        const size_t mask = m_capacity - 1;
        for (size_t k = 0; k < oldCapacity; ++k) {
            const Slot& slot = old[k];
            if (slot.key == 0) continue;
            size_t at = slotOf(slot.key);
            while (m_slots[at].key != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    IdHasher m_seed;
    HugePageBlock m_block;
    std::vector<Slot> m_small;
    Slot* m_slots = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

} // namespace

QString M3uParser::titleFromUrl(const QString& url) {
    const QString t = text::trim(url);
    if (t.isEmpty()) return QStringLiteral("Untitled");
    if (!t.contains(u'\\')) {
        const QUrl parsed(t, QUrl::TolerantMode);
        if (parsed.isValid()) {
            const QStringList segments = url_parts::pathSegments(parsed);
            for (qsizetype i = segments.size() - 1; i >= 0; --i) {
                if (!segments[i].isEmpty()) return segments[i];
            }
            if (!parsed.host().isEmpty()) return parsed.host();
        }
    }
    QString slashed = t;
    slashed.replace(u'\\', u'/');
    const qsizetype last = slashed.lastIndexOf(u'/');
    if (last >= 0 && last != slashed.size() - 1) return slashed.mid(last + 1);
    return t;
}

QByteArray M3uParser::playlistUtf8(QByteArray bytes) {
    outside::refuseUnreadableEncoding(bytes);
    const outside::MarkedEncoding marked = outside::markedEncoding(bytes);
    if (marked != outside::MarkedEncoding::utf16le && marked != outside::MarkedEncoding::utf16be)
        return bytes;
    QByteArray utf8 = outside::utf16FileToUtf8(bytes, marked);
    bytes = QByteArray();
    return utf8;
}

QString M3uParser::decodePlaylistBytes(QByteArrayView bytes) {
    const outside::MarkedEncoding marked = outside::markedEncoding(bytes);
    if (marked == outside::MarkedEncoding::utf16le || marked == outside::MarkedEncoding::utf16be) {
        QStringDecoder decoder(marked == outside::MarkedEncoding::utf16le ? QStringConverter::Utf16LE
                                                                          : QStringConverter::Utf16BE);
        return decoder.decode(bytes.sliced(2));
    }
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArrayView line = bytes.sliced(start, end - start);
        out += line.isValidUtf8() ? QString::fromUtf8(line) : QString::fromLatin1(line);
        if (end < bytes.size()) out += QLatin1Char(bytes[end]);
        start = end + 1;
    }
    return out;
}

M3uParseResult M3uParser::parse(const QString& text, const QString& sourceId) {
    return parseBytes(text.toUtf8(), sourceId);
}

namespace {
MediaItem itemFrom(M3uEntry& e, const QString& sourceId, AudioOnlyUrls& audioOnly);
} // namespace

M3uParseResult M3uParser::parseBytes(QByteArrayView bytes, const QString& sourceId) {
    QList<MediaItem> items;
    AudioOnlyUrls audioOnly;
    M3uParseResult result = forEachRawEntry(bytes, sourceId, [&items, &sourceId, &audioOnly](M3uEntry&& e) {
        items.append(itemFrom(e, sourceId, audioOnly));
    });
    result.items = std::move(items);
    return result;
}

namespace {

// The group texts of one playlist. Entries of one group share its text. Playlists interleave
// their groups: an ASCII group (read the same whatever its line's form) is decoded once per
// playlist.
class GroupTexts {
public:
    std::optional<QString> of(const Line& line, Bytes groupTitle) {
        const Bytes g = trimBytes(groupTitle);
        if (g.empty()) return std::nullopt;
        // Entries of one group mostly follow each other.
        if (m_lastTitle && g == m_lastBytes) return m_lastTitle;
        std::optional<QString> title;
        if (isAscii(g)) {
            auto known = m_ascii.find(g);
            if (known == m_ascii.end()) known = m_ascii.emplace(g, text::trim(line.decode(g))).first;
            if (known->second.isEmpty()) return std::nullopt;
            title = known->second;
        } else {
            QString decoded = text::trim(line.decode(g));
            if (decoded.isEmpty()) return std::nullopt;
            title = std::move(decoded);
        }
        m_lastTitle = title;
        m_lastBytes = g;
        return title;
    }

private:
    std::optional<QString> m_lastTitle;
    Bytes m_lastBytes;
    std::unordered_map<Bytes, QString> m_ascii; // views into the playlist's bytes
};

// The lines an "#EXTINF" line is followed by, up to its URL.
struct EntryTail {
    Line urlLine{};
    std::optional<QString> ownGroup{};
    std::optional<DrmKind> drm{};
};

// One playlist read line by line: each entry goes to the sink as soon as it is complete.
class EntryReader {
public:
    EntryReader(Bytes text, const QString& sourceId, const std::function<void(M3uEntry&&)>& sink)
        : m_reader(text), m_ids(sourceId, text.size() / 256), m_sink(sink) {}

    M3uParseResult run() {
        Line line;
        while (m_reader.next(&line)) {
            const Bytes b = line.bytes;
            Bytes groupValue;
            if (b.front() != '#') {
                bareUrl(line);
            } else if (startsWithDirective<kExtM3u>(b)) {
                header(line);
            } else if (isExtGrpWithValue(b, &groupValue)) {
                m_pendingGroup = line.decode(groupValue);
            } else if (startsWithDirective<kExtInf>(b)) {
                entry(line);
            }
        }
        handHeld();
        return std::move(m_result);
    }

private:
    // Bytes whose text text::trim leaves as it is: ASCII at both ends, and no space there.
    static bool plainEnds(Bytes b) { return !b.empty() && isPlainEnd(b.front()) && isPlainEnd(b.back()); }
    // A field's text as text::trim gives it, made in the arena.
    QString trimmedText(const Line& line, Bytes part) {
        QString t = line.decode(part, m_texts);
        if (plainEnds(part)) return t;
        return text::trim(t);
    }

    // A bare URL without "#EXTINF".
    void bareUrl(const Line& line) {
        handHeld(); // the ids count repeats in playlist order
        M3uEntry e;
        e.playUrl = line.decode(line.bytes, m_texts);
        m_rules.update(m_pendingGroup);
        e.kind = inferKind(line.bytes, m_rules, false, std::nullopt);
        e.radioGroup = m_rules.radio;
        e.id = m_ids.make(m_ids.key(QString(), QString(), e.playUrl), m_texts);
        e.title = M3uParser::titleFromUrl(e.playUrl);
        e.group = std::move(m_pendingGroup);
        m_pendingGroup.reset();
        m_sink(std::move(e));
    }

    void header(const Line& line) {
        if (m_result.epgUrl) return;
        std::optional<Bytes> v = headerAttribute(line.bytes, "url-tvg");
        if (!v) v = headerAttribute(line.bytes, "x-tvg-url");
        if (v) m_result.epgUrl = line.decode(*v);
    }

    // An entry's URL is the next line that is not a directive. Without one before the next
    // entry, the reading goes on from the line that ended the search.
    std::optional<EntryTail> readTail() {
        EntryTail tail;
        LineReader ahead = m_reader;
        LineReader atStop = m_reader;
        Bytes groupValue;
        while (ahead.next(&tail.urlLine)) {
            const Bytes n = tail.urlLine.bytes;
            if (isExtGrpWithValue(n, &groupValue)) {
                tail.ownGroup = tail.urlLine.decode(groupValue);
            } else if (n.front() != '#') {
                m_reader = ahead;
                return tail;
            } else if (startsWithDirective<kExtInf>(n) || startsWithDirective<kExtM3u>(n)) {
                break;
            } else if (!tail.drm && startsWithNoCase(n, "#KODIPROP:")) {
                tail.drm = drmKindFromKodiprop(tail.urlLine.decode(n));
            }
            atStop = ahead;
        }
        m_reader = atStop;
        return std::nullopt;
    }

    void entry(const Line& line) {
        std::optional<EntryTail> tail = readTail();
        if (!tail) {
            ++m_result.skippedWithoutUrl;
            m_pendingGroup.reset();
            return;
        }
        const Line& urlLine = tail->urlLine;
        M3uEntry& e = m_entries[m_filling];
        e.playUrl = urlLine.decode(urlLine.bytes, m_texts);
        const ExtInf inf = parseExtInf(line.bytes);
        const Attributes& a = inf.attrs;
        QString name = trimmedText(line, inf.name);

        if (a.groupTitle) e.group = m_groups.of(line, *a.groupTitle);
        if (!e.group) e.group = tail->ownGroup ? std::move(tail->ownGroup) : std::move(m_pendingGroup);

        // The key reads the guide id trimmed; most need no trimmed copy.
        QString trimmedId;
        const QString* keyId = &trimmedId;
        if (a.tvgId) {
            e.tvgId = line.decode(*a.tvgId, m_texts);
            if (plainEnds(*a.tvgId))
                keyId = &*e.tvgId;
            else
                trimmedId = text::trim(*e.tvgId);
        }
        const uint64_t idKey = m_ids.key(*keyId, name, e.playUrl);
        if (a.tvgName) {
            const Bytes n = trimBytes(*a.tvgName);
            if (n == inf.name && !name.isEmpty()) {
                e.channelName = name;
            } else {
                QString decoded = trimmedText(line, n);
                if (!decoded.isEmpty()) e.channelName = std::move(decoded);
            }
        }
        // The name is read no more: the title takes it.
        e.title = name.isEmpty() ? M3uParser::titleFromUrl(e.playUrl) : std::move(name);
        if (a.tvgLogo) e.thumbnailUrl = line.decode(*a.tvgLogo, m_texts);

        m_rules.update(e.group);
        const bool guideId = a.tvgId && !e.tvgId->isEmpty() && !isImdbId(*a.tvgId);
        e.kind = inferKind(urlLine.bytes, m_rules, guideId, inf.duration);
        e.radioGroup = m_rules.radio;

        // Live entries carry no title ids; skip the text searches for them.
        if (e.kind == MediaKind::vod) {
            const bool titleMayNameIds = mayNameAnId(e.title);
            if (const auto& t = firstPresent({&a.tmdbDash, &a.tmdbUnderscore, &a.tmdb}))
                e.tmdbId = ExternalIds::parsePositiveInt(line.decode(*t));
            if (!e.tmdbId && titleMayNameIds) e.tmdbId = ExternalIds::tmdbFromText(e.title);
            if (const auto& m = firstPresent({&a.imdb, &a.imdbDash, &a.imdbUnderscore, &a.tvgId}))
                e.imdbId = ExternalIds::parseImdb(line.decode(*m));
            if (!e.imdbId && titleMayNameIds) e.imdbId = ExternalIds::imdbFromText(e.title);
        }
        if (const auto& f = firstPresent({&a.tvgAdult, &a.adult, &a.isAdultUnderscore, &a.isAdultDash}))
            e.isAdult = truthyAdultFlag(QStringView(line.decode(*f)));
        e.drm = tail->drm;
        e.catchupDays = a.catchupDays ? parseIntOrZero(*a.catchupDays) : 0;
        if (a.tvgChno) e.channelNumber = parseChannelNumber(*a.tvgChno);
        m_pendingGroup.reset();
        handHeld();
        m_heldKey = idKey;
        m_holding = true;
        m_filling ^= 1;
    }

    // The entry held back gets its id and goes to the sink. Its id's slot of the table was
    // fetched while the next entry was read: made at once, the id waited for it.
    void handHeld() {
        if (!m_holding) return;
        M3uEntry& e = m_entries[m_filling ^ 1];
        e.id = m_ids.make(m_heldKey, m_texts);
        m_sink(std::move(e));
        // What the sink left of it: a fresh entry for the one after next. Default-initialised
        // (every member has its initialiser), so not zeroed first as construct_at does.
        std::destroy_at(&e);
        ::new (static_cast<void*>(&e)) M3uEntry;
        m_holding = false;
    }

    LineReader m_reader;
    // The texts the entries keep; the entries of one playlist live and die together.
    TextArena m_texts;
    IdMaker m_ids;
    GroupRules m_rules;
    GroupTexts m_groups;
    std::optional<QString> m_pendingGroup;
    // The entry being read, and the one before it, held back until its id can be made.
    std::array<M3uEntry, 2> m_entries{};
    int m_filling = 0;
    bool m_holding = false;
    uint64_t m_heldKey = 0;
    const std::function<void(M3uEntry&&)>& m_sink;
    M3uParseResult m_result;
};

} // namespace

M3uParseResult M3uParser::forEachRawEntry(QByteArrayView bytes, const QString& sourceId,
                                          const std::function<void(M3uEntry&&)>& sink) {
    Bytes text(bytes.data(), size_t(bytes.size()));
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return EntryReader(text, sourceId, sink).run();
}

M3uParseResult M3uParser::forEachEntry(QByteArrayView bytes, const QString& sourceId,
                                       const std::function<void(MediaItem)>& sink) {
    AudioOnlyUrls audioOnly;
    return forEachRawEntry(bytes, sourceId, [&](M3uEntry&& e) { sink(itemFrom(e, sourceId, audioOnly)); });
}

std::optional<QString> M3uParser::channelIdOf(const M3uEntry& entry) {
    return entry.channelNumber ? entry.channelNumber : entry.tvgId;
}

namespace {

// The item of an entry, its texts moved out of it. Filled in the block it stays in: an item
// built aside and moved in cost a move of each of its many fields and the destruction of what
// the moves left.
MediaItem itemFrom(M3uEntry& e, const QString& sourceId, AudioOnlyUrls& audioOnly) {
    // Every member has its initialiser: default-initialised, the block is not zeroed first as
    // make_shared's value-initialisation does.
    auto data = std::make_shared_for_overwrite<MediaItem::Data>();
    MediaItem::Data& d = *data;
    // Only an item carries the tag: the rows have no column for it, so the ingest skips the test.
    if (e.kind == MediaKind::live && (e.radioGroup || audioOnly.test(e.playUrl))) d.tags = audioOnlyTags();
    d.channelId = M3uParser::channelIdOf(e);
    d.id = std::move(e.id);
    d.title = std::move(e.title);
    d.playUrl = std::move(e.playUrl);
    d.kind = e.kind;
    d.origin = MediaOrigin::iptvM3u;
    d.subtitle = e.group;
    d.thumbnailUrl = std::move(e.thumbnailUrl);
    d.group = std::move(e.group);
    d.channelName = std::move(e.channelName);
    d.epgChannelId = std::move(e.tvgId);
    d.catchupDays = e.catchupDays;
    d.sourceId = sourceId;
    d.tmdbId = e.tmdbId;
    d.imdbId = std::move(e.imdbId);
    if (e.drm) d.httpHeaders = drmHintHeadersFor(*e.drm);
    d.isAdult = e.isAdult;
    return MediaItem(std::shared_ptr<const MediaItem::Data>(std::move(data)));
}

} // namespace

MediaItem M3uParser::itemOf(M3uEntry e, const QString& sourceId) {
    AudioOnlyUrls audioOnly;
    return itemFrom(e, sourceId, audioOnly);
}

} // namespace zelv
