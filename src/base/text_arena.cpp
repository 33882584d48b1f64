#include "base/text_arena.h"

#include <QArrayData>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelv {

using Units = QTypedArrayData<char16_t>;

TextArena::~TextArena() {
    release();
}

void TextArena::release() {
    // The arena's own hold and the holds it took for texts it did not make: the texts keep the
    // block while any of them lives.
    if (m_block && m_block->ref_.fetchAndSubOrdered(m_holds) == m_holds) Units::deallocate(m_block);
    m_block = nullptr;
    m_holds = 0;
    m_at = nullptr;
    m_left = 0;
}

char16_t* TextArena::room(qsizetype units) {
    // Each text ends with a NUL, as every QString's does.
    if (units + 1 > kBlockUnits / 4) {
        m_own = QString(units, Qt::Uninitialized);
        m_ownRoom = true;
        return reinterpret_cast<char16_t*>(m_own.data());
    }
    m_ownRoom = false;
    if (units + 1 > m_left) {
        release();
        auto [header, data] = Units::allocate(kBlockUnits);
        Q_CHECK_PTR(header);
        // A hold for each text the block can take, set while no one else sees it: a text then
        // takes one without an atomic step of its own.
        header->ref_.storeRelaxed(kHoldsPerBlock);
        m_holds = kHoldsPerBlock;
        m_block = header;
        m_at = data;
        m_left = kBlockUnits;
    }
    return m_at;
}

QString TextArena::finish(qsizetype size) {
    if (m_ownRoom) {
        m_ownRoom = false;
        m_own.truncate(size);
        return std::move(m_own);
    }
    // An empty text as fromLatin1 and fromUtf8 make it: not null.
    if (size == 0) return QString::fromLatin1("", 0);
    m_at[size] = u'\0';
    // The arena keeps its own hold; past the holds taken (never, as a text takes two units or
    // more), the text takes one of its own.
    if (m_holds > 1)
        --m_holds;
    else
        m_block->ref();
    QString text(QStringPrivate(static_cast<Units*>(m_block), m_at, size));
    m_at += size + 1;
    m_left -= size + 1;
    return text;
}

QString TextArena::copy(QStringView text) {
    if (text.isNull()) return QString();
    const qsizetype n = text.size();
    std::memcpy(room(n), text.utf16(), size_t(n) * sizeof(char16_t));
    return finish(n);
}

namespace {

// Widens eight bytes at out (each a unit of its own, as Latin-1 reads them), answering how many
// of them lead as ASCII.
inline int widenEight(char16_t* out, const char* bytes) {
#if defined(__SSE2__)
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(eight, _mm_setzero_si128()));
    const unsigned high = unsigned(_mm_movemask_epi8(eight)) & 0xFF;
    return high == 0 ? 8 : __builtin_ctz(high);
#else
    int n = 8;
    for (int k = 7; k >= 0; --k) {
        out[k] = char16_t(static_cast<unsigned char>(bytes[k]));
        if (out[k] >= 0x80) n = k;
    }
    return n;
#endif
}

} // namespace

QString TextArena::fromLatin1(const char* bytes, qsizetype size) {
    if (!bytes) return QString(); // as fromLatin1 reads no bytes at all
    char16_t* out = room(size);
    // Fields are short: sixteen bytes at a time (every byte is its own unit here), the last few
    // as the sixteen or eight that end the text, over units already written with the same values.
#if defined(__SSE2__)
    if (size >= 16) {
        const auto widenSixteen = [](char16_t* to, const char* from) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(b, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(b, _mm_setzero_si128()));
        };
        for (qsizetype i = 0; i + 16 < size; i += 16)
            widenSixteen(out + i, bytes + i);
        widenSixteen(out + size - 16, bytes + size - 16);
        return finish(size);
    }
#endif
    if (size >= 8) {
        for (qsizetype i = 0; i + 8 < size; i += 8)
            (void)widenEight(out + i, bytes + i);
        (void)widenEight(out + size - 8, bytes + size - 8);
    } else {
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char16_t(static_cast<unsigned char>(bytes[i]));
    }
    return finish(size);
}

QString TextArena::fromValidUtf8(const char* bytes, qsizetype size) {
    if (!bytes) return QString();
    // Never more units than bytes.
    char16_t* const start = room(size);
    char16_t* o = start;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    // fromUtf8 drops a leading byte-order mark.
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    while (p < end) {
        // ASCII eight bytes at a time: widened whole, and only the leading ASCII bytes count (a
        // unit never takes more than a byte, so the room holds the eight).
        if (end - p >= 8) {
            const int run = widenEight(o, reinterpret_cast<const char*>(p));
            o += run;
            p += run;
            if (run == 8) continue;
        }
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3) {
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (c >= 0xF0 && c < 0xF5 && end - p >= 4) {
            const char32_t u =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *o++ = QChar::highSurrogate(u);
            *o++ = QChar::lowSurrogate(u);
            p += 4;
        } else {
            // Not UTF-8 after all: Qt's reading, replacements and all.
            const QString decoded = QString::fromUtf8(bytes, size);
            finish(0);
            return copy(decoded);
        }
    }
    return finish(o - start);
}

} // namespace zelv
