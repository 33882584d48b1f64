#pragma once

// Transport controls and player preferences: seeking with its settling state, play and pause,
// rate, volume with mute and nudging, the per-series volume boost, the sleep timer, cinema mode,
// the browse panel, the statistics overlay, the aspect and deinterlace modes.
//
// One seek is in flight at a time: a seek asked for while one runs replaces any target still
// waiting, so dragging the seek bar ends on the latest position without a queue of stale seeks.

#include "base/date_time.h"
#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "models/playback_preferences.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

class CastService;
class DesktopWindowPort;
class PlaybackProvider;
class PlayerEngine;

class PlaybackTransport final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSeekSettle{150};
    static constexpr std::chrono::milliseconds kSeekSettleLimit{15000};
    static constexpr std::chrono::milliseconds kSleepTick{15000};
    static inline const QString kAspectKey = QStringLiteral("player_video_aspect");
    static inline const QString kDeinterlaceKey = QStringLiteral("player_deinterlace");
    static inline const QString kStreamStatsKey = QStringLiteral("player_stream_stats");

    // Starts loading the stored display preferences and the browse panel state.
    explicit PlaybackTransport(PlaybackProvider& playback);
    ~PlaybackTransport() override;

    // The desktop window cinema mode drives; none: cinema mode only changes the views.
    void setDesktopWindow(DesktopWindowPort* window) { m_window = window; }

    // ---- seeking ----
    // Nothing during an ad break. A negative position seeks to zero. An engine failure ends the
    // settling state and is passed on.
    QCoro::Task<> seekTo(std::chrono::milliseconds position);
    // Ends the settling state at once (stop, the end of buffering after a seek).
    void clearSeekBusy();
    bool seekBusy() const;

    // ---- play, pause, rate ----
    QCoro::Task<> togglePlayPause();
    QCoro::Task<> setPlaybackRate(double rate);
    double playbackRate() const;

    // ---- volume ----
    // Clamped to 0 to 100.
    QCoro::Task<> setVolume(double volume);
    QCoro::Task<> toggleMute();
    // Answers the new volume.
    QCoro::Task<double> nudgeVolume(double step);
    QCoro::Task<> setVolumeBoost(double boost);
    // 100 to 300 in steps of 10, halves rounding up.
    static double clampVolumeBoost(double boost);
    // "series:<source>:<series>" for an episode with a series, else "item:<id>".
    static QString volumeBoostScopeKey(const MediaItem& item);
    // A boost lasts while the same series (or item) plays.
    void adoptVolumeBoostScope(const MediaItem& item);
    void resetVolumeBoost();
    // The named player, else the session's; without one nothing happens.
    QCoro::Task<> applyEngineVolume(PlayerEngine* player = nullptr);

    // ---- the sleep timer ----
    // None or zero clears it.
    void setSleepTimer(std::optional<std::chrono::milliseconds> duration);
    void clearSleepTimer() { setSleepTimer(std::nullopt); }
    // Cancels both timers and the deadline; a fired mark stays.
    void resetSleepTimer();
    // None without a deadline; never below zero.
    std::optional<std::chrono::milliseconds> sleepRemaining() const;
    void acknowledgeSleepFired();

    // ---- cinema mode, browse panel, statistics ----
    QCoro::Task<> setCinemaMode(bool on);
    QCoro::Task<> toggleCinemaMode();
    void setBrowsePanelCollapsed(bool collapsed);
    void toggleBrowsePanel();
    QCoro::Task<> setShowStreamStats(bool show);
    QCoro::Task<> toggleStreamStats();

    // ---- display modes ----
    QCoro::Task<> setVideoAspectMode(VideoAspectMode mode);
    QCoro::Task<> setDeinterlaceMode(VideoDeinterlaceMode mode);
    // "deinterlace" of the player from the mode; auto follows the picture's interlaced flag.
    QCoro::Task<> configureDeinterlace(PlayerEngine* player);
    QCoro::Task<> hydratePlayerDisplayPrefs();
    QCoro::Task<> hydrateBrowsePanelCollapsed();

    // Stops the timers and the work started without waiting.
    void dispose();
    TaskScope& scope() { return m_scope; }

private:
    // The library's cast service while a cast runs, else none.
    CastService* cast() const;

    void beginSeekBusy();
    void finishSeekBusy();
    void onSeekBusyTimer();
    QCoro::Task<> runSeeks();
    QCoro::Task<> applyPlaying(bool playing);
    void onSleepTimerFired();
    QCoro::Task<> persistBrowsePanelCollapsed(bool collapsed);
    QCoro::Task<> persistStreamStats(bool show);
    QCoro::Task<> storeName(QString key, QString name);

    PlaybackProvider& m_playback;
    DesktopWindowPort* m_window = nullptr;
    // The target waiting for the seek in flight, and the round of seeks that callers await.
    std::optional<std::chrono::milliseconds> m_seekTarget;
    std::optional<Promise<>> m_seekRound;
    // Past the 150 ms check the settling state waits for buffering to end.
    bool m_seekWaitsForBuffering = false;
    TaskScope m_scope;
};

} // namespace zelv
