/*
 * Keeps a hash of entries, a use-order list and a byte total in step: a stored URL stands once in
 * the list, and its size counts once in the total. Storing drops the old entry first.
 */
#include "library/guide/epg_http_cache.h"

namespace zelv {

const EpgHttpCache::Entry* EpgHttpCache::find(const QString& url) {
    const auto it = m_entries.constFind(url);
    if (it == m_entries.cend()) return nullptr;
    m_order.removeOne(url);
    m_order.append(url);
    return &it.value();
}

void EpgHttpCache::put(const QString& url, Entry entry) {
    drop(url);
    m_bytes += entry.bytes.size();
    m_entries.insert(url, std::move(entry));
    m_order.append(url);
    while (m_bytes > m_cap && m_order.size() > 1)
        drop(m_order.first());
}

void EpgHttpCache::keepOnly(const QSet<QString>& urls) {
    // A copy, because drop removes URLs from m_order while the loop runs.
    const QList<QString> order = m_order;
    for (const QString& url : order)
        if (!urls.contains(url)) drop(url);
}

void EpgHttpCache::clear() {
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}

void EpgHttpCache::drop(const QString& url) {
    const auto it = m_entries.find(url);
    if (it == m_entries.end()) return;
    m_bytes -= it->bytes.size();
    m_entries.erase(it);
    m_order.removeOne(url);
}

} // namespace zelv
