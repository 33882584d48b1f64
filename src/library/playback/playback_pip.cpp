// Picture-in-picture as the session drives it: whether the controls may offer it, the aspect
// it enters with, and what the session keeps the service told.

#include "foundation/host/zelv_host.h"
#include "library/playback/engine/player_engine.h"
#include "library/playback/pip_service.h"
#include "library/playback/playback_audio_only.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_transport.h"

#include <QPointer>

#include <cmath>

namespace zelv {

bool PlaybackProvider::isInPip() const {
    return m_pip->active();
}

// False while the window is already active, so a second enterPip() ends early instead of calling
// the service again.
bool PlaybackProvider::canEnterPip() const {
    // The platform engine of the smart-TV hosts has no picture-in-picture of ours.
    if (ZelvHost::isSmartTvOs()) return false;
    return m_pip->supported() && m_state.item.has_value() && !m_pip->active();
}

// Audio-only playback gets a square before the frame size is looked at. A 1920 by 1080 frame
// yields {1920, 1080} unreduced, and if either side is still 0 the default pair is used.
std::pair<int, int> PlaybackProvider::pipAspect() const {
    if (isAudioOnly(*this)) return {1, 1};
    const int width = videoFrameWidth();
    const int height = videoFrameHeight();
    if (width > 0 && height > 0) return {width, height};
    return {PipService::kDefaultAspectX, PipService::kDefaultAspectY};
}

QCoro::Task<bool> PlaybackProvider::enterPip() {
    if (!canEnterPip()) co_return false;
    const auto [x, y] = pipAspect();
    QPointer<PlaybackProvider> self(this);
    const bool entered = co_await m_pip->enter(x, y, playing());
    // The provider can be destroyed during the await, so self is tested before m_state, which is a
    // member of it.
    if (!self || m_state.disposed) co_return false;
    if (entered) notifyListeners();
    co_return entered;
}

void PlaybackProvider::syncPipAspectRatio() {
    if (!m_pip->supported()) return;
    const auto [x, y] = pipAspect();
    m_pip->setAspectRatio(x, y);
}

void PlaybackProvider::syncPipAutoEnter() {
    if (m_state.disposed || !m_pip->supported()) return;
    const auto [x, y] = pipAspect();
    // A false flag is sent too, so that collapsing the player or losing the item withdraws an
    // earlier request.
    m_pip->setAutoEnter(m_state.expanded && m_state.item.has_value(), x, y, playing());
}

void PlaybackProvider::onPipServiceChanged() {
    notifyListeners();
    syncPipAutoEnter();
}

void PlaybackProvider::onPipAction(const QString& action) {
    const bool enginePlays = m_state.player && m_state.player->playing();
    // The transport only toggles, so a "play" arriving while the engine plays would pause it.
    // Without a player, "pause" is dropped and "play" goes through.
    if ((action == u"play" && !enginePlays) || (action == u"pause" && enginePlays))
        m_scope.start(m_transport->togglePlayPause());
}

} // namespace zelv
