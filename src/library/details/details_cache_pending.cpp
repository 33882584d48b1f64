// Stand-ins for the details cache's operations until the cache object holds them.

#include "foundation/async/change_notifier.h"
#include "ingest/metadata/metadata_match.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"

namespace zelv {

std::optional<MediaDetails> DetailsCache::detailsFor(const MediaItem& item) const {
    const QMap<QString, MediaDetails>& cache = m_lib.detailsCache();
    QStringList keys{item.detailsId().value_or(item.id()), item.id()};
    if (item.streamId()) keys << *item.streamId();
    if (item.tmdbId())
        keys << u"tmdb-movie-" + QString::number(*item.tmdbId())
             << u"tmdb-tv-" + QString::number(*item.tmdbId());
    for (const QString& k : keys)
        if (const auto it = cache.constFind(k); it != cache.cend()) return *it;
    return std::nullopt;
}

QCoro::Task<> DetailsCache::cacheDetails(MediaDetails details, bool notify) {
    QMap<QString, MediaDetails> cache = m_lib.detailsCache();
    cache.insert(details.id(), details);
    if (details.mediaItemId() && !details.mediaItemId()->isEmpty())
        cache.insert(*details.mediaItemId(), details);
    m_lib.setDetailsCache(std::move(cache));
    m_lib.schedulePersist(PersistTarget::detailsCache);
    if (notify) m_ctx.notifier.notifyListeners();
    co_return;
}

QCoro::Task<> DetailsCache::applyDetailsToCatalog(MediaItem item, MediaDetails details) {
    QList<MediaItem> catalog = m_lib.catalog();
    bool changed = false;
    for (MediaItem& m : catalog)
        if (m.id() == item.id()) {
            m = MetadataMatch::mergeOntoItem(m, details);
            changed = true;
        }
    if (!changed) co_return;
    m_lib.setCatalog(std::move(catalog));
    m_lib.schedulePersist(PersistTarget::catalog);
    m_ctx.notifier.notifyListeners();
}

} // namespace zelv
