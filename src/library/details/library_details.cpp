/*
 * Builds the objects behind the library's details on one shared context and provider, and shuts
 * down through the details cache.
 */
#include "library/details/library_details.h"

#include "library/core/library_provider.h"
#include "library/details/catalog_answer_queue.h"
#include "library/details/details_cache.h"
#include "library/details/enrichment.h"
#include "library/details/episode_navigation.h"
#include "library/details/episode_playback.h"
#include "library/details/series_loader.h"

namespace zelv {

LibraryDetails::LibraryDetails(LibraryContext& ctx, LibraryProvider& lib)
    : m_cache(std::make_unique<DetailsCache>(ctx, lib)), m_enrichment(std::make_unique<Enrichment>(ctx, lib)),
      m_series(std::make_unique<SeriesLoader>(ctx, lib)),
      m_episodes(std::make_unique<EpisodePlayback>(ctx, lib)),
      m_navigation(std::make_unique<EpisodeNavigation>(ctx, lib)),
      m_catalogAnswers(std::make_unique<CatalogAnswerQueue>(lib)) {}

LibraryDetails::~LibraryDetails() = default;

// Hands on the cache's own task, so awaiting this is awaiting the cache; the other objects have no
// step here.
QCoro::Task<> LibraryDetails::dispose() {
    return m_cache->dispose();
}

} // namespace zelv
