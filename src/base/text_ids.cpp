/*
 * Interns texts through an open-addressed table whose slots pack the upper half of a hash with id
 * + 1. Interning and finding both walk from the slot the low hash bits name to a match or a free
 * slot. A new text goes onto the text and hash lists, whose common index is its id, so growing can
 * rebuild the slots from the hashes without changing ids.
 */
#include "base/text_ids.h"

#include <QHashSeed>

#include <bit>
#include <cstring>
#include <type_traits>

namespace zelv {

namespace {

constexpr uint64_t kMul = 0xbf58476d1ce4e5b9ull;

// Eight bytes at a time, each folded in with a multiply; the seed keeps crafted titles from
// piling onto one chain.
uint64_t hashOf(QStringView text) {
    static const uint64_t seed = uint64_t(QHashSeed::globalSeed()) | 1u;
    const char* p = reinterpret_cast<const char*>(text.utf16());
    size_t n = size_t(text.size()) * sizeof(char16_t);
    uint64_t h = seed ^ (uint64_t(n) * 0x9e3779b97f4a7c15ull);
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 31;
    }
    // The last one to three units, zero-filled to a full word.
    if (n > 0) {
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * kMul;
        h ^= h >> 31;
    }
    h ^= h >> 29;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 32);
}

} // namespace

TextIds::TextIds(qsizetype expected) {
    // A power of two, so that a mask wraps the index: 100 expected texts give 256 slots, 0 gives
    // 16.
    const uint64_t want = std::bit_ceil(uint64_t(expected < 8 ? 8 : expected) * 2);
    m_slots.assign(want, 0);
    m_mask = want - 1;
    m_texts.reserve(expected);
    m_hashes.reserve(size_t(expected));
}

// The slot holding the text, or the free slot where it would go.
uint32_t TextIds::slotOf(QStringView text, uint64_t hash) const {
    const uint64_t tag = hash & ~uint64_t(0xffffffff);
    // Ends without a bound on the steps because interning keeps free slots in the table.
    for (uint64_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const uint64_t entry = m_slots[at];
        if (entry == 0) return uint32_t(at);
        if ((entry & ~uint64_t(0xffffffff)) != tag) continue;
        if (QStringView(m_texts.at(qsizetype(uint32_t(entry)) - 1)) == text) return uint32_t(at);
    }
}

template <typename Text> int TextIds::internText(const Text& text) {
    const uint64_t hash = hashOf(text);
    const uint32_t at = slotOf(text, hash);
    if (m_slots[at] != 0) return int(uint32_t(m_slots[at])) - 1;
    const int id = int(m_texts.size());
    if constexpr (std::is_same_v<Text, QString>)
        m_texts.append(text);
    else
        m_texts.append(m_copies.copy(text));
    m_hashes.push_back(hash);
    m_slots[at] = (hash & ~uint64_t(0xffffffff)) | uint64_t(id + 1);
    // At most half full, so that chains stay short.
    if (uint64_t(m_texts.size()) * 2 > m_mask) grow();
    return id;
}

int TextIds::intern(const QString& text) {
    return internText(text);
}

int TextIds::intern(QStringView text) {
    return internText(text);
}

int TextIds::find(QStringView text) const {
    const uint64_t entry = m_slots[slotOf(text, hashOf(text))];
    // A free slot holds 0, so an unknown text gives -1.
    return int(uint32_t(entry)) - 1;
}

void TextIds::grow() {
    const uint64_t size = (m_mask + 1) * 2;
    m_slots.assign(size, 0);
    m_mask = size - 1;
    for (size_t id = 0; id < m_hashes.size(); ++id) {
        // The stored texts are distinct, so the first free slot will do and no text is compared.
        const uint64_t hash = m_hashes[id];
        uint64_t at = hash & m_mask;
        while (m_slots[at] != 0)
            at = (at + 1) & m_mask;
        m_slots[at] = (hash & ~uint64_t(0xffffffff)) | uint64_t(id + 1);
    }
}

} // namespace zelv
