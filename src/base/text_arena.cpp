#include "base/text_arena.h"

#include <QArrayData>

#include <cstring>

namespace zelv {

using Units = QTypedArrayData<char16_t>;

TextArena::~TextArena() {
    release();
}

void TextArena::release() {
    // The arena's own hold: the texts keep the block while any of them lives.
    if (m_block && !m_block->deref()) Units::deallocate(m_block);
    m_block = nullptr;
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

QString TextArena::fromLatin1(const char* bytes, qsizetype size) {
    if (!bytes) return QString(); // as fromLatin1 reads no bytes at all
    char16_t* out = room(size);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char16_t(static_cast<unsigned char>(bytes[i]));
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
