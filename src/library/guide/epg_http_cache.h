#pragma once

// The last bytes and validators of each guide feed, kept in memory for the conditional GET of
// the next load. Linux sends no memory warning, so the cache bounds itself: each reload prunes
// it to the feeds of the merged guide, and past 96 MiB the least recently used feeds go.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

class EpgHttpCache {
public:
    static constexpr int64_t kByteCap = 96LL * 1024 * 1024;

    struct Entry {
        QByteArray bytes{}; // as received (possibly gzip-compressed)
        std::optional<QString> contentEncoding{};
        std::optional<QString> etag{};
        std::optional<QString> lastModified{};
        int64_t fetchedAtMs = 0; // when the bytes were last taken from the server or the file
    };

    explicit EpgHttpCache(int64_t byteCap = kByteCap) : m_cap(byteCap) {}

    // The entry, made the most recently used.
    const Entry* find(const QString& url);
    // Stores (or replaces) the entry; older entries go while the total exceeds the cap, never
    // the one just stored.
    void put(const QString& url, Entry entry);
    // Keeps only the entries of these feeds.
    void keepOnly(const QSet<QString>& urls);
    void clear();

    bool contains(const QString& url) const { return m_entries.contains(url); }
    qsizetype size() const { return m_entries.size(); }
    int64_t totalBytes() const { return m_bytes; }

private:
    void drop(const QString& url);

    int64_t m_cap;
    int64_t m_bytes = 0;
    QHash<QString, Entry> m_entries;
    QList<QString> m_order; // least recently used first
};

} // namespace zelv
