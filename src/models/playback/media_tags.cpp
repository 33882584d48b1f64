#include "models/playback/media_tags.h"

#include "base/text.h"
#include "base/text_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelv {

bool mediaTagsIndicateAudioOnly(const QStringList& tags) {
    static const QString kAudioOnly = QStringLiteral("audio-only");
    for (const QString& tag : tags) {
        const QString t = text::trim(tag);
        if (t.size() == kAudioOnly.size() && t.toLower() == kAudioOnly) return true;
    }
    return false;
}

namespace {

// [A-Za-z0-9+.-] from a table: every live entry's address is read through its scheme.
constexpr std::array<bool, 128> kSchemeUnits = [] {
    std::array<bool, 128> t{};
    for (char16_t c = 0; c < 128; ++c)
        t[c] = text::isAsciiAlnum(c) || c == u'+' || c == u'-' || c == u'.';
    return t;
}();

bool isSchemeChar(QChar c) {
    const char16_t u = c.unicode();
    return u < 128 && kSchemeUnits[u];
}

// Whole words bounded by anything but ASCII letters and digits (or the ends).
bool containsWord(QStringView lower, QStringView word) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf(word, from);
        if (at < 0) return false;
        const qsizetype end = at + word.size();
        const bool leftOk = at == 0 || !text::isAsciiLowerOrDigit(lower[at - 1].unicode());
        const bool rightOk = end == lower.size() || !text::isAsciiLowerOrDigit(lower[end].unicode());
        if (leftOk && rightOk) return true;
        from = at + 1;
    }
}

// The tail (a dot and up to four units) is one of the audio extensions, in any letter case.
bool audioExtensionAt(QStringView tail) {
    static constexpr std::string_view kExtensions[] = {".mp3", ".aac",  ".m4a",  ".ogg",
                                                       ".oga", ".opus", ".flac", ".wav"};
    // Every extension has four or five units, and no case folding changes a text's length.
    if (tail.size() < 4) return false;
    char lower[5];
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const char16_t c = tail[i].unicode();
        // Beyond ASCII, Qt's case folding decides (a few letters fold to ASCII ones).
        if (c >= 0x80) {
            for (std::string_view ext : kExtensions)
                if (tail.compare(QLatin1StringView(ext.data(), qsizetype(ext.size())), Qt::CaseInsensitive) ==
                    0)
                    return true;
            return false;
        }
        lower[i] = char(text::toAsciiLower(c));
    }
    const std::string_view t(lower, size_t(tail.size()));
    for (std::string_view ext : kExtensions)
        if (t == ext) return true;
    return false;
}

// Where the first "?" or "#" from `from` on stands (the size when none), as every live entry's
// address is read to its end.
qsizetype queryOrFragmentAt(QStringView s, qsizetype from) {
    return text::indexOfEither(s.utf16(), from, s.size(), u'?', u'#');
}

// The authority's end (its first "/", "?" or "#"), its last "@" and its last ":" in one pass,
// eight units a step: hosts with a port are longer than a loop over each unit is worth.
qsizetype authorityEnd(const char16_t* u, qsizetype from, qsizetype size, qsizetype* at, qsizetype* colon) {
    qsizetype i = from;
#if defined(__SSE2__)
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        const auto lanes = [&units](char16_t c) {
            return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(short(c)))));
        };
        const unsigned stop = lanes(u'/') | lanes(u'?') | lanes(u'#');
        // Two bits a unit: only the marks before the stop count.
        const unsigned before = stop ? (stop & -stop) - 1 : 0xFFFFu;
        if (const unsigned a = lanes(u'@') & before) *at = i + (31 - __builtin_clz(a)) / 2;
        if (const unsigned c = lanes(u':') & before) *colon = i + (31 - __builtin_clz(c)) / 2;
        if (stop) return i + __builtin_ctz(stop) / 2;
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = u[i];
        if (c == u'/' || c == u'?' || c == u'#') break;
        if (c == u'@') *at = i;
        if (c == u':') *colon = i;
    }
    return i;
}

} // namespace

namespace {

// Plain ASCII at both ends is the rule and needs no trimming.
QStringView trimmedAddress(QStringView address) {
    const auto plainEnd = [](char16_t c) { return c > 0x20 && c < 0x80; };
    return !address.isEmpty() && plainEnd(address.front().unicode()) && plainEnd(address.back().unicode())
               ? address
               : address.trimmed();
}

// A trimmed address split by hand into its host and where its path starts: this runs for every
// live playlist entry. authority: whether it has one (it then ends where the path starts).
struct AddressParts {
    QStringView host{};
    qsizetype pathFrom = 0;
    bool authority = false;
};

AddressParts partsOf(QStringView t) {
    const char16_t* const u = t.utf16();
    const qsizetype size = t.size();
    AddressParts out;
    qsizetype i = 0;
    if (size > 0 && text::isAsciiLetter(u[0])) {
        while (i < size && isSchemeChar(u[i]))
            ++i;
        if (i < size && u[i] == u':') {
            out.pathFrom = i + 1;
            if (out.pathFrom + 1 < size && u[out.pathFrom] == u'/' && u[out.pathFrom + 1] == u'/') {
                const qsizetype from = out.pathFrom + 2;
                qsizetype at = -1, colon = -1;
                const qsizetype end = authorityEnd(u, from, size, &at, &colon);
                const qsizetype hostFrom = at >= 0 ? at + 1 : from;
                out.host = QStringView(u + hostFrom, end - hostFrom);
                if (out.host.startsWith(u'[')) {
                    out.host = out.host.left(out.host.indexOf(u']') + 1);
                } else if (colon >= hostFrom) {
                    out.host = QStringView(u + hostFrom, colon - hostFrom);
                }
                out.pathFrom = end;
                out.authority = true;
            }
        }
    }
    return out;
}

bool pathHasAudioExtension(QStringView t, qsizetype pathFrom) {
    QStringView path(t.utf16() + pathFrom, queryOrFragmentAt(t, pathFrom) - pathFrom);
    if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    // Only the text from the last dot can end in one of these (they hold no other dot): a
    // case-insensitive comparison of that short tail, not eight over the whole path. The last
    // dot is looked for among the last five units only: one before them leaves too long a tail.
    const qsizetype stop = std::max<qsizetype>(0, path.size() - 5);
    qsizetype dot = path.size() - 1;
    while (dot >= stop && path[dot] != u'.')
        --dot;
    return dot >= stop && audioExtensionAt(path.mid(dot));
}

bool hostNamesRadio(QStringView host) {
    // The first letter before the full comparison: most hosts hold no "r" (nor a unit beyond
    // ASCII, which Qt's case folding decides), found eight units a step.
    const char16_t* const h = host.utf16();
    const qsizetype last = host.size() - 5; // the last place "radio" can start
    qsizetype k = 0;
#if defined(__SSE2__)
    for (; k + 8 <= last + 1; k += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + k));
        const __m128i r = _mm_cmpeq_epi16(_mm_or_si128(units, _mm_set1_epi16(0x20)), _mm_set1_epi16('r'));
        // Units from U+0080 on read as negative or above U+007F.
        const __m128i beyond = _mm_or_si128(_mm_cmplt_epi16(units, _mm_setzero_si128()),
                                            _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F)));
        for (unsigned at = unsigned(_mm_movemask_epi8(_mm_or_si128(r, beyond))) & 0x5555u; at != 0;
             at &= at - 1)
            if (host.mid(k + __builtin_ctz(at) / 2, 5).compare(u"radio", Qt::CaseInsensitive) == 0)
                return true;
    }
#endif
    for (; k <= last; ++k) {
        const char16_t c = h[k];
        if (c != u'r' && c != u'R' && c < 0x80) continue;
        if (host.mid(k, 5).compare(u"radio", Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

} // namespace

bool looksLikeAudioOnlyUrl(QStringView address) {
    const QStringView t = trimmedAddress(address);
    const AddressParts parts = partsOf(t);
    return pathHasAudioExtension(t, parts.pathFrom) || hostNamesRadio(parts.host);
}

bool AudioOnlyUrls::test(QStringView address) {
    const QStringView t = trimmedAddress(address);
    const size_t known = m_authority.size();
    // The same scheme and authority, ended where the last one's ended: the same host.
    if (known > 0 && size_t(t.size()) >= known &&
        std::memcmp(t.utf16(), m_authority.data(), known * sizeof(char16_t)) == 0 &&
        (size_t(t.size()) == known || t[qsizetype(known)] == u'/' || t[qsizetype(known)] == u'?' ||
         t[qsizetype(known)] == u'#'))
        return m_hostRadio || pathHasAudioExtension(t, qsizetype(known));
    const AddressParts parts = partsOf(t);
    const bool radio = hostNamesRadio(parts.host);
    if (parts.authority)
        m_authority.assign(t.utf16(), size_t(parts.pathFrom));
    else
        m_authority.clear();
    m_hostRadio = radio;
    return radio || pathHasAudioExtension(t, parts.pathFrom);
}

bool looksLikeRadioGroup(QStringView group) {
    const QString g = group.trimmed().toString().toLower();
    if (g.isEmpty()) return false;
    if (g.contains(u"radio") || g.contains(u"audio only") || g.contains(u"audio-only")) return true;
    return containsWord(g, u"music") || containsWord(g, u"audio");
}

bool looksLikeRadioGroup(const std::optional<QString>& group) {
    return group && looksLikeRadioGroup(QStringView(*group));
}

} // namespace zelv
