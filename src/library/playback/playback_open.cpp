// Opening, stopping and retrying a session. Opens may overlap: each takes the open epoch at its
// start and gives up at its next wait once the epoch moved, leaving every field to its successor.

#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/iptv/freebox_streams.h"
#include "ingest/playback/drm_detect.h"
#include "ingest/playback/player_errors.h"
#include "library/core/library_provider.h"
#include "library/details/episode_navigation.h"
#include "library/details/library_details.h"
#include "library/downloads/library_downloads.h"
#include "library/history/history_theme.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/playback/hls_quality_session.h"
#include "library/playback/pip_service.h"
#include "library/playback/playback_cast.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_errors.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_quality.h"

#include "library/ads/playback_vast.h"
#include "library/playback/playback_tracks.h"
#include "library/playback/playback_transport.h"
#include "library/sources/sources_theme.h"
#include "models/media_kind.h"
#include "models/playback/live_edge.h"
#include "models/torrents/torrent_links.h"
#include "services/app_services/caption_style_provider.h"
#include "services/app_services/parental_lock_provider.h"
#include "services/downloads/download_manager.h"
#include "services/torrents/torrent_stream_service.h"

#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

#include <exception>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// Resumes at the engine's next report that bears on an open's outcome (the file loaded, playing,
// buffering, a position, an error), or after one poll for what it reports without a signal (its
// buffered position). Queued, so the check runs on a loop pass of its own, not inside the
// engine's event handling or the poll's timer.
QCoro::Task<> engineChangeOrPoll(QObject* context, TimerSource& timers, PlayerEngine* engine,
                                 std::chrono::milliseconds poll) {
    // The timer and the five signals share this one promise, so whichever reports first ends the
    // wait.
    Promise<> woken;
    // The poll's timer can outlive the provider (a library closed mid-open): it then wakes nothing.
    const QPointer<QObject> guard(context);
    const auto wake = [guard, woken] {
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(), [woken]() mutable { woken.complete(); }, Qt::QueuedConnection);
    };
    std::unique_ptr<LoopTimer> timer = timers.newTimer(wake);
    timer->start(poll, false);
    const QMetaObject::Connection links[] = {
        QObject::connect(engine, &PlayerEngine::fileLoaded, context, wake),
        QObject::connect(engine, &PlayerEngine::playingChanged, context, wake),
        QObject::connect(engine, &PlayerEngine::bufferingChanged, context, wake),
        QObject::connect(engine, &PlayerEngine::positionChanged, context, wake),
        QObject::connect(engine, &PlayerEngine::errorReported, context, wake),
    };
    co_await woken;
    // The connections belong to a context that outlives this call. Left in place, five more would
    // pile up with each round of the caller's loop.
    for (const QMetaObject::Connection& link : links)
        QObject::disconnect(link);
}

constexpr QStringView kPlayTag = u"play";

const QString kTorrentsUnsupported = QStringLiteral("Torrents are not supported on this device.");
const QString kPlaylistNotStream = QStringLiteral(
    "This URL is an M3U channel list, not a stream. Add it under Sources → M3U playlist (or use "
    "Add stream URL — playlists are imported automatically).");
const QString kFailedToOpen = QStringLiteral("Failed to open");

// Whole milliseconds, rounded down: 1,999 microseconds count as 1.
int64_t elapsedMs(const Clock& clock, int64_t startMicros) {
    return (clock.monotonicMicros() - startMicros) / 1000;
}

// Two unset resolutions count as equal. A differing one makes open() treat the same item as a
// switch, which is how a new quality of the same address gets loaded.
bool sameResolution(const MediaItem& a, const MediaItem& b) {
    return a.resolution() == b.resolution();
}

} // namespace

// A docked player reloading its own session stays docked even if the caller asked to expand.
bool PlaybackProvider::resolveOpenExpand(bool expandRequest, const MediaItem& next,
                                         const std::optional<MediaItem>& current) const {
    if (!expandRequest) return false;
    if (m_state.docked && samePlaybackSession(current, next)) return false;
    return true;
}

void PlaybackProvider::applyOpenChrome(bool wantExpanded, int dockSeq) {
    // The sequence number was read when the open began. If it has moved since, as stop() does, the
    // expand request is out of date and the player comes up docked.
    if (m_state.dockRequestSeq == dockSeq) {
        m_state.docked = !wantExpanded;
        m_state.expanded = wantExpanded;
    } else {
        m_state.docked = true;
        m_state.expanded = false;
    }
}

void PlaybackProvider::cancelInFlightOpen() {
    // Moving the epoch is the whole cancellation: a running open notices at its next check and
    // returns. Since it then leaves the shared fields alone, they are reset here.
    ++m_state.openEpoch;
    m_state.opening = false;
    m_state.qualityRetuneDepth = 0;
    m_state.resolvingTorrent = false;
    clearSlowLoadHint();
}

void PlaybackProvider::beginAwaitingInitialPlayback(const MediaItem& item) {
    m_state.slowLoadTimer.reset();
    m_state.slowLoadHint = false;
    m_state.lowerQualityDismissed = false;
    m_state.awaitingInitialPlayback = true;
    // The hint timer is armed only where a lower quality exists to suggest. The waiting flag above
    // is set for other items too, as the live fallback depends on it.
    if (!isMediaServerPlayback(item) || !lowerQuality(mediaServerStreamQualityOf(item))) return;
    const int epoch = m_state.openEpoch;
    const QString what = u"kind="_s + toName(item.kind()) + u" origin="_s + toName(item.origin());
    m_state.slowLoadTimer = m_timers->newTimer([this, epoch, what] {
        // The timer may fire late, so the hint needs the same open, still waiting and without an
        // error on screen.
        if (epochChanged(epoch) || !m_state.awaitingInitialPlayback || m_state.error) return;
        if (!raiseLowerQualitySuggestion()) return;
        ZelvLog::w(kPlayTag, u"slow-load hint after "_s +
                                 QString::number(kSlowLoadSuggestion.count() / 1000) + u"s "_s + what);
        notifyListeners();
    });
    m_state.slowLoadTimer->start(kSlowLoadSuggestion, false);
}

// Sets the hint without notifying; the callers notify after their own changes. False means that
// nothing can be suggested or that the viewer already dismissed the suggestion.
bool PlaybackProvider::raiseLowerQualitySuggestion() {
    if (!m_state.item || m_state.lowerQualityDismissed || !isMediaServerPlayback(*m_state.item) ||
        !lowerQuality(mediaServerStreamQualityOf(*m_state.item)))
        return false;
    m_state.slowLoadHint = true;
    return true;
}

bool PlaybackProvider::isMediaServerPlayback(const MediaItem& item) {
    const MediaOrigin origin = item.origin();
    if (origin == MediaOrigin::jellyfin || origin == MediaOrigin::emby || origin == MediaOrigin::plex)
        return true;
    // An item of another origin still counts when it has a server id and no address of its own.
    return item.serverItemId() && !item.serverItemId()->trimmed().isEmpty() &&
           item.playUrl().trimmed().isEmpty();
}

MediaServerStreamQuality PlaybackProvider::mediaServerStreamQualityOf(const MediaItem& item) const {
    // The item's own quality name wins, then the library's setting, then original. A resolution
    // text that names no known quality is passed over.
    if (item.resolution())
        if (const auto named = mediaServerStreamQualityFromName(*item.resolution())) return *named;
    return m_library ? m_library->mediaServerStreamQuality() : MediaServerStreamQuality::original;
}

MediaServerStreamQuality PlaybackProvider::mediaServerStreamQuality() const {
    if (!m_state.item)
        return m_library ? m_library->mediaServerStreamQuality() : MediaServerStreamQuality::original;
    return mediaServerStreamQualityOf(*m_state.item);
}

void PlaybackProvider::dismissLowerQualitySuggestion() {
    // Recorded even when no hint is showing, so a later one stays hidden until
    // beginAwaitingInitialPlayback clears the flag for the next start.
    m_state.lowerQualityDismissed = true;
    if (!m_state.slowLoadHint) return;
    m_state.slowLoadHint = false;
    notifyListeners();
}

QCoro::Task<> PlaybackProvider::tryLowerMediaServerQuality() {
    // The temporary lives until the awaited task ends, because it belongs to the same full
    // expression.
    co_await PlaybackQuality(*this).tryLowerMediaServerQuality();
}

void PlaybackProvider::onInitialPlaybackStarted() {
    if (m_state.awaitingInitialPlayback || m_state.slowLoadHint) clearSlowLoadHint();
}

void PlaybackProvider::clearSlowLoadHint() {
    m_state.slowLoadTimer.reset();
    m_state.awaitingInitialPlayback = false;
    m_state.slowLoadHint = false;
}

void PlaybackProvider::maybeMarkPlaybackActuallyStarted() {
    // Playing while still buffering does not yet count as a start.
    if (!m_state.player || !m_state.player->playing() || m_state.player->buffering()) return;
    onInitialPlaybackStarted();
    // A fatal open failure stays on screen even while frames play.
    if (m_state.error && !isFatalStreamOpenFailure(*m_state.error)) {
        m_state.error.reset();
        notifyListeners();
    }
}

MediaItem PlaybackProvider::withLocalResume(HistoryTheme& history, const MediaItem& item) {
    const std::optional<MediaItem> snapshot = history.resumeSnapshotFor(item);
    if (!snapshot) return item;
    // The item's own progress is kept when it lies in the resume window; otherwise the history's
    // value replaces it. Duration works the other way round: the history only fills it in when the
    // item has none.
    const double progress = inResumeWindow(item.progress()) ? item.progress() : snapshot->progress();
    const std::optional<Duration> duration = item.duration() ? item.duration() : snapshot->duration();
    if (progress == item.progress() && duration == item.duration()) return item;
    return item.copyWith({.duration = duration, .progress = progress});
}

QCoro::Task<> PlaybackProvider::awaitLoadedState() {
    if (!m_library) co_return;
    const LivenessToken alive = m_scope.token();
    const int64_t start = clock().monotonicMicros();
    // A library without a parental lock counts as ready on that side.
    const auto ready = [this] {
        const std::shared_ptr<ParentalLockProvider>& lock = m_library->sources().parentalLock;
        return (!lock || lock->loaded()) && m_library->sources().sourceListLoaded();
    };
    // The wait is bounded. When the time runs out the open goes on with what is there, so open()
    // asks again whether the lock and the source list are loaded.
    while (!ready() && elapsedMs(clock(), start) < kLoadedStateWait.count()) {
        co_await m_timers->sleep(kLoadedStatePoll);
        if (!alive || m_state.disposed) co_return;
    }
}

// The item is taken by value because the coroutine outlives the caller's statement. Quiet opens
// leave the opening flag to whoever started them. Failures are not thrown for engine or address
// problems but end up in m_state.error.
QCoro::Task<> PlaybackProvider::open(MediaItem item, bool expand, bool quiet) {
    if (m_state.disposed) co_return;
    // Held until this coroutine ends by any path. Meanwhile the engine's error handler leaves a
    // failed live start to the fallback calls below.
    const std::shared_ptr<void> running = m_errors->holdOpen();
    // After a wait the token is tested before any member, since the provider itself may be gone by
    // then.
    const LivenessToken alive = m_scope.token();
    // The checks below need the lock and the source list as stored, not as still loading.
    co_await awaitLoadedState();
    if (!alive || m_state.disposed) co_return;

    if (m_library) {
        const std::shared_ptr<ParentalLockProvider>& lock = m_library->sources().parentalLock;
        // A lock that has not finished loading counts as locked, so a hidden item does not slip
        // through during start-up.
        if (lock && (!lock->loaded() || (lock->hasPin() && !lock->unlocked())) && lock->isItemHidden(item)) {
            ZelvLog::i(kPlayTag, u"open blocked by parental lock id=" + item.id() + u" sourceId=" +
                                     item.sourceId().value_or(QString()));
            co_return;
        }
        const QString sourceId = item.sourceId().value_or(QString());
        // An unloaded list would make each source look removed, so the test needs a loaded one.
        // Local items and items without a source are exempt.
        if (item.kind() == MediaKind::live && !sourceId.isEmpty() &&
            sourceId != SourcesTheme::kLocalSourceId && m_library->sources().sourceListLoaded() &&
            !m_library->sources().sourceById(sourceId)) {
            ZelvLog::w(kPlayTag, u"open skipped dropped source id=" + item.id() + u" sourceId=" + sourceId +
                                     u" origin=" + toName(item.origin()));
            co_return;
        }
    }

    // Another programme of the channel whose clip is open is a seek inside its archive; the
    // time-shifted channel itself is the way back to live.
    if (item.kind() == MediaKind::catchup && co_await m_dvr->openCatchupWithinClip(item)) co_return;
    if (!alive || m_state.disposed) co_return;
    // Both the stream id and the source must match, and the id must not be blank; otherwise two
    // channels lacking an id would pass for the same one.
    if (item.kind() == MediaKind::live && m_state.timeshiftStart && m_state.liveChannel && item.streamId() &&
        !item.streamId()->trimmed().isEmpty() && item.streamId() == m_state.liveChannel->streamId() &&
        item.sourceId() == m_state.liveChannel->sourceId()) {
        co_await m_dvr->jumpToLive();
        co_return;
    }

    const std::optional<MediaItem> current = m_state.item;
    // Id, address and resolution must all agree for this to be the same playback. A change of
    // quality alone is therefore a switch.
    bool switching = !(current && current->id() == item.id() && current->playUrl() == item.playUrl() &&
                       sameResolution(*current, item));
    // Taken only after the early exits above, so an open refused by the lock or for its missing
    // source does not cancel one already running.
    const int epoch = ++m_state.openEpoch;
    const int dockSeq = m_state.dockRequestSeq;
    const bool wantExpanded = resolveOpenExpand(expand, item, current);
    if (expand && !wantExpanded)
        ZelvLog::i(kPlayTag, u"open keep mini (same-session reload) id=" + item.id() + u" switching=" +
                                 (switching ? u"true" : u"false"));

    // The same item again: only the chrome, unless the engine stands still at the start.
    if (!switching && current) {
        applyOpenChrome(wantExpanded, dockSeq);
        m_state.error.reset();
        syncSystemChromeIfChanged(m_state.expanded, m_state.docked);
        notifyListeners();
        // An item that is playing or has moved off zero needs nothing more. One still at zero was
        // probably never loaded, so it is opened in full as if it were new.
        if (playing() || (m_state.player && m_state.player->position().count() != 0)) co_return;
        switching = true;
    }

    // An offline copy plays instead of the address: no torrent is streamed for it.
    const std::optional<QString> offline =
        m_library ? m_library->downloadManager().offlinePlayPathFor(item) : std::nullopt;
    if (!offline && (item.origin() == MediaOrigin::torrent || looksLikeTorrentPlayUrl(item.playUrl()))) {
        if (m_library) {
            // Declining the prompt ends the open here, with the previous session still in place.
            const bool proceed = co_await m_library->sources().maybePromptTorrentVpnTip();
            if (!alive || epochChanged(epoch) || !proceed) co_return;
        }
    }
    // A channel list cannot be played. The item is installed anyway so that the error has
    // something to belong to, and the engine is not touched.
    if (FreeboxStreams::looksLikeIptvPlaylistUrl(item.playUrl())) {
        m_state.error = kPlaylistNotStream;
        m_state.item = item;
        notifyListeners();
        co_return;
    }

    if (!quiet) m_state.opening = true;
    m_state.error.reset();
    if (!quiet) notifyListeners();

    // The caption look goes to the engine before the file does: a new engine is created with
    // its fonts folder, and the file's first subtitles already have the profile's style.
    if (m_captions) {
        co_await m_engine->applyCaptionStyle(m_captions->settings(), m_captions->extraFontsDir());
        if (!alive || epochChanged(epoch)) co_return;
    }

    // The previous item's last position goes to the history (awaited in a time-shift, whose
    // clip position is only known until the engine is cleared).
    if (switching && current) {
        if (!m_state.timeshiftStart) {
            m_scope.start(m_progress->flushProgress(*current));
        } else {
            co_await m_progress->flushProgress(*current);
            if (!alive || epochChanged(epoch)) co_return;
        }
    }
    // Opened again: a watched download stays.
    if (m_library) m_library->downloads().cancelScheduledRemoveDownload(item);
    // Moving on by hand from a downloaded episode to the next one counts as leaving it watched.
    if (switching && current && m_library && !m_state.advancingToNext && current->isEpisode() &&
        item.isEpisode() && m_library->downloads().downloadSettings().removeAfterWatch()) {
        bool isNext = false;
        // A known next episode is compared directly; the lookup, which waits, runs only when none
        // has been worked out yet.
        if (m_state.nextEpisode) {
            isNext = m_state.nextEpisode->id() == item.id();
        } else {
            const std::optional<MediaItem> after =
                co_await m_library->details().navigation().nextEpisodeItem(*current);
            if (!alive || epochChanged(epoch)) co_return;
            isNext = after && after->id() == item.id();
        }
        if (isNext) {
            co_await m_progress->maybeRemoveDownloadAfterAdvancing(*current);
            if (!alive || epochChanged(epoch)) co_return;
        }
    }
    // The previous session goes before the new one is installed.
    if (switching && current) {
        // Up to this point the old session was untouched, so an open superseded earlier leaves it
        // intact.
        m_vast->clearVastSession();
        co_await clearEngineBeforeLoad(!quiet);
        if (!alive || epochChanged(epoch)) co_return;
    }
    m_state.livePausedAt.reset();
    m_state.livePauseTicker.reset();

    if (item.kind() == MediaKind::live && m_library) {
        LiveFamilies& families = m_library->live().families();
        const std::optional<QString> family = families.liveFamilyKey(item);
        // The record of failed copies is cleared only on a change of family. The fallback reopens
        // within one family, and clearing it there would offer the same failed copies again
        // without end.
        if (family != m_state.triedLiveFamilyKey) {
            m_state.triedLiveVariants.clear();
            m_state.triedLiveFamilyKey = family;
        }
        MediaItem resolved = co_await families.resolveLiveChannelAsync(item);
        // The resolved copy goes into item only once the epoch is confirmed.
        if (!alive || epochChanged(epoch)) co_return;
        item = std::move(resolved);
    } else if (item.kind() != MediaKind::catchup && m_library) {
        // The server's progress is merged first, so the local history below steps in only where
        // that result lies outside the resume window.
        if (item.serverItemId() && item.sourceId()) {
            MediaItem merged = co_await m_library->history().mergeRemoteProgress(item);
            if (!alive || epochChanged(epoch)) co_return;
            item = std::move(merged);
        }
        item = withLocalResume(m_library->history(), item);
    }

    // From here the new item is the session's. Later steps such as the slow-load timer read it
    // from the state, so it has to be set before them.
    m_state.item = item;
    m_tracks->resetLanguagePreferenceSession(item);
    if (m_library) m_library->setPlaybackActive(true);
    m_transport->adoptVolumeBoostScope(item);
    if (item.kind() == MediaKind::live) {
        m_state.liveChannel = item;
        m_state.timeshiftStart.reset();
        // An HLS playlist may start behind the newest part, so a jump to the live edge is
        // requested.
        m_state.pendingLiveEdgeSeek = looksLikeHlsPlaylistUrl(item.playUrl());
    } else if (item.kind() == MediaKind::catchup) {
        m_dvr->setUpCatchupSession(item);
    } else {
        m_state.pendingLiveEdgeSeek = false;
        m_state.liveChannel.reset();
        m_state.timeshiftStart.reset();
    }
    applyOpenChrome(wantExpanded, dockSeq);
    m_state.error.reset();
    m_state.lastProgressSecond = -1;
    // A switch starts the per-item records afresh. Reopening the same item keeps them and only
    // lets the longest known runtime grow.
    if (switching) {
        m_state.nextEpisode.reset();
        m_state.previousEpisode.reset();
        m_state.completedItemId.reset();
        m_state.longestRuntime = item.duration();
        m_state.lastFalseEndRecoveryAt.reset();
        m_state.falseEndRecoveries = 0;
    } else if (item.duration() && (!m_state.longestRuntime || *m_state.longestRuntime < *item.duration())) {
        m_state.longestRuntime = item.duration();
    }
    // Needs the new epoch, which its timer remembers, and must precede the notification so that
    // listeners see the waiting state.
    beginAwaitingInitialPlayback(item);
    notifyListeners();
    if (m_library) m_scope.start(m_library->history().recordWatch(item));
    syncSystemChromeIfChanged(m_state.expanded, m_state.docked);

    // The resume point: a stored progress inside the window, at that share of a known duration.
    std::optional<double> fraction;
    if (item.kind() != MediaKind::live && inResumeWindow(item.progress())) fraction = item.progress();
    std::optional<std::chrono::milliseconds> start;
    // A share of 0.25 of a two-hour film gives 1,800,000 ms. Without a known duration the start
    // stays empty, and ensureResumedToProgress works it out once the engine reports a length.
    if (fraction && item.duration() && item.duration()->count() > 0)
        start = std::chrono::duration_cast<std::chrono::milliseconds>(*item.duration() * *fraction);

    const Clock& watch = clock();
    const int64_t openStart = watch.monotonicMicros();
    int64_t prepareMs = 0;
    int64_t engineMs = 0;
    const auto timing = [&]() -> QString {
        return u"ms kind=" + toName(item.kind()) + u" origin=" + toName(item.origin()) + u" prepare=" +
               QString::number(prepareMs) + u" engine=" + QString::number(engineMs);
    };
    // Does nothing for a superseded open, whose opening flag now belongs to the successor.
    const auto finish = [&] {
        if (epochChanged(epoch)) return;
        if (!quiet) m_state.opening = false;
        notifyListeners();
    };

    if (item.kind() == MediaKind::catchup && m_state.timeshiftStart) {
        // The clip from its resume point: the start already holds it.
        co_await m_dvr->openCatchup(item, epoch);
        if (!alive) co_return;
        finish();
        co_return;
    }

    // C++ does not allow co_await inside a catch handler. The handlers therefore only store the
    // text, and the live fallback, which waits, runs after the try block.
    std::optional<QString> failure;
    try {
        // A pre-roll takes the open over; the break opens the content when it ends.
        if (co_await m_vast->maybeStartVast(epoch, item, fraction, start)) {
            if (!alive) co_return;
            finish();
            co_return;
        }
        if (!alive || epochChanged(epoch)) co_return;
        const int64_t prepareStart = watch.monotonicMicros();
        PreparedPlayable prepared = co_await m_playable->preparePlayable(item);
        prepareMs = elapsedMs(watch, prepareStart);
        if (!alive || epochChanged(epoch)) co_return;
        // Preparation may have changed the item, so the state takes the prepared one before the
        // engine reports on it.
        m_state.item = prepared.item;
        MediaRequest request = prepared.request(start);
        // The language choice and the renditions must both be in place before openMedia, since
        // they apply to the file it loads.
        m_tracks->applyLanguagesTo(request, prepared.item);
        const int64_t engineStart = watch.monotonicMicros();
        m_engine->setNextFileTracks(prepared.renditions);
        co_await openMedia(std::move(request));
        engineMs = elapsedMs(watch, engineStart);
        if (!alive || epochChanged(epoch)) co_return;
        // The engine is made paused: the opened file starts playing.
        co_await enginePlay();
        if (!alive || epochChanged(epoch)) co_return;
        // For a live item the engine accepting the address proves little, so the start is
        // confirmed first. Other kinds carry on at once and rely on the error path.
        if (prepared.item.kind() == MediaKind::live) {
            const bool started = co_await awaitOpenOutcome(true, false, epoch);
            if (!alive || epochChanged(epoch)) co_return;
            if (!started) {
                // True means that another open now owns the state, so this one leaves without
                // finish(). False leaves it in charge, and finish() brings the error to the
                // screen.
                if (co_await fallBackFromFailedLiveOpen(prepared.item, expand, quiet, epoch)) co_return;
                finish();
                co_return;
            }
        }
        // Started only after a live stream has proved to run, so a failed copy is not kept alive
        // on the server.
        m_dvr->startPlexLiveKeepalive(prepared.item, prepared.playUrl);
        m_hls->reapplyAfterOpen();
        m_scope.start(m_tracks->maybeApplyLanguagePreferences(true), [](std::exception_ptr) {});
        if (fraction) {
            co_await ensureResumedToProgress(start, *fraction, epoch);
            if (!alive || epochChanged(epoch)) co_return;
        }
        const int64_t total = elapsedMs(watch, openStart);
        const QString line = u"open in " + QString::number(total) + timing();
        if (total >= kSlowOpenWarn.count())
            ZelvLog::w(kPlayTag, line);
        else
            ZelvLog::i(kPlayTag, line);
        syncPipAutoEnter();
        m_cast->afterOpen();
    } catch (const UnsupportedDrmException& e) {
        // The refused address is kept in the state although nothing plays from it.
        if (alive && !epochChanged(epoch)) m_state.resolvedPlayUrl = e.url();
        failure = shownPlayerError(e);
    } catch (const std::exception& e) {
        failure = shownPlayerError(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!alive) co_return;
    // A superseded open reports nothing.
    if (failure && !epochChanged(epoch)) {
        m_state.error = *failure;
        // A failed media-server stream may still play at a lower quality.
        raiseLowerQualitySuggestion();
        ZelvLog::w(kPlayTag, u"open failed after " + QString::number(elapsedMs(watch, openStart)) + timing(),
                   *failure);
    }
    // Covers a live open that threw; one that started badly was handled inside the try. If the
    // epoch has moved, the call returns false at once and the steps below have no effect.
    if (failure && item.kind() == MediaKind::live &&
        co_await fallBackFromFailedLiveOpen(m_state.item.value_or(item), expand, quiet, epoch))
        co_return;
    if (!epochChanged(epoch)) m_scope.start(m_progress->refreshAdjacentEpisodes());
    finish();
}

// True tells the caller to leave the state alone, because the provider is gone or another open has
// taken over. False means that the caller's open is still the current one and has to finish
// itself.
QCoro::Task<bool> PlaybackProvider::fallBackFromFailedLiveOpen(MediaItem failed, bool expand, bool quiet,
                                                               int epoch) {
    // A live copy that failed hands over to the next copy of its family, unless a fallback runs
    // (its own opens are quiet and end with the error shown).
    if (epochChanged(epoch) || m_state.liveQualityFallbackActive) co_return false;
    const LivenessToken alive = m_scope.token();
    const bool recovered = co_await m_dvr->tryNextLiveQualitySibling(expand, std::move(failed));
    if (!alive) co_return true;
    // No copy played and none was even opened, so the failed open remains the session.
    if (!recovered && m_state.openEpoch == epoch) co_return false;
    // The fallback's last open is the session now: its opening state ends here.
    if (m_state.openEpoch == m_dvr->fallbackEpoch()) {
        if (!quiet) m_state.opening = false;
        notifyListeners();
    }
    co_return true;
}

// Waits until the engine shows a start, an error or the time limit. True means started or, in the
// lenient case, not failed; the error text is left in the state.
QCoro::Task<bool> PlaybackProvider::awaitOpenOutcome(bool liveStartTest, bool lenient, int epoch) {
    if (!m_state.player) co_return false;
    const LivenessToken alive = m_scope.token();
    // Shared with the slot, which writes the first message that is neither blank nor benign. Later
    // ones are dropped, as the first is closest to the cause.
    auto failure = std::make_shared<std::optional<QString>>();
    const QMetaObject::Connection subscription =
        connect(m_state.player.get(), &PlayerEngine::errorReported, this, [failure](const QString& message) {
            if (!*failure && !message.trimmed().isEmpty() && !isBenignPlayerMessage(message))
                *failure = message;
        });
    // Disconnects on each way out, including the early returns inside the loop.
    const auto unsubscribe = qScopeGuard([subscription] { QObject::disconnect(subscription); });
    const std::chrono::milliseconds limit = liveStartTest ? kLiveOutcomeWait
                                            : lenient     ? kLenientOutcomeWait
                                                          : kOutcomeWait;
    const int64_t start = clock().monotonicMicros();
    for (;;) {
        if (!alive || epochChanged(epoch)) co_return false;
        if (*failure) {
            // The error path may already show the stream's own failure, which says more than the
            // end of the file ("loading failed") that can be reported before it.
            const QString shown = shownPlayerError(**failure);
            if (!m_state.error || !isFatalStreamOpenFailure(*m_state.error) ||
                isFatalStreamOpenFailure(shown))
                m_state.error = shown;
            co_return false;
        }
        // The error handler may have set this between two checks, for a failure this call did not
        // catch itself.
        if (m_state.error) co_return false;
        const PlayerEngine* engine = m_state.player.get();
        if (!engine) co_return false;
        // A loaded file is required in both cases. A live start then needs playback, buffered
        // data, or buffering past position zero, since a dead stream can buffer forever; for
        // others, buffering alone or a known length is enough.
        const bool started =
            m_state.fileLoaded &&
            (liveStartTest ? engine->playing() || engine->buffer().count() > 0 ||
                                 (engine->buffering() && engine->position().count() > 0)
                           : engine->playing() || engine->buffering() || engine->duration().count() > 0);
        if (started) co_return true;
        // Tested after the start check, so a stream that began just before the limit still counts.
        if (elapsedMs(clock(), start) >= limit.count()) break;
        // Checked again as soon as the engine reports, at the latest after the poll.
        co_await engineChangeOrPoll(this, *m_timers, m_state.player.get(), kResumePoll);
    }
    // Running out of time is acceptable to a lenient caller as long as no error is showing.
    if (lenient) co_return !m_state.error || m_state.error->isEmpty();
    m_state.error = kFailedToOpen;
    co_return false;
}

QCoro::Task<> PlaybackProvider::ensureResumedToProgress(std::optional<std::chrono::milliseconds> target,
                                                        double fraction, int epoch) {
    if (!inResumeWindow(fraction)) co_return;
    const LivenessToken alive = m_scope.token();
    // A missing or zero start means that the duration was unknown at the open, so the target is
    // now derived from the engine's length.
    if (!target || target->count() < 1) {
        target = co_await waitForResumeTarget(fraction, epoch);
        if (!alive || epochChanged(epoch)) co_return;
    }
    if (!target) co_return;
    const std::chrono::milliseconds at = m_state.player ? m_state.player->position() : m_state.position;
    // Less than three seconds off counts as resumed. For a target of 1,800,000 ms, a position of
    // 1,797,500 stays while 0 causes a seek; this spares a needless jump when the engine honoured
    // the start.
    if (std::chrono::abs(at - *target) >= std::chrono::milliseconds(3000)) {
        co_await seekWhenReady(*target, epoch);
    } else {
        // The engine started at the target already.
        m_state.position = at;
    }
}

QCoro::Task<std::optional<std::chrono::milliseconds>> PlaybackProvider::waitForResumeTarget(double fraction,
                                                                                            int epoch) {
    const LivenessToken alive = m_scope.token();
    const int64_t start = clock().monotonicMicros();
    while (elapsedMs(clock(), start) < kResumeTargetWait.count()) {
        if (!alive || epochChanged(epoch)) co_return std::nullopt;
        // The engine's own length is preferred; the state's value serves only while there is no
        // engine.
        const std::chrono::milliseconds known =
            m_state.player ? m_state.player->duration() : m_state.duration;
        if (known.count() > 0) {
            if (m_state.item &&
                (!m_state.item->duration() ||
                 std::chrono::duration_cast<std::chrono::milliseconds>(*m_state.item->duration()) != known)) {
                // The measured length replaces a missing or differing one in the item, so later
                // calculations use the real file.
                m_state.item =
                    m_state.item->copyWith({.duration = std::chrono::duration_cast<Duration>(known)});
            }
            // With 5,400,000 ms and a fraction of 0.5 the target is 2,700,000 ms; the cast drops
            // any remainder.
            co_return std::chrono::milliseconds(
                static_cast<int64_t>(static_cast<double>(known.count()) * fraction));
        }
        co_await m_timers->sleep(kResumePoll);
        // The provider may be gone when the sleep ends: the loop's test reads its clock.
        if (!alive) co_return std::nullopt;
    }
    co_return std::nullopt;
}

// Repeats the seek until the engine accepts it, since a seek sent before the file is ready can
// fail. The position is published only after a seek that succeeded.
QCoro::Task<> PlaybackProvider::seekWhenReady(std::chrono::milliseconds target, int epoch) {
    if (target.count() < 0) target = std::chrono::milliseconds(0);
    const LivenessToken alive = m_scope.token();
    const int64_t start = clock().monotonicMicros();
    while (elapsedMs(clock(), start) < kSeekReadyWait.count()) {
        if (!alive || epochChanged(epoch)) co_return;
        const PlayerEngine* engine = m_state.player.get();
        // Any one of these signs is taken as ready; a stream without a length may still play.
        if (engine && (engine->duration().count() > 0 || engine->playing() || engine->buffering())) {
            bool sought = false;
            try {
                co_await engineSeek(target);
                sought = true;
            } catch (const std::exception& e) {
                // Tried again at the next poll.
                ZelvLog::i(kPlayTag, u"resume seek retry: " + shownPlayerError(QString::fromUtf8(e.what())));
            }
            if (!alive || epochChanged(epoch)) co_return;
            if (sought) {
                m_state.position = target;
                notifyPosition();
                co_return;
            }
        }
        co_await m_timers->sleep(kResumePoll);
        if (!alive) co_return;
    }
    // Time is up without an accepted seek, so one last attempt is made whether or not the engine
    // looks ready.
    if (!alive || epochChanged(epoch) || !m_state.player) co_return;
    try {
        co_await engineSeek(target);
    } catch (const std::exception&) {
        // The last attempt's failure leaves the start where it is.
    }
}

QCoro::Task<> PlaybackProvider::stop() {
    // Read at the start, because the answer is needed further down, after the session has been
    // taken apart.
    const bool desktopMini = m_pip->desktopMiniActive() && m_pip->active();
    m_vast->onStop();
    // Comes before the fields are cleared, so an open still waiting finds its epoch gone and does
    // not write into the emptied state.
    cancelInFlightOpen();
    // Makes any dock state remembered by a running open out of date.
    ++m_state.dockRequestSeq;
    m_state.seekBusy = false;
    m_state.seekSawBuffering = false;
    m_state.seekBusyTimer.reset();
    m_state.sleepTimer.reset();
    m_state.sleepTick.reset();
    m_state.sleepDeadline.reset();
    m_state.sleepDuration.reset();
    m_state.sleepFired = false;
    if (m_library) m_library->setPlaybackActive(false);
    if (m_library) m_library->torrentStreamService().stopActive();
    m_scope.start(m_progress->flushProgress());
    // Must run while the item and live channel are still set, as it reads them to know which
    // server session to close.
    m_dvr->endMediaServerLiveSession(true);

    m_state.item.reset();
    m_state.liveChannel.reset();
    m_state.timeshiftStart.reset();
    m_state.lastTimeshiftExtendAt.reset();
    m_state.pendingLiveEdgeSeek = false;
    ++m_state.liveEdgeSeekGeneration;
    m_state.livePausedAt.reset();
    m_state.livePauseTicker.reset();
    clearSlowLoadHint();
    m_state.hlsVariants.clear();
    m_state.hlsDemuxerCache.clear();
    m_state.hlsMasterUrl.reset();
    m_state.hlsRequestedUrl.reset();
    m_state.hlsLockedVariantUrl.reset();
    m_state.hlsAbr = false;
    m_state.hlsQualityAuto = true;
    m_state.resolvedPlayUrl.reset();
    m_state.volumeBoost = 100.0;
    m_state.volumeBoostScope.reset();
    m_state.docked = false;
    m_state.expanded = false;
    m_state.cinemaMode = false;
    m_state.fullSurface = false;
    m_state.error.reset();
    m_state.playingOverride.reset();
    m_state.position = std::chrono::milliseconds(0);
    m_state.duration = std::chrono::milliseconds(0);
    // Listeners see the empty session now instead of waiting for the engine to shut down below.
    notifyListeners();

    const LivenessToken alive = m_scope.token();
    if (desktopMini) m_scope.start(m_pip->exitDesktopMini());
    // The sound stops with the fields cleared above, then the engine goes.
    co_await enginePause();
    co_await releaseEngine();
    if (!alive || m_state.disposed) co_return;
    syncPipAutoEnter();
    co_await syncSystemChrome();
}

// Loads the current item again without the checks, history and chrome steps of open(). It also
// takes no hold on the error handler, so a live stream that fails here can still reach the quality
// fallback through onEngineError.
QCoro::Task<> PlaybackProvider::retry() {
    if (!m_state.item || m_state.disposed) co_return;
    const LivenessToken alive = m_scope.token();
    // A retry supersedes any open still running, as an open does.
    const int epoch = ++m_state.openEpoch;
    const MediaItem item = *m_state.item;
    m_state.error.reset();
    m_state.opening = true;
    beginAwaitingInitialPlayback(item);
    notifyListeners();
    try {
        PreparedPlayable prepared = co_await m_playable->preparePlayable(item);
        if (!alive || epochChanged(epoch)) co_return;
        m_state.item = prepared.item;
        // No start position is passed, so a retry does not ask for the resume point.
        MediaRequest request = prepared.request(std::nullopt);
        m_tracks->applyLanguagesTo(request, prepared.item);
        m_engine->setNextFileTracks(prepared.renditions);
        co_await openMedia(std::move(request));
        if (!alive || epochChanged(epoch)) co_return;
        co_await enginePlay();
        if (!alive || epochChanged(epoch)) co_return;
    } catch (const std::exception& e) {
        // A newer open may have caused this very exception by replacing the file, so its state is
        // left untouched.
        if (!alive || epochChanged(epoch)) co_return;
        // The failure's own text: no DRM wording here.
        m_state.error = ownPlayerErrorText(e);
    }
    // Reached after success and failure alike, so the opening flag is cleared in both cases.
    if (epochChanged(epoch)) co_return;
    m_state.opening = false;
    notifyListeners();
}

} // namespace zelv
