#pragma once

// A text-keyed map that keeps its entries in insertion order (as the stored JSON objects do)
// with hashed look-ups. Assigning to a key that is already present keeps its position.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace zelv {

template <typename V> class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) insert(e.first, e.second);
    }

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString& key) const { return m_index.contains(key); }

    // nullptr when the key is absent; valid until the map is next changed.
    const V* find(const QString& key) const {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries.at(*it).second;
    }
    V value(const QString& key, const V& fallback = V()) const {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    void insert(const QString& key, V value) { slot(key) = std::move(value); }
    // The value under key, inserted as V() at the end when absent (for building lists in place).
    V& slot(const QString& key) {
        const auto it = m_index.constFind(key);
        if (it != m_index.cend()) return m_entries[*it].second;
        m_index.insert(key, m_entries.size());
        m_entries.append(Entry(key, V()));
        return m_entries.last().second;
    }

    const QList<Entry>& entries() const { return m_entries; }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }
    QStringList keys() const {
        QStringList out;
        out.reserve(m_entries.size());
        for (const Entry& e : m_entries) out.append(e.first);
        return out;
    }

    // Same entries in the same order.
    bool operator==(const OrderedMap& o) const { return m_entries == o.m_entries; }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace zelv
