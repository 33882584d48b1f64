// Until the details cache object lands: the lookups and the store over the core's map.

#include "library/core/library_provider.h"
#include "library/details/details_cache.h"

namespace zelv {

// Tries the keys in order and returns the first hit: the details id (the item id when that is
// unset), the item id, the stream id, then both TMDB forms. An item with TMDB id 603 asks for
// tmdb-movie-603 before tmdb-tv-603, so the film record wins when both are cached.
std::optional<MediaDetails> DetailsCache::detailsFor(const MediaItem& item) const {
    const QMap<QString, MediaDetails>& cache = m_lib.detailsCache();
    QStringList keys{item.detailsId().value_or(item.id()), item.id()};
    if (item.streamId()) keys.append(*item.streamId());
    if (item.tmdbId()) {
        keys.append(QStringLiteral("tmdb-movie-") + QString::number(*item.tmdbId()));
        keys.append(QStringLiteral("tmdb-tv-") + QString::number(*item.tmdbId()));
    }
    for (const QString& key : std::as_const(keys))
        if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    return std::nullopt;
}

// Works on a copy of the map. The record goes in under its own id and, when that is set and not
// empty, its item id; the copy is installed before the save is scheduled and the listeners are
// told.
QCoro::Task<> DetailsCache::cacheDetails(MediaDetails details, bool notify) {
    QMap<QString, MediaDetails> next = m_lib.detailsCache();
    next.insert(details.id(), details);
    if (details.mediaItemId() && !details.mediaItemId()->isEmpty())
        next.insert(*details.mediaItemId(), details);
    m_lib.setDetailsCache(std::move(next));
    m_lib.schedulePersist(PersistTarget::detailsCache);
    if (notify) m_lib.notifyListeners();
    co_return;
}

QString DetailsCache::customCatalogEpisodeCacheKey(const std::optional<QString>& sourceId,
                                                   const QString& episodeId) {
    return sourceId.value_or(QString()) + QStringLiteral("|ep|") + episodeId;
}

QCoro::Task<std::optional<MediaDetails>> DetailsCache::loadMediaDetails(MediaItem item, bool forceRefresh) {
    if (forceRefresh) co_return std::nullopt;
    co_return detailsFor(item);
}

} // namespace zelv
