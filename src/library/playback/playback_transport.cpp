#include "library/playback/playback_transport.h"

namespace zelv {

PlaybackTransport::PlaybackTransport(PlaybackProvider& playback) : m_playback(playback) {
    Q_UNUSED(m_playback);
}

} // namespace zelv
