// The engine's calls into operations that other groups of the session own.

#include "library/ads/playback_vast.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_errors.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"

namespace zelv {

using namespace Qt::StringLiterals;

// playback_engine_pending.cpp defines the same members, so a program can link only one of the two
// files. A method added to this group needs a body in both.
void PlaybackEngine::forwardEngineError(const QString& message) {
    // An ad's failure moves the break on; it never becomes the session's error.
    if (m_playback.inAdBreak()) {
        m_playback.vast().onAdEngineError(message);
        return;
    }
    // With no item open there is nothing the error could belong to, so it is dropped.
    if (state().item) m_playback.errors().onEngineError(message);
}

void PlaybackEngine::forwardPositionTick(std::chrono::milliseconds position,
                                         std::chrono::milliseconds duration) {
    // The duration is the one the engine reported at the moment of the tick, not the value stored
    // in the state.
    m_playback.progress().onPositionTick(position, duration);
}

void PlaybackEngine::forwardCompleted() {
    m_playback.progress().onCompleted(true);
}

void PlaybackEngine::forwardTracksChanged() {
    // Listeners hear of the new list before the track logic reacts to it.
    m_playback.notifyTracks();
    m_playback.tracks().onTracksChanged();
}

// Width and height arrive as separate signals, so one change of size can run this twice.
void PlaybackEngine::forwardVideoSizeChanged() {
    m_playback.hls().maybePinVideoOutput();
    m_playback.notifyListeners();
    m_playback.syncPipAspectRatio();
}

QCoro::Task<> PlaybackEngine::configureDeinterlace() {
    // The engine is looked up at the call and may be null.
    co_await m_playback.transport().configureDeinterlace(engineOrNull());
}

QCoro::Task<> PlaybackEngine::applyEngineVolume(PlayerEngine* engine) {
    co_await m_playback.transport().applyEngineVolume(engine);
}

void PlaybackEngine::reportServerProgress(bool paused) {
    m_playback.progress().reportServerProgress(paused, true);
}

void PlaybackEngine::clearSeekBusy() {
    m_playback.transport().clearSeekBusy();
}

// Called from onEngineDuration after the state has taken the new duration.
void PlaybackEngine::noteLongerVodRuntime(std::chrono::milliseconds duration) {
    m_playback.progress().noteLongerVodRuntime(std::chrono::duration_cast<Duration>(duration));
}

} // namespace zelv
