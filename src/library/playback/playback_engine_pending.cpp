// The engine's calls into operations that other groups of the session own; each forwards to
// its owner once that owner exists.

#include "foundation/diagnostics/zelv_log.h"
#include "ingest/playback/player_errors.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_errors.h"
#include "library/playback/playback_provider.h"

namespace zelv {

using namespace Qt::StringLiterals;

// Logs each error that is not benign, but notifies only when the shown text changes, so an engine
// repeating one error does not redraw the views each time.
void PlaybackEngine::forwardEngineError(const QString& message) {
    PlaybackState& s = state();
    if (!s.item || isBenignPlayerMessage(message)) return;
    const QString shown = shownPlayerError(message);
    ZelvLog::w(u"player", u"engine error"_s, shown);
    if (s.error == shown) return;
    s.error = shown;
    m_playback.notifyListeners();
}

void PlaybackEngine::forwardPositionTick(std::chrono::milliseconds position,
                                         std::chrono::milliseconds duration) {
    Q_UNUSED(duration);
    PlaybackState& s = state();
    // Stored on every tick, also on those that send no notification, so the state stays current
    // between them.
    s.position = position;
    // The first tick passes, as no time is stored yet. After a notification at 1000000 µs, a tick
    // at 1150000 is held back and one at 1200000 goes out.
    const DateTime now = m_playback.clock().now();
    // At most five position notifications a second.
    if (s.lastPositionNotifyAt && now.micros() - s.lastPositionNotifyAt->micros() < 200000) return;
    s.lastPositionNotifyAt = now;
    m_playback.notifyPosition();
}

void PlaybackEngine::forwardCompleted() {}

void PlaybackEngine::forwardTracksChanged() {
    m_playback.notifyTracks();
}

void PlaybackEngine::forwardVideoSizeChanged() {
    m_playback.notifyListeners();
}

QCoro::Task<> PlaybackEngine::configureDeinterlace() {
    PlayerEngine* engine = engineOrNull();
    if (!engine) co_return;
    const VideoDeinterlaceMode mode = state().deinterlaceMode;
    // Any mode other than auto_ and always switches deinterlacing off.
    const QString value = mode == VideoDeinterlaceMode::auto_    ? u"auto"_s
                          : mode == VideoDeinterlaceMode::always ? u"yes"_s
                                                                 : u"no"_s;
    try {
        // A refusal is logged and swallowed, so the engine's set-up continues with the volume.
        co_await engine->setProperty(u"deinterlace"_s, value);
    } catch (const std::exception& e) {
        ZelvLog::w(u"Playback", u"Deinterlace config failed: "_s + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> PlaybackEngine::applyEngineVolume(PlayerEngine* engine) {
    if (!engine) co_return;
    // Silence is sent as 0 without changing the stored volume or boost, so the old level returns
    // once the flag is cleared.
    const double volume = state().engineSilenced ? 0.0 : engineVolume();
    try {
        co_await engine->setProperty(u"volume"_s, QString::number(volume));
    } catch (const std::exception& e) {
        ZelvLog::w(u"Playback", u"Volume failed: "_s + QString::fromUtf8(e.what()));
    }
}

void PlaybackEngine::reportServerProgress(bool paused) {
    Q_UNUSED(paused);
}

void PlaybackEngine::clearSeekBusy() {
    // Both flags go together: a seekSawBuffering left over would let the next seek end at the
    // first report of false, before its own buffering began.
    PlaybackState& s = state();
    s.seekBusy = false;
    s.seekSawBuffering = false;
    m_playback.notifyListeners();
}

void PlaybackEngine::noteLongerVodRuntime(std::chrono::milliseconds duration) {
    Q_UNUSED(duration);
}

} // namespace zelv
