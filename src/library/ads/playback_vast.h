#pragma once

// The ad breaks of a playback session: the item's schedule fetched at open, the pre-roll pod
// played in the session's engine before the content, mid-roll breaks when the playhead crosses
// their offsets, the post-roll when the content ends, and the tracking VAST defines. The tags of
// a VMAP's later breaks are fetched once the content plays, so its start never waits for them. There is no
// second player: an ad is opened like content and the content is opened again afterwards.
//
// An ad counts as opened only once it starts; an engine error or 5 s without progress during an
// ad reports 405 and moves on, never becoming the session's error.

#include "foundation/async/promise.h"
#include "foundation/async/task_scope.h"
#include "library/ads/vast_client.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zelv {

class LoopTimer;
class PlaybackProvider;

class PlaybackVast {
public:
    // How long an ad may play on without its position moving.
    static constexpr std::chrono::milliseconds kStallLimit{5000};
    static constexpr std::chrono::milliseconds kStallPoll{500};
    static constexpr std::chrono::milliseconds kViewableAfter{2000};
    // The content's start waits this long at most for the pre-roll decision.
    static constexpr std::chrono::milliseconds kPrerollDecisionWait{3000};

    explicit PlaybackVast(PlaybackProvider& playback);
    ~PlaybackVast();

    // The gate: on-demand items with an ad tag, not local, offline, or with a DRM hint.
    bool shouldPlayAds(const MediaItem& item) const;
    // Fetches the schedule and starts the pre-roll; true when an ad now plays (the content opens
    // when the break ends).
    QCoro::Task<bool> maybeStartVast(int epoch, MediaItem item, std::optional<double> fraction,
                                     std::optional<std::chrono::milliseconds> start);
    // The content's tick: starts at most one mid-roll break it crossed.
    void maybeStartMidroll(std::chrono::milliseconds position, std::chrono::milliseconds duration);
    // The ad's tick: impressions, quartiles, progress cues, viewability, icon views, skip.
    void fireAdProgress(std::chrono::milliseconds position, std::chrono::milliseconds engineDuration);
    // The ad ended (skipped or played out): the pod goes on, or the content.
    QCoro::Task<> finishCurrentAd(bool skipped);
    // True when a post-roll pod now plays; the item's completion then waits for its end.
    QCoro::Task<bool> maybeStartPostroll(MediaItem item);
    // An engine error while an ad plays.
    void onAdEngineError(const QString& message);

    void pingAdEvent(const QString& name);
    void resolveViewable(bool leftEarly = false, bool undetermined = false);
    // stop: "closeLinear" and an undetermined viewability for a playing ad, then the reset.
    void onStop();
    void clearVastSession();

    bool canSkipAd() const;
    QCoro::Task<> skipAd();
    const std::optional<VastLinearAd>& currentAd() const { return m_currentAd; }
    std::optional<std::chrono::milliseconds> adDuration() const;
    std::optional<std::chrono::milliseconds> adRemaining() const;
    std::optional<VastCompanion> adCompanion() const;
    // Clicks on the overlay: the click-tracking goes out, then the browser opens (http and https
    // only). The ad plays on.
    void openAdClickThrough();
    void openAdCompanion(const VastCompanion& companion);
    void openAdIcon(const VastIcon& icon);
    const std::optional<VastSchedule>& schedule() const { return m_schedule; }
    // Between the end of a break and the content's file: the engine's ticks and end are the ad's.
    bool reopeningContent() const { return m_reopening; }

    VastClient& client();
    void dispose();

private:
    struct Pending {
        MediaItem item;
        std::optional<std::chrono::milliseconds> start;
        std::optional<double> fraction;
        int epoch = 0;
        std::optional<std::chrono::milliseconds> resumeAt;
        bool afterContentEnd = false;
    };

    QCoro::Task<bool> beginAdPod(QList<VastLinearAd> ads);
    QCoro::Task<> openAdCreative(VastLinearAd ad, int epoch);
    QCoro::Task<> applyAdCaptions(VastLinearAd ad);
    QCoro::Task<> startMidroll(int index);
    // Replaces the session's schedule; the later tags of the one before are no longer fetched.
    void setSchedule(std::optional<VastSchedule> schedule);
    // Starts fetching the later breaks' tags once (the content plays by then).
    void startLaterTags();
    // Waits for that fetch; false when the session's schedule changed meanwhile.
    QCoro::Task<bool> awaitLaterTags();
    QCoro::Task<> fetchLaterTags(int generation, Promise<> done);
    QCoro::Task<> openPendingContent(Pending pending);
    // The ad ended one way or another: the next ad of the pod, else what the break stood for.
    QCoro::Task<> moveOn();
    QCoro::Task<> failCurrentAd();
    bool crossedBreak(const VastBreakOffset& offset, std::chrono::milliseconds position,
                      std::chrono::milliseconds duration) const;
    void fireIconViews(std::chrono::milliseconds position);
    void pingUrls(const QStringList& urls, const std::optional<QString>& errorCode = std::nullopt);
    VastMacroContext macrosForContent() const;
    VastMacroContext macros(const std::optional<QString>& errorCode) const;
    void clearAdCreative();
    void clearAdBreak();
    void armStallWatch();
    void checkStall();

    PlaybackProvider& m_playback;
    std::unique_ptr<VastClient> m_client;
    std::optional<VastSchedule> m_schedule;
    // Moves with every new schedule, so a late answer for an old one is dropped.
    int m_scheduleGeneration = 0;
    // Completed when the later breaks' tags of the current schedule were fetched.
    std::optional<Promise<>> m_laterTags;
    QList<VastLinearAd> m_pod;
    std::optional<VastLinearAd> m_currentAd;
    std::optional<Pending> m_pending;
    std::optional<int64_t> m_adStartedAtMicros;
    // The last position an ad moved to and when (monotonic), for the stall watch.
    std::chrono::milliseconds m_lastAdPosition{-1};
    int64_t m_lastAdProgressMicros = 0;
    bool m_movingOn = false;
    bool m_opening = false;
    bool m_reopening = false;
    std::unique_ptr<LoopTimer> m_stallTimer;
    TaskScope m_scope;
};

} // namespace zelv
