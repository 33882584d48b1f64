#pragma once

// The one set of fields of a playback session. The provider and its operation groups read and
// write them; stop resets the session's part (resetSession), dispose ends the rest.

#include "base/date_time.h"
#include "library/playback/engine/player_engine.h"
#include "models/epg_program.h"
#include "models/media_item.h"
#include "models/media_segment_bundle.h"
#include "models/playback/hls_master.h"
#include "models/playback/hls_quality_switch.h"
#include "models/playback/track_language.h"
#include "models/playback_preferences.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace zelv {

class LoopTimer;

struct PlaybackState {
    // Set first by dispose.
    bool disposed = false;

    // ---- the engine ----
    std::unique_ptr<PlayerEngine> player{};
    // Incremented whenever an engine is created or released; views rebuild the video view.
    int engineRevision = 0;
    // The file last handed to the engine has loaded (an unpaused engine counts as playing
    // before a missing stream fails).
    bool fileLoaded = false;

    // ---- the session ----
    std::optional<MediaItem> item{};
    // The live item itself, or the channel behind a catch-up item.
    std::optional<MediaItem> liveChannel{};
    std::optional<DateTime> timeshiftStart{};
    bool opening = false;
    std::optional<QString> error{};
    // Moved by every open, retry and stop; superseded work stops once it changed.
    int openEpoch = 0;
    // Moved by minimize and stop; an open that sees it change leaves the player docked.
    int dockRequestSeq = 0;
    bool awaitingInitialPlayback = false;
    bool slowLoadHint = false;
    std::unique_ptr<LoopTimer> slowLoadTimer{};
    bool lowerQualityDismissed = false;
    bool resolvingTorrent = false;
    // The address last handed to the engine.
    std::optional<QString> resolvedPlayUrl{};
    int qualityRetuneDepth = 0;
    // The playing state the user asked for, until the engine reports the same.
    std::optional<bool> playingOverride{};

    // ---- docking, chrome, the video view ----
    bool docked = false;
    bool expanded = false;
    bool fullSurface = false;
    // The values last applied to the system chrome.
    bool chromeExpanded = false;
    bool chromeDocked = true;
    bool chromeCinema = false;
    bool backgrounded = false;
    bool resumeOnForeground = false;
    std::optional<DateTime> backgroundedAt{};

    // ---- position, progress, the end of on-demand playback ----
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
    int lastProgressSecond = -1;
    std::optional<DateTime> lastServerProgressAt{};
    std::optional<DateTime> lastPositionNotifyAt{};
    bool positionNotifyPending = false;
    std::optional<MediaItem> nextEpisode{};
    std::optional<MediaItem> previousEpisode{};
    bool advancingToNext = false;
    std::optional<QString> completedItemId{};
    std::optional<Duration> longestRuntime{};
    std::optional<DateTime> lastFalseEndRecoveryAt{};
    int falseEndRecoveries = 0;

    // ---- transport and preferences ----
    bool seekBusy = false;
    bool seekSawBuffering = false;
    std::unique_ptr<LoopTimer> seekBusyTimer{};
    double volume = 100.0;
    std::optional<double> mutedVolume{};
    double volumeBoost = 100.0;
    std::optional<QString> volumeBoostScope{};
    std::unique_ptr<LoopTimer> sleepTimer{};
    std::unique_ptr<LoopTimer> sleepTick{};
    std::optional<DateTime> sleepDeadline{};
    std::optional<std::chrono::milliseconds> sleepDuration{};
    bool sleepFired = false;
    bool cinemaMode = false;
    VideoAspectMode videoAspectMode = VideoAspectMode::fit;
    VideoDeinterlaceMode deinterlaceMode = VideoDeinterlaceMode::auto_;
    bool showStreamStats = false;
    bool browsePanelCollapsed = false;
    bool browsePanelTouched = false;

    // ---- live, DVR, time-shift ----
    std::optional<DateTime> livePausedAt{};
    std::unique_ptr<LoopTimer> livePauseTicker{};
    bool dvrBusy = false;
    bool pendingLiveEdgeSeek = false;
    int liveEdgeSeekGeneration = 0;
    std::optional<DateTime> lastTimeshiftExtendAt{};
    QSet<QString> triedLiveVariants{};
    std::optional<QString> triedLiveFamilyKey{};
    bool liveQualityFallbackActive = false;
    std::optional<QString> plexLiveSessionPath{};
    std::unique_ptr<LoopTimer> plexLiveKeepaliveTimer{};
    QList<MediaItem> liveZapList{};
    std::optional<QString> programCacheKey{};
    std::optional<EpgProgram> cachedCurrentProgram{};
    std::optional<EpgProgram> cachedNextProgram{};

    // ---- engine errors and the decoder fallback ----
    bool forceSoftwareDecoder = false;
    bool decoderFallbackRunning = false;
    std::optional<DateTime> audioDecodeErrorWindowStart{};
    int audioDecodeErrorCount = 0;
    std::optional<DateTime> audioDecodeErrorLoggedAt{};
    bool engineSilenced = false;

    // ---- HLS quality and the video output ----
    // The plan's variants, best first, and the engine's last list of two or more video tracks.
    QList<HlsVariant> hlsVariants{};
    QList<HlsDemuxerVideo> hlsDemuxerCache{};
    std::optional<QString> hlsMasterUrl{};
    std::optional<QString> hlsRequestedUrl{};
    bool hlsAbr = false;
    bool hlsQualityAuto = true;
    std::optional<QString> hlsLockedVariantUrl{};
    bool videoOutputPinBusy = false;
    std::optional<int> pinnedOutputWidth{};
    std::optional<int> pinnedOutputHeight{};

    // ---- tracks and captions ----
    std::optional<QString> captionRenderingKey{};
    std::optional<QString> captionFontsDir{};
    std::optional<QString> trackSessionKey{};
    std::optional<SessionTrackPick> sessionAudioPick{};
    std::optional<SessionTrackPick> sessionSubtitlePick{};
    bool subtitlePrefsApplied = false;
    bool subtitlePrefsMatched = false;
    bool audioPrefsApplied = false;
    bool subtitlePickedInSession = false;
    bool audioPickedInSession = false;

    // ---- segments ----
    std::optional<MediaSegmentBundle> skipSegments{};
    std::optional<QString> skipSegmentsItemId{};
    bool castSegmentAutoSkipped = false;

    // ---- the advertising session ----
    // The ad playing now, by its id; none outside an ad break.
    std::optional<QString> currentAdId{};
    QSet<QString> firedAdEvents{};
    QSet<QString> firedAdIconViews{};
    QSet<int> playedAdBreaks{};
    bool midrollActive = false;
    bool postrollStarted = false;
    std::chrono::milliseconds contentPosition{0};
    std::optional<DateTime> adStartedAt{};
    bool adViewabilityResolved = false;
};

} // namespace zelv
