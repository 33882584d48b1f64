#include "library/playback/playback_engine.h"

namespace zelv {

PlaybackEngine::PlaybackEngine(PlaybackProvider& playback) : m_playback(playback) {
    Q_UNUSED(m_playback);
}

} // namespace zelv
