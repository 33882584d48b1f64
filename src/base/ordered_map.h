#pragma once

// A text-keyed map that keeps its entries in insertion order (as the stored JSON objects do)
// with hashed look-ups once it holds more than a handful of entries. Assigning to a key that
// is already present keeps its position.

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
        for (const Entry& e : entries)
            insert(e.first, e.second);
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
    // One hash look-up per call once the index exists.
    V& slot(const QString& key) {
        const qsizetype n = m_entries.size();
        if (n > kLinearMax) {
            const qsizetype known = m_index.size();
            qsizetype& at = m_index[key];
            if (m_index.size() == known) return m_entries[at].second;
            at = n;
            m_entries.append(Entry(key, V()));
            return m_entries.last().second;
        }
        for (qsizetype i = 0; i < n; ++i)
            if (m_entries.at(i).first == key) return m_entries[i].second;
        m_entries.append(Entry(key, V()));
        if (n == kLinearMax) {
            m_index.reserve(n + 1);
            for (qsizetype j = 0; j <= n; ++j)
                m_index.insert(m_entries.at(j).first, j);
        }
        return m_entries.last().second;
    }
    // The entries as they are, in their order, their keys known to be distinct: no look-up
    // before each insert, and the index sized once.
    static OrderedMap fromDistinct(QList<Entry> entries) {
        OrderedMap m;
        m.m_entries = std::move(entries);
        if (m.m_entries.size() > kLinearMax) {
            m.m_index.reserve(m.m_entries.size());
            for (qsizetype i = 0; i < m.m_entries.size(); ++i)
                m.m_index.insert(m.m_entries.at(i).first, i);
        }
        return m;
    }
    // Room for n entries, so that building a large map rehashes nothing.
    void reserve(qsizetype n) {
        m_entries.reserve(n);
        if (n > kLinearMax) m_index.reserve(n);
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
    // Small maps (request headers) are searched in order; the hash index exists past this size.
    static constexpr qsizetype kLinearMax = 8;

    qsizetype indexOf(const QString& key) const {
        if (m_entries.size() <= kLinearMax) {
            for (qsizetype i = 0; i < m_entries.size(); ++i)
                if (m_entries.at(i).first == key) return i;
            return -1;
        }
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? -1 : *it;
    }

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // empty while the map is small
};

} // namespace zelv
