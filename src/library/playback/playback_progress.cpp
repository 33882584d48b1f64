#include "library/playback/playback_progress.h"

namespace zelv {

PlaybackProgress::PlaybackProgress(PlaybackProvider& playback) : m_playback(playback) {
    Q_UNUSED(m_playback);
}

} // namespace zelv
