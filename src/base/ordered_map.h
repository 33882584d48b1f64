#pragma once

// A text-keyed map that keeps its entries in insertion order (as the stored JSON objects do).
// Assigning to a key that is already present keeps its position. Small maps (request headers)
// are searched in order; past a handful of entries the keys are looked up through HashedSlots,
// so a map of 100,000 entries built at once hashes each key once and makes no node per entry.
// Copies share their entries and slots until one of them changes.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace zelv {

// Texts looked up through hashes kept beside their entry numbers (open addressing): a text is
// read only when its hash matches, and growing reads no text. The texts stay with the caller.
class HashedSlots {
public:
    HashedSlots() = default;
    explicit HashedSlots(qsizetype texts) { reserve(texts); }

    static size_t hashOf(QStringView text) { return qHash(text, QHashSeed::globalSeed()); }

    qsizetype size() const { return m_used; }
    // Whether a table is there yet (reserved, or a text inserted).
    bool hasTable() const { return !m_slots.isEmpty(); }
    // Room for this many texts without growing.
    void reserve(qsizetype texts) {
        qsizetype capacity = 16;
        while (capacity < texts * 2)
            capacity <<= 1;
        if (capacity > m_slots.size()) rehash(capacity);
    }

    // Asks for the slot a hash looks at first: a caller that knows the hashes of the texts it
    // will look up next fetches their slots while it works on this one (a large table's slots
    // are out of the caches).
    void prefetch(size_t hash) const {
        if (!m_slots.isEmpty()) __builtin_prefetch(m_slots.constData() + (uint32_t(hash) & m_mask));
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

template <typename V> class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries)
            insert(e.first, e.second);
    }
    // The entries keyed in their order: a key given twice keeps its first place and takes its
    // later value.
    static OrderedMap ofEntries(QList<Entry> entries) {
        OrderedMap out;
        if (entries.size() > kLinearMax) out.m_slots.reserve(entries.size());
        const auto keyAt = [&entries](qsizetype e) -> QStringView { return entries.at(e).first; };
        qsizetype kept = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString& key = entries.at(i).first;
            qsizetype at = kept;
            if (out.m_slots.hasTable()) {
                at = out.m_slots.insert(HashedSlots::hashOf(key), key, kept, keyAt);
            } else {
                for (qsizetype j = 0; j < kept; ++j)
                    if (entries.at(j).first == key) {
                        at = j;
                        break;
                    }
            }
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

    void insert(const QString& key, V value) { slot(key) = std::move(value); }
    // The value under key, inserted as V() at the end when absent (for building lists in place).
    V& slot(const QString& key) {
        const qsizetype n = m_entries.size();
        if (m_slots.hasTable()) {
            const qsizetype at = m_slots.insert(HashedSlots::hashOf(key), key, n, keyAt());
            if (at < n) return m_entries[at].second;
        } else {
            for (qsizetype i = 0; i < n; ++i)
                if (m_entries.at(i).first == key) return m_entries[i].second;
            m_entries.append(Entry(key, V()));
            if (n == kLinearMax) index(n + 1);
            return m_entries.last().second;
        }
        m_entries.append(Entry(key, V()));
        return m_entries.last().second;
    }
    // Room for n entries, so that building a large map rehashes nothing.
    void reserve(qsizetype n) {
        m_entries.reserve(n);
        if (n <= kLinearMax) return;
        if (m_slots.hasTable())
            m_slots.reserve(n);
        else
            index(n);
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
    bool operator==(const OrderedMap& o) const { return m_entries == o.m_entries; }

private:
    // Up to this many entries a map has no table and is searched in order.
    static constexpr qsizetype kLinearMax = 8;

    auto keyAt() const {
        return [this](qsizetype e) -> QStringView { return m_entries.at(e).first; };
    }
    // Makes the table, with room for `room` entries, and keys the entries there are.
    void index(qsizetype room) {
        m_slots.reserve(room);
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_slots.insert(HashedSlots::hashOf(m_entries.at(i).first), m_entries.at(i).first, i, keyAt());
    }
    qsizetype indexOf(const QString& key) const {
        if (m_slots.hasTable()) return m_slots.find(HashedSlots::hashOf(key), key, keyAt());
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries.at(i).first == key) return i;
        return -1;
    }

    QList<Entry> m_entries;
    HashedSlots m_slots; // no table while the map is small
};

} // namespace zelv
