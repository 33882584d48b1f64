// Until the enrichment lands: the Xtream top-up alone (no siblings, no providers).

#include "library/details/enrichment.h"

#include "ingest/rules/vod_grouping.h"
#include "ingest/xtream/xtream_client.h"
#include "library/core/library_context.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"

namespace zelv {

// Only an Xtream item that has both a stream id and a source id is looked up. Any other item comes
// back unchanged, before any request.
QCoro::Task<MediaItem> Enrichment::enrichVodItem(MediaItem item, bool, bool, bool) {
    if (!item.streamId() || item.origin() != MediaOrigin::iptvXtream || !item.sourceId()) co_return item;
    const std::optional<IptvSource> source = m_lib.sources().sourceById(*item.sourceId());
    if (!source || source->type() != IptvSourceType::xtream) co_return item;
    // Taken before the first wait, because the library may be gone when the coroutine resumes.
    // After each co_await the token is tested before a member is touched again.
    LivenessToken alive = m_lib.livenessToken();
    try {
        // The local shared pointer keeps the client alive for the whole fetch.
        std::shared_ptr<XtreamClient> xtream = m_lib.clients().xtream;
        const std::optional<XtreamVodInfo> info = co_await xtream->fetchVodInfo(*source, *item.streamId());
        if (!alive || !info) co_return item;
        const MediaItem done = VodGrouping::decorate(XtreamClient::applyVodInfo(item, *info));
        VodStore& vod = m_lib.vod().store();
        vod.replaceVodCacheItem(done);
        // The database write is started but not awaited, so the caller may have its answer before
        // the row is stored.
        if (vod.useVodDb()) m_ctx.scope.start(m_ctx.vodDb.upsertItems({done}));
        // A changed id, such as none becoming 603, makes the variant index stale; a new plot or
        // poster alone does not.
        if (done.tmdbId() != item.tmdbId() || done.imdbId() != item.imdbId())
            m_lib.vod().families().invalidateVodVariantIndex();
        // The list is edited as a copy and handed back whole.
        QList<MediaItem> category = m_lib.vod().browse().vodCategoryItems();
        for (MediaItem& m : category)
            if (m.id() == done.id()) m = done;
        m_lib.vod().browse().setVodCategoryItems(std::move(category));
        // The record's key is built from the TMDB id, so 603 gives "tmdb-movie-603" and a title
        // without one caches no details.
        if (info->tmdbId) {
            std::optional<QString> trailerKey = info->youtubeTrailer;
            co_await m_lib.details().cache().cacheDetails(
                MediaDetails({.id = u"tmdb-movie-" + QString::number(*info->tmdbId),
                              .title = VodGrouping::displayTitle(done),
                              .mediaItemId = done.id(),
                              .tmdbId = info->tmdbId,
                              .plot = info->plot,
                              .posterUrl = info->posterUrl,
                              .backdropUrl = info->backdropUrl,
                              .genres = info->genres,
                              .rating = info->rating,
                              .year = info->year,
                              .runtime = info->duration,
                              .cast = info->cast,
                              .trailerKey = trailerKey,
                              .updatedAt = m_lib.clock().now()}),
                true);
            // The stores already hold the completed item here, so it is returned, but without
            // notifying.
            if (!alive) co_return done;
        }
        m_ctx.notifier.notifyListeners();
        co_return done;
    } catch (...) {
        // The item as it came.
    }
    // Reached only after an exception; store updates made before it are not rolled back.
    co_return item;
}

} // namespace zelv
