#pragma once

// The stable 64-bit hash of derived item ids: over UTF-16 units, four at a time, so decoding
// (UTF-8 or Latin-1) does not change an id. Favourites and history keep ids made with it: its
// output must never change.

#include <QStringView>

#include <cstdint>
#include <cstring>

namespace zelv {

class StableIdHasher {
public:
    void add(QStringView s) {
        const char16_t* p = s.utf16();
        qsizetype n = s.size();
        for (; n >= 4; n -= 4, p += 4) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            mix(w);
        }
        uint64_t tail = 0;
        for (qsizetype k = 0; k < n; ++k)
            tail |= uint64_t(p[k]) << (16 * k);
        mix(tail ^ (uint64_t(n + 1) << 56)); // the tail length also separates the fields
    }
    void add(char tag) { mix(uint8_t(tag)); }
    uint64_t value() const { return m_h ^ (m_h >> 29); }

private:
    void mix(uint64_t w) {
        m_h = (m_h ^ w) * 0x9E3779B97F4A7C15ULL;
        m_h ^= m_h >> 32;
    }
    uint64_t m_h = 0xcbf29ce484222325ULL;
};

} // namespace zelv
