#pragma once

// Texts looked up through hashes kept beside their entry numbers (open addressing): a text is
// read only when its hash matches, no node is made per entry, and growing reads no text.
// HashedOrderedMap is OrderedMap's interface over such slots, for maps of 100,000 entries that
// are built at once and then only read: keying a list of entries hashes each key once and fills
// one array. Copies share their entries and slots until one of them changes.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace zelv {

class HashedSlots {
public:
    HashedSlots() = default;
    explicit HashedSlots(qsizetype texts) { reserve(texts); }

    static size_t hashOf(QStringView text) { return qHash(text, QHashSeed::globalSeed()); }

    qsizetype size() const { return m_used; }
    // Room for this many texts without growing.
    void reserve(qsizetype texts) {
        qsizetype capacity = 16;
        while (capacity < texts * 2)
            capacity <<= 1;
        if (capacity > m_slots.size()) rehash(capacity);
    }

    // The entry of the text, or -1. textOf(entry) gives the text of an entry.
    template <typename TextOf> qsizetype find(size_t hash, QStringView text, const TextOf& textOf) const {
        if (m_slots.isEmpty()) return -1;
        const Slot* table = m_slots.constData();
        const uint32_t h = uint32_t(hash);
        for (uint32_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot& s = table[i];
            if (s.entry < 0) return -1;
            if (s.hash == h && textOf(qsizetype(s.entry)) == text) return s.entry;
        }
    }
    // The entry of the text; a text not yet present takes `entry`, which is returned.
    template <typename TextOf>
    qsizetype insert(size_t hash, QStringView text, qsizetype entry, const TextOf& textOf) {
        if ((m_used + 1) * 2 > m_slots.size()) rehash(std::max<qsizetype>(16, m_slots.size() * 2));
        Slot* table = m_slots.data();
        const uint32_t h = uint32_t(hash);
        for (uint32_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot& s = table[i];
            if (s.entry < 0) {
                s = Slot{h, int32_t(entry)};
                ++m_used;
                return entry;
            }
            if (s.hash == h && textOf(qsizetype(s.entry)) == text) return s.entry;
        }
    }

private:
    // The low half of the hash: it picks the slot, and the bits above the mask tell most texts
    // apart without reading them.
    struct Slot {
        uint32_t hash = 0;
        int32_t entry = -1;
    };
    void rehash(qsizetype capacity) {
        QList<Slot> table(capacity, Slot{});
        const uint32_t mask = uint32_t(capacity - 1);
        Slot* to = table.data();
        for (const Slot& s : std::as_const(m_slots)) {
            if (s.entry < 0) continue;
            uint32_t i = s.hash & mask;
            while (to[i].entry >= 0)
                i = (i + 1) & mask;
            to[i] = s;
        }
        m_slots = std::move(table);
        m_mask = mask;
    }

    QList<Slot> m_slots; // a power of two of them, at most half in use
    uint32_t m_mask = 0;
    qsizetype m_used = 0;
};

template <typename V> class HashedOrderedMap {
public:
    using Entry = std::pair<QString, V>;

    HashedOrderedMap() = default;
    HashedOrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries)
            insert(e.first, e.second);
    }
    // The entries keyed in their order: a key given twice keeps its first place and takes its
    // later value.
    static HashedOrderedMap ofEntries(QList<Entry> entries) {
        HashedOrderedMap out;
        out.m_slots.reserve(entries.size());
        const auto keyAt = [&entries](qsizetype e) -> QStringView { return entries.at(e).first; };
        qsizetype kept = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const qsizetype at = out.m_slots.insert(HashedSlots::hashOf(entries.at(i).first),
                                                    entries.at(i).first, kept, keyAt);
            if (at < kept) {
                entries[at].second = std::move(entries[i].second);
                continue;
            }
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
        if (kept != entries.size()) entries.resize(kept);
        out.m_entries = std::move(entries);
        return out;
    }

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }

    // nullptr when the key is absent; valid until the map is next changed.
    const V* find(const QString& key) const {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &m_entries.at(i).second;
    }
    V value(const QString& key, const V& fallback = V()) const {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    // Assigning to a key already present keeps its place.
    void insert(const QString& key, V value) {
        const qsizetype n = m_entries.size();
        const qsizetype at = m_slots.insert(HashedSlots::hashOf(key), key, n, keyAt());
        if (at < n) {
            m_entries[at].second = std::move(value);
            return;
        }
        m_entries.append(Entry(key, std::move(value)));
    }
    void reserve(qsizetype n) {
        m_entries.reserve(n);
        m_slots.reserve(n);
    }

    const QList<Entry>& entries() const { return m_entries; }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }
    QStringList keys() const {
        QStringList out;
        out.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            out.append(e.first);
        return out;
    }

    // Same entries in the same order.
    bool operator==(const HashedOrderedMap& o) const { return m_entries == o.m_entries; }

private:
    auto keyAt() const {
        return [this](qsizetype e) -> QStringView { return m_entries.at(e).first; };
    }
    qsizetype indexOf(const QString& key) const {
        return m_slots.find(HashedSlots::hashOf(key), key, keyAt());
    }

    QList<Entry> m_entries;
    HashedSlots m_slots;
};

} // namespace zelv
