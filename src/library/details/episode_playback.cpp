#include "library/details/episode_playback.h"

namespace zelv {

EpisodePlayback::EpisodePlayback(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {
    Q_UNUSED(m_ctx);
    Q_UNUSED(m_lib);
}

} // namespace zelv
