#pragma once

// The playback state of one library, over its operation groups (the engine, the progress, the
// transport), with the picture-in-picture service and multi-view it works with. Its fields are
// one PlaybackState; the groups reach them through state().

#include "foundation/async/change_notifier.h"
#include "foundation/async/task_scope.h"
#include "library/playback/playback_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <memory>

namespace zelv {

class CaptionStyleProvider;
class Clock;
class HistoryTheme;
class LibraryProvider;
class PlaybackDvr;
class HlsQualitySession;
class PlaybackEngine;
class PlaybackErrors;
class PlaybackPlayable;
class PlaybackProgress;
class PlaybackTracks;
class PlaybackTransport;
class PlaybackVast;
class PipService;
class PlaybackCast;
class PlayerEngineFactory;
class TimerSource;

// Where the system chrome is applied; a desktop host shows no system bars, so the default does
// nothing visible.
class SystemChromePort {
public:
    virtual ~SystemChromePort() = default;
    // Immersive (sticky) when true, edge-to-edge otherwise.
    virtual QCoro::Task<> setImmersive(bool immersive) {
        Q_UNUSED(immersive);
        co_return;
    }
    virtual QCoro::Task<> allowAllOrientations() { co_return; }
};

// The playback state bound to one library; replaced with it on a profile switch.
class PlaybackProvider : public ChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(bool hasItem READ hasCurrentItem NOTIFY sessionChanged)
    Q_PROPERTY(QString itemId READ itemId NOTIFY sessionChanged)
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY sessionChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY sessionChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY sessionChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY sessionChanged)
    Q_PROPERTY(bool minimized READ isMinimized NOTIFY sessionChanged)
    Q_PROPERTY(bool expanded READ isExpanded NOTIFY sessionChanged)
    Q_PROPERTY(bool fullSurface READ fullSurface NOTIFY sessionChanged)
    Q_PROPERTY(bool cinemaMode READ cinemaMode NOTIFY sessionChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY sessionChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY sessionChanged)
    Q_PROPERTY(bool slowLoadHint READ slowLoadHint NOTIFY sessionChanged)
    // A media-server stream slow to start (or failed) could play at a lower quality.
    Q_PROPERTY(bool suggestLowerQuality READ slowLoadHint NOTIFY sessionChanged)
    Q_PROPERTY(int engineRevision READ engineRevision NOTIFY sessionChanged)
    Q_PROPERTY(double volume READ volume NOTIFY sessionChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY positionChanged)
    Q_PROPERTY(int tracksRevision READ tracksRevision NOTIFY tracksChanged)
    Q_PROPERTY(bool inAdBreak READ inAdBreak NOTIFY adsChanged)

public:
    // Resume points lie strictly inside this window of the stored progress.
    static constexpr double kResumeMin = 0.02;
    static constexpr double kResumeMax = 0.95;
    static constexpr std::chrono::milliseconds kResumePoll{120};
    static constexpr std::chrono::milliseconds kResumeTargetWait{8000};
    static constexpr std::chrono::milliseconds kSeekReadyWait{6000};
    static constexpr std::chrono::milliseconds kForegroundResumeDelay{700};
    static constexpr std::chrono::seconds kForegroundResumeLimit{90};
    // How long an open waits for the parental lock's and the source list's first load.
    static constexpr std::chrono::milliseconds kLoadedStateWait{2000};
    static constexpr std::chrono::milliseconds kLoadedStatePoll{50};
    static constexpr std::chrono::milliseconds kSlowOpenWarn{3000};
    // How long an open waits for a stream to start: live, lenient, other.
    static constexpr std::chrono::milliseconds kLiveOutcomeWait{10000};
    static constexpr std::chrono::milliseconds kLenientOutcomeWait{8000};
    static constexpr std::chrono::milliseconds kOutcomeWait{5000};
    // A media-server stream without a first frame this long offers its next lower quality.
    static constexpr std::chrono::milliseconds kSlowLoadSuggestion{12000};

    // No library or no engine factory: a session that can open nothing.
    explicit PlaybackProvider(LibraryProvider* library = nullptr,
                              std::shared_ptr<PlayerEngineFactory> engines = nullptr);
    ~PlaybackProvider() override;

    LibraryProvider* library() const { return m_library; }
    PlaybackEngine& engine() const { return *m_engine; }
    PlaybackProgress& progress() const { return *m_progress; }
    PlaybackTransport& transport() const { return *m_transport; }
    // The addresses and headers items are opened with.
    PlaybackPlayable& playable() const { return *m_playable; }
    PlaybackErrors& errors() const { return *m_errors; }
    // The live edge, DVR, catch-up clips, the quality fallback and zapping.
    PlaybackDvr& dvr() const { return *m_dvr; }
    // The HLS plan of the opened master and the quality pickers.
    HlsQualitySession& hls() const { return *m_hls; }
    // Audio and subtitles by the user's languages, and the pickers.
    PlaybackTracks& tracks() const { return *m_tracks; }
    // The ad breaks of the session.
    PlaybackVast& vast() const { return *m_vast; }
    // The session on a cast receiver.
    PlaybackCast& casting() const { return *m_cast; }
    PlayerEngineFactory* engineFactory() const { return m_engines.get(); }
    TimerSource& timers() const { return *m_timers; }
    const Clock& clock() const;
    // The fields of the session, for the operation groups.
    PlaybackState& state() { return m_state; }
    const PlaybackState& state() const { return m_state; }
    // The host's system chrome; the provider keeps it (a default one does nothing).
    void setSystemChrome(std::unique_ptr<SystemChromePort> chrome);
    void setPipService(std::unique_ptr<PipService> pip);
    // The profile's caption look, handed to the engine as each session opens (none: the engine
    // keeps the last style it was given).
    void setCaptionStyle(CaptionStyleProvider* captions);

    // ---- getters ----
    const std::optional<MediaItem>& item() const { return m_state.item; }
    const std::optional<MediaItem>& liveChannel() const { return m_state.liveChannel; }
    QString itemId() const { return m_state.item ? m_state.item->id() : QString(); }
    QString itemTitle() const { return m_state.item ? m_state.item->title() : QString(); }
    bool opening() const { return m_state.opening; }
    const std::optional<QString>& error() const { return m_state.error; }
    QString errorText() const { return m_state.error.value_or(QString()); }
    bool docked() const { return m_state.docked; }
    bool expanded() const { return m_state.expanded; }
    bool fullSurface() const { return m_state.fullSurface; }
    bool cinemaMode() const { return m_state.cinemaMode; }
    bool slowLoadHint() const { return m_state.slowLoadHint; }
    bool awaitingInitialPlayback() const { return m_state.awaitingInitialPlayback; }
    int engineRevision() const { return m_state.engineRevision; }
    int openEpoch() const { return m_state.openEpoch; }
    int dockRequestSeq() const { return m_state.dockRequestSeq; }
    double volume() const { return m_state.volume; }
    bool inAdBreak() const { return m_state.currentAdId.has_value(); }
    int tracksRevision() const { return m_tracksRevision; }
    bool playing() const;
    bool buffering() const;
    std::chrono::milliseconds position() const { return m_state.position; }
    std::chrono::milliseconds duration() const { return m_state.duration; }
    qint64 positionMs() const { return m_state.position.count(); }
    qint64 durationMs() const { return m_state.duration.count(); }
    bool isLoading() const;
    bool isMinimized() const;
    bool isExpanded() const { return m_state.expanded && m_state.item.has_value(); }
    // The address playing: the one handed to the engine, else the engine's first playlist entry,
    // else the item's own.
    std::optional<QString> currentPlayUrl() const;
    int videoFrameWidth() const;
    int videoFrameHeight() const;

    // An item is open in the player.
    virtual bool hasCurrentItem() const { return m_state.item.has_value(); }
    virtual bool isInPip() const;
    virtual PipService& pipService() { return *m_pip; }
    // Picture-in-picture: the desktop mini window, or the host's own where it has one.
    bool canEnterPip() const;
    QCoro::Task<bool> enterPip();
    // The current video's aspect pair: 1:1 for audio, 16:9 while the size is unknown.
    std::pair<int, int> pipAspect() const;
    void syncPipAspectRatio();
    void syncPipAutoEnter();

    // ---- notification ----
    // A change of the position or duration (the tick limits itself to 5 a second): positionChanged
    // only, never the session's notification.
    void notifyPosition();
    // The track lists or the chosen tracks changed.
    void notifyTracks();
    // The ad break began, moved on or ended.
    void notifyAds();

    // ---- lifecycle hooks ----
    virtual void onAppBackgrounded();
    virtual void onAppForegrounded();
    // Focus moved to another window: playback goes on.
    virtual void onDesktopShellBlurred();
    // The background and foreground work, to await in tests.
    QCoro::Task<> appBackgrounded();
    QCoro::Task<> appForegrounded();

    // ---- docking, the video view, the system chrome ----
    QCoro::Task<> minimize();
    QCoro::Task<> expand();
    void applyIncomingPlayerChrome();
    void claimVideoSurface();
    void releaseVideoSurface();
    QCoro::Task<> syncSystemChrome();
    void syncSystemChromeIfChanged(bool expanded, bool docked);

    // ---- session identity ----
    bool sessionMatches(const MediaItem& other) const;
    static bool samePlaybackSession(const std::optional<MediaItem>& current, const MediaItem& other);

    // ---- open, stop, retry ----
    // quiet: an internal reopen that leaves `opening` alone.
    QCoro::Task<> open(MediaItem item, bool expand, bool quiet = false);
    virtual QCoro::Task<> stop();
    QCoro::Task<> retry();
    bool resolveOpenExpand(bool expandRequest, const MediaItem& next,
                           const std::optional<MediaItem>& current) const;
    void applyOpenChrome(bool wantExpanded, int dockSeq);
    void cancelInFlightOpen();
    static bool inResumeWindow(double progress) { return progress > kResumeMin && progress < kResumeMax; }
    void beginAwaitingInitialPlayback(const MediaItem& item);
    void onInitialPlaybackStarted();
    void clearSlowLoadHint();
    // The lower-quality offer: the session's quality (the item's own, else the library's), the
    // reopen one step lower where it stood, and the user's "not now" for the rest of this open.
    static bool isMediaServerPlayback(const MediaItem& item);
    MediaServerStreamQuality mediaServerStreamQuality() const;
    MediaServerStreamQuality mediaServerStreamQualityOf(const MediaItem& item) const;
    QCoro::Task<> tryLowerMediaServerQuality();
    void dismissLowerQualitySuggestion();
    void maybeMarkPlaybackActuallyStarted();
    QCoro::Task<> ensureResumedToProgress(std::optional<std::chrono::milliseconds> target, double fraction,
                                          int epoch);
    QCoro::Task<std::optional<std::chrono::milliseconds>> waitForResumeTarget(double fraction, int epoch);
    QCoro::Task<> seekWhenReady(std::chrono::milliseconds target, int epoch);
    // Whether the opened stream started; a failure or the deadline sets `error`. liveStartTest:
    // frames or buffered data must arrive (a live stream may accept and send nothing).
    QCoro::Task<bool> awaitOpenOutcome(bool liveStartTest, bool lenient, int epoch);
    // True when the quality fallback took the failed live open over (and ended it).
    QCoro::Task<bool> fallBackFromFailedLiveOpen(MediaItem failed, bool expand, bool quiet, int epoch);

    // Makes the engine while nothing plays, once the shell has settled, so the first open does
    // not wait for it. Does nothing during a session, in the background or without an engine.
    bool prewarmEngine();

    // Ends the player; called once, by the owner.
    virtual void dispose();

Q_SIGNALS:
    void sessionChanged();
    void positionChanged();
    void tracksChanged();
    void adsChanged();

protected:
    void noteDelivered() override { Q_EMIT sessionChanged(); }

private:
    void wirePip();
    void onPipServiceChanged();
    void onPipAction(const QString& action);

    // The decoder reopens release the engine and seek back.
    friend class PlaybackErrors;
    // Ads open in the session's engine like content.
    friend class PlaybackVast;

    QCoro::Task<> awaitLoadedState();
    // Raises the lower-quality offer when the item has a lower quality and it was not dismissed.
    bool raiseLowerQualitySuggestion();
    // The item with the resume point the history knows, when its own lies outside the window.
    static MediaItem withLocalResume(HistoryTheme& history, const MediaItem& item);
    // The engine's side of a session: created on demand from the factory, paused, played,
    // loaded with one file, released.
    PlayerEngine& ensureEngine();
    QCoro::Task<> enginePause();
    QCoro::Task<> enginePlay();
    QCoro::Task<> openMedia(MediaRequest request);
    QCoro::Task<> engineSeek(std::chrono::milliseconds target);
    QCoro::Task<> clearEngineBeforeLoad(bool notify);
    QCoro::Task<> releaseEngine();
    QCoro::Task<> afterMinimizeChromeSettles();
    QCoro::Task<> resumeAfterForeground();
    bool epochChanged(int epoch) const { return m_state.openEpoch != epoch || m_state.disposed; }

    LibraryProvider* m_library;
    std::shared_ptr<PlayerEngineFactory> m_engines;
    TimerSource* m_timers;
    PlaybackState m_state;
    int m_tracksRevision = 0;
    TaskScope m_scope;
    std::unique_ptr<PipService> m_pip;
    QPointer<CaptionStyleProvider> m_captions;
    QMetaObject::Connection m_pipListener;
    std::unique_ptr<SystemChromePort> m_chrome;
    std::unique_ptr<PlaybackEngine> m_engine;
    std::unique_ptr<PlaybackProgress> m_progress;
    std::unique_ptr<PlaybackTransport> m_transport;
    std::unique_ptr<PlaybackPlayable> m_playable;
    std::unique_ptr<PlaybackErrors> m_errors;
    std::unique_ptr<PlaybackDvr> m_dvr;
    std::unique_ptr<HlsQualitySession> m_hls;
    std::unique_ptr<PlaybackTracks> m_tracks;
    std::unique_ptr<PlaybackVast> m_vast;
    std::unique_ptr<PlaybackCast> m_cast;
};

class MultiViewProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    virtual void attachPlayback(PlaybackProvider* playback) = 0;
    virtual void exit() = 0;
    virtual void dispose() = 0;
};

} // namespace zelv
