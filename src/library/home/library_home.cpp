/*
 * Builds the home objects over one context and library, and chains their cache resets: a reset
 * announced by the shelves also drops the cached recommendations.
 */
#include "library/home/library_home.h"

#include "library/core/library_provider.h"
#include "library/home/discovery_shelves.h"
#include "library/home/home_shelves.h"
#include "library/home/home_snapshot.h"
#include "library/home/recommendations.h"
#include "library/home/vod_suggestions.h"
#include "library/vod/vod_theme.h"

namespace zelv {

LibraryHome::LibraryHome(LibraryContext& ctx, LibraryProvider& lib)
    : m_lib(lib), m_shelves(std::make_unique<HomeShelves>(ctx, lib)),
      m_snapshot(std::make_unique<HomeSnapshot>(ctx, lib)),
      m_recommendations(std::make_unique<Recommendations>(ctx, lib)),
      m_suggestions(std::make_unique<VodSuggestions>(ctx, lib)),
      m_discovery(std::make_unique<DiscoveryShelves>(ctx, lib)) {
    connect(m_shelves.get(), &HomeShelves::homeShelfCachesInvalidated, m_recommendations.get(),
            &Recommendations::clearRecommendationsCache);
}

LibraryHome::~LibraryHome() = default;

// Re-emits the catalogue's reset as the shelves' own signal, which the constructor has already
// tied to the recommendations cache. Call it once, since a second call would add a second
// connection.
void LibraryHome::connectThemes() {
    connect(&m_lib.vod(), &VodTheme::homeShelvesReset, m_shelves.get(),
            [this] { Q_EMIT m_shelves->homeShelfCachesInvalidated(); });
}

} // namespace zelv
