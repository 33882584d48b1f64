#pragma once

// The live half of a session: the live edge and the rewind window, the playhead as a wall-clock
// time, seeks by time, offset or scrub fraction, the live pause with its ticking delay, the way
// back to live, catch-up and time-shift clips of the channel's archive, the quality fallback
// across a channel family, the media servers' live sessions, and zapping.
//
// Every operation that opens or seeks takes the open epoch when it starts and stops at its
// next engine call or field write once the epoch moved; the DVR seeks and the jump to live move
// it themselves, as an open does.

#include "base/date_time.h"
#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

class PlaybackProvider;
struct PlaybackState;

class PlaybackDvr final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kEdgeSeekWait{8000};
    static constexpr std::chrono::milliseconds kEdgeSeekPoll{120};
    static constexpr std::chrono::milliseconds kLivePauseTick{1000};
    // Resuming a live pause further behind than this seeks back to the paused time.
    static constexpr std::chrono::milliseconds kPausedSeekBack{12000};
    static constexpr std::chrono::seconds kPlexKeepalive{30};
    // At most this many archive addresses are tried for one clip.
    static constexpr int kMaxTimeshiftCandidates = 9;
    // A clip length under a second is no length.
    static constexpr std::chrono::seconds kDefaultClipLength{1800};
    static inline const QString kCatchupUnavailable =
        QStringLiteral("Catchup / DVR is unavailable for this channel.");
    static inline const QString kTimeshiftFailed = QStringLiteral("Failed to open timeshift stream");

    explicit PlaybackDvr(PlaybackProvider& playback);
    ~PlaybackDvr() override;

    // ---- the live edge and the window ----
    // The stored live channel, else the current item when it is live.
    std::optional<MediaItem> liveChannel() const;
    bool nativeHlsDvrEnabled() const;
    bool isAtLiveEdge() const;
    std::optional<DateTime> dvrPlayheadWallClock() const;
    DateTime playbackWallClock() const;
    std::chrono::milliseconds liveDvrWindow() const;
    bool canLiveDvr() const;
    std::chrono::milliseconds liveDelay() const;
    double liveDvrProgress() const;
    bool usesProgramScrubber();
    std::optional<EpgProgram> currentProgram();
    std::optional<EpgProgram> nextProgram();
    std::optional<double> liveProgramLiveFraction();
    std::optional<double> liveProgramProgress();
    bool canStartOver();

    // ---- seeking by time ----
    QCoro::Task<> seekLiveDvrTo(DateTime time);
    QCoro::Task<> seekLiveDvrBy(std::chrono::milliseconds offset);
    QCoro::Task<> seekLiveDvrProgress(double fraction);
    QCoro::Task<> seekLiveProgramProgress(double fraction);
    QCoro::Task<> seekLiveScrubProgress(double fraction);
    QCoro::Task<bool> startOverCurrentProgram();
    QCoro::Task<> jumpToLive();
    // Seeks 3 s before the end once the engine knows its duration; gives up after 8 s, or
    // once the epoch, the edge-seek generation or the live item changed.
    QCoro::Task<> seekNearLiveEdge(std::optional<int> openEpoch = std::nullopt);
    QCoro::Task<> snapRateToRealtimeIfNeeded(QString reason, bool force = false);
    // The engine buffers: a boosted rate that ran into the live edge goes back to real time.
    void onEngineBuffering();
    bool canUseNativeHlsDvrFor(const DateTime& time) const;
    QCoro::Task<> seekNativeHlsDvrTo(DateTime time);

    // ---- the live pause ----
    void armLivePauseTicker();
    void clearLivePausedAt();
    // The play/pause toggle for a live channel with DVR; false when the toggle is not the live
    // session's (no DVR, a clip open), so the plain toggle runs.
    QCoro::Task<bool> toggleLivePause(bool wantPlaying);

    // ---- engine events ----
    // The first duration of a live HLS open consumes the pending near-edge seek.
    void onEngineDuration(std::chrono::milliseconds duration);
    // The position tick of a live item or a clip.
    void onLiveTick();
    // The engine ended while a clip of a live channel played.
    void onTimeshiftEnded();

    // ---- catch-up and time-shift clips ----
    std::optional<DateTime> parseCatchupStart(const MediaItem& item) const;
    std::optional<DateTime> resumeWallClockForCatchup(const MediaItem& item) const;
    Duration continuousTimeshiftDuration(const DateTime& start) const;
    // Tries the archive's addresses (at most 9) one after another; false leaves the failure in
    // `error`. `epoch`: the open or DVR seek it belongs to.
    QCoro::Task<bool> openTimeshift(MediaItem channel, Duration length, std::optional<MediaItem> liveChannel,
                                    DateTime start, std::optional<QString> artwork, QString title, int epoch);
    QCoro::Task<bool> openMediaServerTimeshift(MediaItem channel, Duration length,
                                               std::optional<MediaItem> liveChannel, DateTime start,
                                               std::optional<QString> artwork, QString title, int epoch);
    void retainLiveChannelAfterTimeshift(const MediaItem& catchupChannel,
                                         const std::optional<MediaItem>& liveChannel);
    bool canSeekWithinOpenTimeshift(std::chrono::milliseconds offset) const;
    QCoro::Task<> onTimeshiftCompleted();
    // What the history keeps for the clip's place now: the programme's catch-up item at the
    // playhead, else a "(DVR)" item, with its fraction.
    struct DvrProgress {
        MediaItem item;
        double value = 0;
    };
    std::optional<DvrProgress> dvrProgressRecord(std::optional<double> clipProgress = std::nullopt);
    QCoro::Task<> persistDvrProgress(std::optional<double> clipProgress = std::nullopt);
    std::optional<QString> liveUrlFromSource(const MediaItem& item) const;
    MediaItem asLiveChannel(const MediaItem& item) const;
    // The open of a catch-up item: true when it was handled here (a seek inside the open clip
    // of the same channel) and the open ends.
    QCoro::Task<bool> openCatchupWithinClip(MediaItem item);
    // The open's set-up for a catch-up item (the channel behind it, the clip start).
    void setUpCatchupSession(const MediaItem& item);
    // The open's step for a catch-up item: the clip from its resume point.
    QCoro::Task<bool> openCatchup(MediaItem item, int epoch);

    // ---- the live session ----
    QCoro::Task<bool> tryNextLiveQualitySibling(bool expand, MediaItem failed);
    // The epoch of the fallback's last open; the outer open ends its opening state only then.
    int fallbackEpoch() const { return m_fallbackEpoch; }
    void markLiveVariantTried(const MediaItem& item);
    QCoro::Task<> switchLiveQuality(MediaItem variant);
    void startPlexLiveKeepalive(const MediaItem& item, const QString& playUrl);
    void endMediaServerLiveSession(bool close);
    void setLiveZapList(QList<MediaItem> channels);
    const QList<MediaItem>& liveZapList() const;
    QCoro::Task<bool> zapLiveByIndex(int position);
    QCoro::Task<bool> zapLiveByNumber(int64_t number);

    void dispose();
    TaskScope& scope() { return m_scope; }

private:
    PlaybackState& state() const;
    DateTime now() const;
    bool isCatchupItem() const;
    void refreshProgramCache();
    QCoro::Task<> pingPlexKeepalive();
    MediaItem clipItem(const MediaItem& archive, const QString& playUrl, Duration length,
                       const std::optional<MediaItem>& liveChannel, const DateTime& start,
                       const std::optional<QString>& artwork, const QString& title) const;

    PlaybackProvider& m_playback;
    // The epoch the quality fallback's last open took, to tell its own opens from the user's.
    int m_fallbackEpoch = -1;
    TaskScope m_scope;
};

} // namespace zelv
