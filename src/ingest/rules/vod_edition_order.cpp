#include "ingest/rules/vod_edition_order.h"

#include <algorithm>
#include <vector>

namespace zelv::vod_edition_order {

QList<MediaItem> sortedBest(const QList<MediaItem>& items, const VodGrouping::VariantPreferences& prefs) {
    if (items.size() < 2) return items;
    struct Entry {
        int rank;
        QString title;
        QString source;
        const MediaItem* item;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(items.size()));
    for (const MediaItem& item : items) {
        entries.push_back(
            {VodGrouping::rankFor(item, prefs.preferredLangs, prefs.preferredLang, prefs.locale),
             VodGrouping::displayTitle(item).toLower(), item.sourceId().value_or(QString()), &item});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank) return a.rank > b.rank;
        if (a.title != b.title) return a.title < b.title;
        if (a.source != b.source) return a.source < b.source;
        return a.item->id() < b.item->id();
    });
    QList<MediaItem> out;
    out.reserve(items.size());
    for (const Entry& e : entries)
        out.append(*e.item);
    return out;
}

} // namespace zelv::vod_edition_order
