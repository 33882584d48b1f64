#pragma once

// The position tick, progress recording and the end of on-demand playback: the engine's position
// events become the session's position and throttled view updates, the end of a file is checked
// against the runtime the session knows (engines report false ends for streams whose length the
// demuxer does not know), and a finished episode moves on to the next.

#include "base/date_time.h"
#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "models/playback/vod_end.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zelv {

class LoopTimer;
class PlaybackProvider;

class PlaybackProgress final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPositionNotifyInterval{200};
    static constexpr int kProgressEverySeconds = 5;
    // Download-ahead starts once this much of an episode was seen.
    static constexpr double kDownloadAheadFraction = 0.05;
    static constexpr std::chrono::seconds kServerProgressInterval{30};
    static constexpr std::chrono::seconds kFalseEndRecoveryGap{2};
    static constexpr std::chrono::seconds kFalseEndBurst{30};
    static constexpr int kFalseEndRecoveryLimit = 6;

    explicit PlaybackProgress(PlaybackProvider& playback);
    ~PlaybackProgress() override;

    // ---- the tick ----
    // Every position event of the engine, with the engine's current duration. Does no waiting.
    void onPositionTick(std::chrono::milliseconds position, std::chrono::milliseconds engineDuration);
    // At most one position notification per 200 ms; a tick inside the window notifies at its end.
    void schedulePositionUiNotify();

    // ---- progress ----
    // The final progress of an item (the session's by default).
    QCoro::Task<> flushProgress(std::optional<MediaItem> item = std::nullopt);
    // Throttled to one report per 30 s unless forced or paused.
    void reportServerProgress(bool paused, bool force = false);
    void noteLongerVodRuntime(Duration duration);
    // Real 0 to 1.
    double sessionProgress(const MediaItem& item) const;

    // ---- the end ----
    VodEndDecision vodEndDecision(std::optional<std::chrono::milliseconds> engineDuration = std::nullopt,
                                  bool eofReached = false,
                                  std::optional<std::chrono::milliseconds> position = std::nullopt) const;
    void maybeCompleteVodNearEnd(std::chrono::milliseconds position,
                                 std::chrono::milliseconds engineDuration);
    // The engine's completed event.
    void onCompleted(bool completed);
    QCoro::Task<> onVodCompleted(MediaItem item);
    // A watched download (0.8 reached, unless not required) is removed 120 s after moving on.
    QCoro::Task<> maybeRemoveDownloadAfterAdvancing(MediaItem item, bool requireWatched = true);
    QCoro::Task<> recoverFalseVodEnd(QString reason);

    // ---- adjacent episodes ----
    QCoro::Task<> refreshAdjacentEpisodes();
    // Whether an episode was opened.
    QCoro::Task<bool> playNextEpisode();
    QCoro::Task<bool> playPreviousEpisode();

    // Ends the delayed notification and the work started without waiting.
    void dispose();
    TaskScope& scope() { return m_scope; }

private:
    bool isTimeshifted() const;
    bool nextOpenExpands() const;
    QCoro::Task<std::optional<MediaItem>> askAdjacent(MediaItem episode, bool next);
    void firePendingPositionNotify();

    PlaybackProvider& m_playback;
    std::unique_ptr<LoopTimer> m_positionNotifyTimer;
    TaskScope m_scope;
};

} // namespace zelv
