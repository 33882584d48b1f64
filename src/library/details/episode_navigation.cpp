#include "library/details/episode_navigation.h"

namespace zelv {

EpisodeNavigation::EpisodeNavigation(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {
    Q_UNUSED(m_ctx);
    Q_UNUSED(m_lib);
}

} // namespace zelv
