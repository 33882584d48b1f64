#pragma once

// The session's player engine: its creation and set-up, the media it opens, the commands it is
// sent and the events it reports. The rest of the session reaches the engine only through these
// operations and getters; the getters never throw for want of an engine.

#include "library/playback/engine/file_tracks.h"
#include "library/playback/engine/player_engine.h"
#include "library/playback/video_surface_port.h"
#include "models/caption_style_settings.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace zelv {

class PlaybackProvider;
struct PlaybackState;

class PlaybackEngine final : public QObject {
    Q_OBJECT

public:
    static constexpr double kVolumeMax = 300.0;
    static constexpr std::chrono::milliseconds kPauseFlushDelay{400};
    static constexpr auto kDefaultUserAgent = "ZELV";
    static constexpr auto kHlsDemuxerOptions =
        "extension_picky=0,allowed_extensions=ALL,seg_max_retry=5,strict=experimental";

    explicit PlaybackEngine(PlaybackProvider& playback);
    ~PlaybackEngine() override;

    // ---- creation, set-up, release ----
    // Creates the engine when none exists; throws PlayerEngineError without a factory and once
    // the session was disposed.
    PlayerEngine& ensureEngine();
    // Creates the engine ahead of the first open, so that open pays no engine creation; false
    // when one exists or none can be made. An open that wants other options replaces it.
    bool prewarmEngine();
    bool enginePrewarmed() const { return m_prewarmedOptions.has_value(); }
    // The options an engine made now would get.
    PlayerEngineOptions wantedEngineOptions() const;
    // ensureEngine, then waits for its set-up and applies the volume again.
    QCoro::Task<> awaitEngineSetup();
    // Destroys the engine (stop and dispose failures are swallowed).
    QCoro::Task<> releaseEngine();
    // Prepares the engine for a new load: clears the error, position and duration, stops it.
    QCoro::Task<> clearEngineBeforeLoad(bool notify = true);
    bool engineSetupPending() const { return m_setupPending; }

    // ---- media and commands ----
    // The request's own user agent (the first non-blank User-Agent header, else "ZELV"), or the
    // router's RTSP settings, for this file only.
    static void configureStreamTransport(MediaRequest& request);
    QCoro::Task<> openMedia(MediaRequest request);
    // Tracks for the next openMedia to add to its file (each through the address check), and
    // those the last opened file came with, for another variant of the same master.
    void setNextFileTracks(FileTracks tracks) { m_nextFileTracks = std::move(tracks); }
    const FileTracks& tracksOfLastOpen() const { return m_openedFileTracks; }
    QCoro::Task<> enginePlay();
    QCoro::Task<> enginePause();
    QCoro::Task<> mpvSetPaused(bool paused);
    QCoro::Task<> engineSeek(std::chrono::milliseconds position);
    // rate > 0.
    QCoro::Task<> engineSetRate(double rate);
    QCoro::Task<> engineStop();
    QCoro::Task<> applyEnginePlaying(bool playing);
    void setPlayingOverride(std::optional<bool> value);
    void setEngineSilenced();

    // ---- captions ----
    QCoro::Task<> applyCaptionStyle(CaptionStyleSettings style, std::optional<QString> fontsDir);
    // Only remembers the look for the next engine's set-up.
    void setCaptionLook(CaptionStyleSettings style, std::optional<QString> fontsDir);
    QCoro::Task<> applyCaptionRenderingMode(CaptionStyleSettings style);
    const CaptionStyleSettings& captionStyle() const { return m_captionStyle; }
    // The key of a rendering mode, as stored once applied.
    static QString captionRenderingKey(const CaptionStyleSettings& style, bool ass,
                                       const std::optional<QString>& fontsDir);

    // ---- the video view ----
    void buildVideoSurface(VideoSurfacePort& surface);

    // ---- getters: never throw, nothing without an engine ----
    PlayerEngine* engineOrNull() const;
    bool enginePlaying() const;
    bool engineBuffering() const;
    std::chrono::milliseconds enginePosition() const;
    std::chrono::milliseconds engineDuration() const;
    std::chrono::milliseconds engineBuffer() const;
    double engineRate() const;
    double engineVolume() const;

    // ---- event handlers ----
    void onEnginePlayingChanged(bool playing);
    void onEngineBufferingChanged(bool buffering);
    void onEngineDuration(std::chrono::milliseconds duration);

Q_SIGNALS:
    // The set-up of the current engine ended (or the engine went first).
    void engineSetupFinished();

private:
    PlaybackState& state() const;
    QCoro::Task<> finishEngineSetup(PlayerEngine* engine);
    QCoro::Task<> configureSeekability(PlayerEngine* engine);
    QCoro::Task<> configureHlsDemuxer(PlayerEngine* engine);
    QCoro::Task<> configureVolumeMax(PlayerEngine* engine);
    QCoro::Task<> applyEngineVolume(PlayerEngine* engine);
    void wireEngine(PlayerEngine& engine);
    void cancelEngineSubscriptions();
    bool currentSubtitleIsAss() const;
    void endSetup();

    // Calls into the other groups' operations (position tick, completion, errors, volume …).
    void forwardEngineError(const QString& message);
    void forwardPositionTick(std::chrono::milliseconds position, std::chrono::milliseconds duration);
    void forwardCompleted();
    void forwardTracksChanged();
    void forwardVideoSizeChanged();
    QCoro::Task<> configureDeinterlace();
    void reportServerProgress(bool paused);
    std::optional<QString> addressRefusal(const MediaRequest& request) const;
    void clearSeekBusy();
    void noteLongerVodRuntime(std::chrono::milliseconds duration);

    struct SetupWait;

    PlaybackProvider& m_playback;
    // Read by coroutines that resume after this group went.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<std::coroutine_handle<>> m_setupWaiters;
    std::vector<QMetaObject::Connection> m_subscriptions;
    bool m_setupPending = false;
    // Set while the engine was made ahead of any open and has loaded nothing yet.
    std::optional<PlayerEngineOptions> m_prewarmedOptions{};
    FileTracks m_nextFileTracks{};
    FileTracks m_openedFileTracks{};
    CaptionStyleSettings m_captionStyle{};
};

} // namespace zelv
