/*
 * Plays ad pods before, during and after the content on the same player that shows the content,
 * and reports their progress to the ads' tracking addresses. A schedule is fetched first;
 * beginAdPod() then opens the first ad of a break that works, while m_pending remembers what has
 * to follow the break. The end, a skip, an error or a stall of a running ad leads to moveOn(),
 * which opens the next ad or returns to the content. Coroutines hold a liveness token and compare
 * the open epoch, because this object or the session may be gone when a wait ends.
 */
#include "library/ads/playback_vast.h"

#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/playback/drm_detect.h"
#include "library/core/library_provider.h"
#include "library/playback/playback_dvr.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_errors.h"
#include "library/playback/playback_playable.h"
#include "library/playback/playback_progress.h"
#include "library/playback/playback_provider.h"
#include "library/playback/playback_tracks.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/external_browser.h"
#include "services/downloads/download_manager.h"

#include <QScopeGuard>
#include <QUrl>

namespace zelv {

using std::chrono::milliseconds;
using namespace Qt::StringLiterals;

namespace {

const QString kTag = QStringLiteral("vast");
const QString kPlayTag = QStringLiteral("play");

// An ad or media address as a log line may show it.
QString loggable(const QString& url) {
    // User info, query and fragment are dropped because they can carry credentials or tokens that
    // do not belong in a log.
    const QUrl parsed(url);
    return parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

int64_t wholeMs(milliseconds d) {
    return d.count();
}

} // namespace

PlaybackVast::PlaybackVast(PlaybackProvider& playback) : m_playback(playback) {}

PlaybackVast::~PlaybackVast() = default;

VastClient& PlaybackVast::client() {
    if (!m_client) {
        // The iptv scope's stack as it is now: a proxy change rebuilds it for the next session.
        LibraryProvider* library = m_playback.library();
        m_client = std::make_unique<VastClient>(library ? library->iptvHttp() : HttpClientPtr());
    }
    return *m_client;
}

void PlaybackVast::dispose() {
    clearVastSession();
    m_scope.dispose();
    m_stallTimer.reset();
}

// ---- the gate and the pre-roll ----

bool PlaybackVast::shouldPlayAds(const MediaItem& item) const {
    // The first check that fails settles the answer. An item from a remote origin that has an
    // offline path counts like a local file and gets no ads.
    LibraryProvider* library = m_playback.library();
    if (!library || !library->iptvHttp()) return false;
    if (item.kind() == MediaKind::live || item.kind() == MediaKind::catchup) return false;
    if (item.origin() == MediaOrigin::localFile) return false;
    if (library->downloadManager().offlinePlayPathFor(item)) return false;
    if (headersIndicateDrm(item.httpHeaders())) return false;
    return library->sources().vastUrlFor(item).has_value();
}

// True means that a pre-roll runs and the content waits in m_pending until moveOn() opens it.
// False means that no ad took the player; a schedule may still have been stored for the later
// breaks.
QCoro::Task<bool> PlaybackVast::maybeStartVast(int epoch, MediaItem item, std::optional<double> fraction,
                                               std::optional<milliseconds> start) {
    if (!shouldPlayAds(item)) co_return false;
    const std::optional<QString> tag = m_playback.library()->sources().vastUrlFor(item);
    if (!tag) co_return false;
    const LivenessToken alive = m_scope.token();

    // The viewer waits for the decision at most 3 s; a later answer still serves mid-rolls and the
    // post-roll of this session.
    auto decided = std::make_shared<Promise<std::optional<VastSchedule>>>();
    // The fetch and the deadline race to complete `decided`, and complete() tells the fetch
    // whether it won. `late` is set only when the waiting side gave up while its session was still
    // current, so a fetch that lost for another reason stores nothing.
    auto late = std::make_shared<bool>(false);
    // Everything the coroutine needs is passed as a parameter, not captured: parameters live in
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement. `self` may be used after the wait only once `alive` has been checked.
    m_scope.start([](PlaybackVast* self, QString tag, VastMacroContext context, int epoch,
                     std::shared_ptr<Promise<std::optional<VastSchedule>>> decided,
                     std::shared_ptr<bool> late, LivenessToken alive) -> QCoro::Task<> {
        VastSchedule schedule = co_await self->client().fetchSchedule(tag, context);
        if (!alive) co_return;
        if (decided->complete(std::optional<VastSchedule>(schedule))) co_return;
        if (*late && !self->m_playback.state().disposed && self->m_playback.openEpoch() == epoch &&
            !self->m_schedule) {
            ZelvLog::i(kTag, QStringLiteral("schedule arrived after the pre-roll decision"));
            // The content has already been let through, so the pre-roll's moment is past and only
            // the later breaks are kept.
            schedule.preroll.clear();
            self->setSchedule(schedule);
            self->m_playback.state().playedAdBreaks.clear();
            self->m_playback.state().postrollStarted = false;
        }
    }(this, *tag, macrosForContent(), epoch, decided, late, alive));
    std::unique_ptr<LoopTimer> deadline =
        m_playback.timers().newTimer([decided] { decided->complete(std::optional<VastSchedule>()); });
    deadline->start(kPrerollDecisionWait, false);
    const std::optional<VastSchedule> fetched = co_await decided->future();
    deadline.reset();
    if (!alive || m_playback.state().disposed || m_playback.openEpoch() != epoch) co_return false;
    // An empty value comes only from the deadline; the fetch completes with a schedule, even when
    // that holds no ads.
    if (!fetched) {
        *late = true;
        ZelvLog::w(kTag, QStringLiteral("schedule fetch failed"),
                   QStringLiteral("no answer within %1 ms").arg(kPrerollDecisionWait.count()));
        co_return false;
    }

    PlaybackState& s = m_playback.state();
    ZelvLog::i(kTag, u"schedule preroll=%1 midrolls=%2 postroll=%3 later=%4"_s.arg(fetched->preroll.size())
                         .arg(fetched->midrolls.size())
                         .arg(fetched->postroll.size())
                         .arg(fetched->hasLaterTags() ? u"yes"_s : u"no"_s));
    // Stored before the pre-roll is looked at, so that mid-rolls and the post-roll work for a
    // schedule without a pre-roll.
    setSchedule(*fetched);
    s.playedAdBreaks.clear();
    s.postrollStarted = false;
    // Breaks before the starting point must not count as crossed. With a start at 600,000 ms, a
    // mid-roll at 300,000 ms fails the first comparison in crossedBreak().
    s.contentPosition = start.value_or(milliseconds(0));
    if (fetched->preroll.isEmpty()) co_return false;
    // Set before the pod opens, because the end of the ad reaches moveOn(), which reads this
    // record. resumeAt stays empty here; start and fraction tell where the content begins.
    m_pending = Pending{item, start, fraction, epoch, std::nullopt, false};
    if (co_await beginAdPod(fetched->preroll)) {
        if (!alive) co_return true;
        ZelvLog::i(kTag, u"preroll start url=" +
                             loggable(m_currentAd ? m_currentAd->mediaUrl.toString() : QString()));
        co_return true;
    }
    if (alive) m_pending.reset();
    co_return false;
}

// ---- a pod ----

QCoro::Task<bool> PlaybackVast::beginAdPod(QList<VastLinearAd> ads) {
    // Tries the ads in order and returns true at the first that opens; one that fails to open gets
    // its error ping and the loop goes on. False means that none opened or that the session
    // changed.
    const LivenessToken alive = m_scope.token();
    const int epoch = m_playback.openEpoch();
    PlaybackState& s = m_playback.state();
    for (qsizetype i = 0; i < ads.size(); ++i) {
        if (!alive || s.disposed || m_playback.openEpoch() != epoch) co_return false;
        // The pod always begins with the current ad. If A of [A, B, C] fails and B opens, m_pod is
        // [B, C], and moveOn() later continues with [C].
        m_pod = ads.mid(i);
        m_currentAd = ads[i];
        s.currentAdId = ads[i].mediaUrl;
        // These records belong to one creative; left over from the previous ad, they would
        // suppress this one's "start" and quartile pings.
        s.firedAdEvents.clear();
        s.firedAdIconViews.clear();
        m_adStartedAtMicros.reset();
        s.adViewabilityResolved = false;
        // No real playhead is negative, so the first report counts as movement even at 0.
        m_lastAdPosition = milliseconds(-1);
        m_movingOn = false;
        m_playback.notifyAds();
        // While this is set, finishCurrentAd() and onAdEngineError() do nothing. A failure during
        // opening is thus handled once, by the catch below, and does not also move the pod on.
        m_opening = true;
        try {
            co_await openAdCreative(ads[i], epoch);
            if (!alive) co_return false;
            m_opening = false;
            armStallWatch();
            co_return true;
        } catch (const std::exception& e) {
            if (!alive) co_return false;
            m_opening = false;
            ZelvLog::w(kTag, QStringLiteral("ad open failed"), shownPlayerError(QString::fromUtf8(e.what())));
            client().pingAll(ads[i].errorUrls, QStringLiteral("405"), macros(QStringLiteral("405")),
                             s.position);
        }
    }
    if (alive) {
        // Only the creative is cleared. m_pending stays, because moveOn() calls this method for
        // the rest of a pod and still has to return to the content; the methods that start a break
        // drop it themselves.
        clearAdCreative();
        m_playback.notifyAds();
    }
    co_return false;
}

// Failure is reported by throwing, which beginAdPod() turns into an error ping and a try at the
// next ad.
QCoro::Task<> PlaybackVast::openAdCreative(VastLinearAd ad, int epoch) {
    const LivenessToken alive = m_scope.token();
    PlaybackState& s = m_playback.state();
    MediaRequest request;
    request.url = ad.mediaUrl;
    co_await m_playback.openMedia(std::move(request));
    if (!alive || m_playback.openEpoch() != epoch) throw ZelvError(QStringLiteral("the session moved on"));
    co_await m_playback.enginePlay();
    if (!alive || m_playback.openEpoch() != epoch) throw ZelvError(QStringLiteral("the session moved on"));
    // Opened means started: a creative that never plays is a failed ad, not the session's error.
    const bool started = co_await m_playback.awaitOpenOutcome(false, false, epoch);
    if (!alive) throw ZelvError(QStringLiteral("the session ended"));
    if (!started) {
        const QString why = s.error.value_or(QStringLiteral("the ad did not start"));
        // The message travels on in the exception. Left in the state, it would pass for an error
        // of the content.
        s.error.reset();
        throw ZelvError(why);
    }
    pingAdEvent(QStringLiteral("loaded"));
    co_await applyAdCaptions(ad);
}

QCoro::Task<> PlaybackVast::applyAdCaptions(VastLinearAd ad) {
    if (!m_playback.state().player) co_return;
    for (const VastCaption& caption : ad.captions) {
        if (caption.url.isEmpty()) continue;
        try {
            PlayerTrack track{caption.url, QStringLiteral("Ad"), caption.language};
            // The track's id is the caption's address, not the id of a track inside the ad's file.
            track.uri = true;
            co_await m_playback.tracks().selectSubtitle(track);
        } catch (...) {
            // Captions of an ad are a courtesy.
        }
        // Only the first caption with an address is tried; the loop ends here even when selecting
        // it failed.
        co_return;
    }
}

// ---- the ad's progress ----

void PlaybackVast::fireAdProgress(milliseconds position, milliseconds engineDuration) {
    if (!m_currentAd) return;
    PlaybackState& s = m_playback.state();
    const VastLinearAd ad = *m_currentAd;
    // Only a changed position renews the progress time. Repeated reports of the same position
    // leave it alone, which lets checkStall() notice a frozen ad.
    if (position != m_lastAdPosition) {
        m_lastAdPosition = position;
        m_lastAdProgressMicros = m_playback.clock().monotonicMicros();
    }
    std::optional<milliseconds> length = ad.duration;
    if (!length && engineDuration > milliseconds(0)) length = engineDuration;

    // Impressions have no marker of their own. The missing "start" entry guards them, so they go
    // out once per creative and only after the playhead has left 0.
    if (position > milliseconds(0) && !s.firedAdEvents.contains(QStringLiteral("start"))) {
        pingUrls(ad.impressions);
        pingAdEvent(QStringLiteral("start"));
        pingAdEvent(QStringLiteral("creativeView"));
        if (const std::optional<VastCompanion> companion = adCompanion())
            pingUrls(companion->creativeViewTracking);
        // Viewing time starts only if the player is expanded and undocked at the ad's first
        // movement. Otherwise the value stays empty and finishCurrentAd() reports the view as
        // undetermined.
        if (s.expanded && !s.docked) m_adStartedAtMicros = m_playback.clock().monotonicMicros();
    }
    if (m_adStartedAtMicros && !s.adViewabilityResolved && m_playback.playing() && s.expanded && !s.docked &&
        m_playback.clock().monotonicMicros() - *m_adStartedAtMicros >= kViewableAfter.count() * 1000)
        resolveViewable();
    fireIconViews(position);
    if (!length || length->count() <= 0) return;

    const double fraction = double(wholeMs(position)) / double(wholeMs(*length));
    // Separate tests, not a chain: if reports jump from 5 s to 24 s in a 30 s ad, the fraction is
    // 0.8 and all three pings go out in order. pingAdEvent() drops those already sent.
    if (fraction >= 0.25) pingAdEvent(QStringLiteral("firstQuartile"));
    if (fraction >= 0.5) pingAdEvent(QStringLiteral("midpoint"));
    if (fraction >= 0.75) pingAdEvent(QStringLiteral("thirdQuartile"));
    for (qsizetype i = 0; i < ad.progressCues.size(); ++i) {
        const VastProgressCue& cue = ad.progressCues[i];
        std::optional<milliseconds> point = cue.offset;
        if (!point && cue.percent)
            point = milliseconds(std::llround(double(wholeMs(*length)) * *cue.percent / 100.0));
        if (!point || position < *point) continue;
        // Internal markers share the set with the event names; the leading underscore keeps them
        // apart and the index tells the cues from each other.
        const QString marker = u"_progress_" + QString::number(i);
        if (s.firedAdEvents.contains(marker)) continue;
        s.firedAdEvents.insert(marker);
        client().pingAll(cue.urls, std::nullopt, macros(std::nullopt), s.position);
    }
    if (ad.skipOffset && position >= *ad.skipOffset &&
        !s.firedAdEvents.contains(QStringLiteral("_skipReady"))) {
        // The marker makes this a single notification per creative, sent when the offset is
        // reached and not again with later reports.
        s.firedAdEvents.insert(QStringLiteral("_skipReady"));
        m_playback.notifyAds();
    }
}

void PlaybackVast::fireIconViews(milliseconds position) {
    if (!m_currentAd) return;
    PlaybackState& s = m_playback.state();
    for (const VastIcon& icon : m_currentAd->icons) {
        // Views are remembered by resource address, so two icons of one ad with the same address
        // count as one.
        if (s.firedAdIconViews.contains(icon.resourceUrl)) continue;
        const milliseconds from = icon.offset.value_or(milliseconds(0));
        // Both ends of the window count: an offset of 5 s with a duration of 10 s covers 5,000 to
        // 15,000 ms. Without a duration the window stays open until the ad ends.
        if (position < from || (icon.duration && position > from + *icon.duration)) continue;
        s.firedAdIconViews.insert(icon.resourceUrl);
        client().pingAll(icon.viewTracking, std::nullopt, macros(std::nullopt), s.position);
    }
}

// Sends an event at most once per creative. The name is marked as given but looked up in lower
// case, so "firstQuartile" finds its addresses under "firstquartile"; it is marked even if the ad
// lists no address for it.
void PlaybackVast::pingAdEvent(const QString& name) {
    if (!m_currentAd) return;
    PlaybackState& s = m_playback.state();
    if (s.firedAdEvents.contains(name)) return;
    s.firedAdEvents.insert(name);
    pingUrls(vastTrackingUrls(m_currentAd->tracking, name.toLower()));
}

// The first call for a creative decides and later ones are ignored. `undetermined` takes
// precedence over `leftEarly` when both are set.
void PlaybackVast::resolveViewable(bool leftEarly, bool undetermined) {
    PlaybackState& s = m_playback.state();
    if (!m_currentAd || s.adViewabilityResolved) return;
    s.adViewabilityResolved = true;
    pingUrls(undetermined ? m_currentAd->viewUndetermined
             : leftEarly  ? m_currentAd->notViewable
                          : m_currentAd->viewable);
}

// ---- the end of an ad ----

QCoro::Task<> PlaybackVast::finishCurrentAd(bool skipped) {
    // The end of a creative that failed while opening is the open's failure, handled there.
    if (!m_currentAd || m_opening) co_return;
    // The pings read m_currentAd, so they must go out before moveOn() replaces or clears it.
    pingAdEvent(skipped ? QStringLiteral("skip") : QStringLiteral("complete"));
    if (!m_playback.state().adViewabilityResolved) resolveViewable(false, true);
    co_await moveOn();
}

void PlaybackVast::onAdEngineError(const QString& message) {
    // An error that arrives while the pod moves on belongs to the outgoing creative and must not
    // fail the next one.
    if (!m_currentAd || m_movingOn || m_opening) return;
    ZelvLog::w(kTag, QStringLiteral("ad playback failed"), shownPlayerError(message));
    m_scope.start(failCurrentAd());
}

QCoro::Task<> PlaybackVast::failCurrentAd() {
    if (!m_currentAd) co_return;
    PlaybackState& s = m_playback.state();
    // The session goes on after a failed ad, so the ad's error must not stay visible as the
    // content's.
    s.error.reset();
    client().pingAll(m_currentAd->errorUrls, QStringLiteral("405"), macros(QStringLiteral("405")),
                     s.position);
    co_await moveOn();
}

QCoro::Task<> PlaybackVast::moveOn() {
    // The end, an engine error and the stall watch can all report the same creative. The first one
    // wins; beginAdPod() or clearAdCreative() lowers the flag again.
    if (m_movingOn) co_return;
    m_movingOn = true;
    m_stallTimer.reset();
    const LivenessToken alive = m_scope.token();
    // Taken as a copy because beginAdPod() overwrites m_pod.
    const QList<VastLinearAd> rest = m_pod.size() > 1 ? m_pod.mid(1) : QList<VastLinearAd>();
    if (!rest.isEmpty()) {
        if (co_await beginAdPod(rest)) co_return;
        if (!alive) co_return;
    }
    PlaybackState& s = m_playback.state();
    // Copied first, since clearAdBreak() resets m_pending.
    const std::optional<Pending> pending = m_pending;
    clearAdBreak();
    s.midrollActive = false;
    m_playback.notifyAds();
    // A different epoch means that something else was opened during the ad; opening the old
    // content now would replace it.
    if (!pending || pending->epoch != m_playback.openEpoch() || s.disposed) co_return;
    // After a post-roll there is no content to reopen, only its completion to carry on.
    // postrollStarted is still set, so maybeStartPostroll() would answer false if asked again.
    if (pending->afterContentEnd)
        co_await m_playback.progress().onVodCompleted(pending->item);
    else
        co_await openPendingContent(*pending);
}

QCoro::Task<> PlaybackVast::openPendingContent(Pending pending) {
    const LivenessToken alive = m_scope.token();
    PlaybackState& s = m_playback.state();
    const int epoch = pending.epoch;
    // `alive` is tested first because the other conditions read members of this object.
    auto moved = [&] { return !alive || s.disposed || m_playback.openEpoch() != epoch; };
    s.opening = true;
    m_reopening = true;
    m_playback.notifyListeners();
    // Lowers the flag on every way out, including the early returns and exceptions, but only while
    // this object still exists.
    const auto reopened = qScopeGuard([this, alive] {
        if (alive) m_reopening = false;
    });
    try {
        // The ad's file goes first, so nothing of it passes for the content's.
        co_await m_playback.clearEngineBeforeLoad(false);
        if (moved()) co_return;
        PreparedPlayable prepared = co_await m_playback.playable().preparePlayable(pending.item);
        if (moved()) co_return;
        s.item = prepared.item;
        // A mid-roll carries the point where the content was interrupted in resumeAt; a pre-roll
        // has only its requested start, or none, which means 0.
        const std::optional<milliseconds> start = pending.resumeAt ? pending.resumeAt : pending.start;
        s.contentPosition = start.value_or(milliseconds(0));
        // The ad's playhead and length must not pass for the content's.
        s.position = milliseconds(0);
        s.duration = milliseconds(0);
        s.lastProgressSecond = -1;
        MediaRequest request = prepared.request(start);
        m_playback.tracks().applyLanguagesTo(request, prepared.item);
        m_playback.engine().setNextFileTracks(prepared.renditions);
        co_await m_playback.openMedia(std::move(request));
        if (moved()) co_return;
        m_reopening = false;
        co_await m_playback.enginePlay();
        if (moved()) co_return;
        m_playback.dvr().startPlexLiveKeepalive(prepared.item, prepared.playUrl);
        co_await m_playback.tracks().maybeApplyLanguagePreferences(true);
        if (moved()) co_return;
        // A pre-roll with a fraction is brought to that progress and a mid-roll seeks to its
        // interruption point. A pre-roll without a fraction relies on the start given in the
        // request.
        if (pending.fraction) {
            co_await m_playback.ensureResumedToProgress(pending.start, *pending.fraction, epoch);
        } else if (pending.resumeAt) {
            co_await m_playback.seekWhenReady(*pending.resumeAt, epoch);
        }
        if (moved()) co_return;
        co_await m_playback.progress().refreshAdjacentEpisodes();
    } catch (const UnsupportedDrmException& e) {
        if (moved()) co_return;
        // Kept because macrosForContent() falls back on this address when the item has no play
        // address of its own.
        s.resolvedPlayUrl = e.url();
        s.error = shownPlayerError(e);
        ZelvLog::w(kPlayTag, QStringLiteral("open after ad break failed"), *s.error);
    } catch (const std::exception& e) {
        if (moved()) co_return;
        s.error = shownPlayerError(QString::fromUtf8(e.what()));
        ZelvLog::w(kPlayTag, QStringLiteral("open after ad break failed"), *s.error);
    }
    // If the session moved on, `opening` belongs to its successor and is left alone. After a
    // failure in the same session it is lowered too, so the error does not appear beside a lasting
    // loading state.
    if (moved()) co_return;
    s.opening = false;
    m_playback.notifyListeners();
}

// ---- mid-rolls and the post-roll ----

bool PlaybackVast::crossedBreak(const VastBreakOffset& offset, milliseconds position,
                                milliseconds duration) const {
    // A break is crossed when it lies after contentPosition and not after the new position: from
    // 59,800 to 60,050 ms a break at 60,000 counts, and from 60,050 on it no longer does.
    // contentPosition must therefore still hold the previous position when this is asked. A
    // percentage needs a known duration: 50 percent of 7,200,000 ms is 3,600,000 ms.
    std::optional<milliseconds> point = offset.time;
    if (!point && offset.percent && duration > milliseconds(0))
        point = milliseconds(std::llround(double(wholeMs(duration)) * *offset.percent / 100.0));
    if (!point) return false;
    return m_playback.state().contentPosition < *point && *point <= position;
}

void PlaybackVast::maybeStartMidroll(milliseconds position, milliseconds duration) {
    PlaybackState& s = m_playback.state();
    // The content plays: the later breaks' tags may be fetched now.
    if (position > milliseconds(0)) startLaterTags();
    if (s.midrollActive || m_currentAd || !m_schedule || m_schedule->midrolls.isEmpty()) return;
    for (qsizetype i = 0; i < m_schedule->midrolls.size(); ++i) {
        if (s.playedAdBreaks.contains(int(i))) continue;
        if (!crossedBreak(m_schedule->midrolls[i].offset, position, duration)) continue;
        // Marked before the coroutine starts, so that the next position report cannot start the
        // same break again. A break that turns out to have no ads stays marked as well.
        s.playedAdBreaks.insert(int(i));
        m_scope.start(startMidroll(int(i)));
        // One report starts at most one break, the first in list order, even if a jump crossed
        // several.
        return;
    }
}

QCoro::Task<> PlaybackVast::startMidroll(int index) {
    PlaybackState& s = m_playback.state();
    if (!s.item || !m_schedule || index >= m_schedule->midrolls.size()) co_return;
    const LivenessToken alive = m_scope.token();
    const int epoch = m_playback.openEpoch();
    // No second break starts while this one waits for its tags.
    s.midrollActive = true;
    if (!m_schedule->midrolls[index].tagUrls.isEmpty()) {
        const bool same = co_await awaitLaterTags();
        if (!alive) co_return;
        // The wait may have outlived the schedule, the session or the item. If another ad is
        // running by now, midrollActive is left as it is, since that ad's end lowers it.
        if (!same || s.disposed || m_playback.openEpoch() != epoch || m_currentAd || !s.item) {
            if (!m_currentAd) s.midrollActive = false;
            co_return;
        }
    }
    // Read only after the wait, because fetchLaterTags() adds the ads of the break's tags to this
    // list.
    const QList<VastLinearAd> ads = m_schedule->midrolls[index].ads;
    if (ads.isEmpty()) {
        s.midrollActive = false;
        co_return;
    }
    // s.position must be taken before the pod opens; from then on it reports the ad's playhead.
    m_pending = Pending{*s.item, s.position, std::nullopt, epoch, s.position, false};
    if (co_await beginAdPod(ads)) {
        if (alive)
            ZelvLog::i(kTag, u"midroll start url=" +
                                 loggable(m_currentAd ? m_currentAd->mediaUrl.toString() : QString()));
        co_return;
    }
    if (!alive) co_return;
    s.midrollActive = false;
    m_pending.reset();
}

QCoro::Task<bool> PlaybackVast::maybeStartPostroll(MediaItem item) {
    PlaybackState& s = m_playback.state();
    if (s.postrollStarted || !m_schedule) co_return false;
    if (m_schedule->postroll.isEmpty() && m_schedule->postrollTagUrls.isEmpty()) co_return false;
    // Set before the first wait, so that a second report of the content's end does not start
    // another post-roll.
    s.postrollStarted = true;
    const LivenessToken alive = m_scope.token();
    const int epoch = m_playback.openEpoch();
    // A content too short to have fetched them yet: the end waits for the post-roll's tags.
    if (!m_schedule->postrollTagUrls.isEmpty()) {
        const bool same = co_await awaitLaterTags();
        if (!alive || !same || s.disposed || m_playback.openEpoch() != epoch) co_return false;
    }
    const QList<VastLinearAd> ads = m_schedule->postroll;
    if (ads.isEmpty()) co_return false;
    m_pending = Pending{item, std::nullopt, std::nullopt, epoch, std::nullopt, true};
    if (co_await beginAdPod(ads)) co_return true;
    if (alive) m_pending.reset();
    co_return false;
}

void PlaybackVast::setSchedule(std::optional<VastSchedule> schedule) {
    m_schedule = std::move(schedule);
    // The new generation makes a fetch for the old schedule stop at its next check and a waiting
    // awaitLaterTags() answer false. Dropping the promise lets the new schedule start its own
    // fetch.
    ++m_scheduleGeneration;
    m_laterTags.reset();
}

void PlaybackVast::startLaterTags() {
    // A promise that exists means that the fetch is running or done, so there is one fetch per
    // schedule.
    if (!m_schedule || m_laterTags || !m_schedule->hasLaterTags()) return;
    ZelvLog::i(kTag, u"later breaks fetch start midrolls=%1"_s.arg(m_schedule->midrolls.size()));
    m_laterTags.emplace();
    m_scope.start(fetchLaterTags(m_scheduleGeneration, *m_laterTags));
}

QCoro::Task<bool> PlaybackVast::awaitLaterTags() {
    startLaterTags();
    // With nothing left to fetch, the answer depends only on whether there is a schedule.
    if (!m_laterTags) co_return m_schedule.has_value();
    const int generation = m_scheduleGeneration;
    const LivenessToken alive = m_scope.token();
    // Held locally because setSchedule() may reset m_laterTags during the wait.
    const Promise<> fetched = *m_laterTags;
    co_await fetched.future();
    co_return alive&& m_schedule&& m_scheduleGeneration == generation;
}

QCoro::Task<> PlaybackVast::fetchLaterTags(int generation, Promise<> done) {
    // Whatever happens, a waiting break goes on.
    const auto finished = qScopeGuard([done]() mutable { done.complete(); });
    const LivenessToken alive = m_scope.token();
    const auto current = [&] { return alive && m_schedule && m_scheduleGeneration == generation; };
    if (!current()) co_return;
    const VastMacroContext context = macrosForContent();
    // Held here so that the document outlives a schedule that is replaced during a wait.
    const std::shared_ptr<const VastDocument> parent = m_schedule->laterTagsParent;
    // current() is tested before m_schedule is read, as the schedule may have been dropped while
    // the previous tags were resolved.
    for (qsizetype i = 0; current() && i < m_schedule->midrolls.size(); ++i) {
        const QStringList tags = m_schedule->midrolls[i].tagUrls;
        if (tags.isEmpty()) continue;
        const QList<VastLinearAd> ads = co_await client().resolveLaterTags(tags, parent, context);
        if (!current()) co_return;
        m_schedule->midrolls[i].ads += ads;
        // An empty tag list tells startMidroll() that this break is complete, so it can start
        // while later breaks are still being fetched.
        m_schedule->midrolls[i].tagUrls.clear();
    }
    if (!current()) co_return;
    const QStringList post = m_schedule->postrollTagUrls;
    if (!post.isEmpty()) {
        const QList<VastLinearAd> ads = co_await client().resolveLaterTags(post, parent, context);
        if (!current()) co_return;
        m_schedule->postroll += ads;
        m_schedule->postrollTagUrls.clear();
    }
    ZelvLog::i(kTag, u"later breaks fetched midrolls=%1 postroll=%2"_s.arg(m_schedule->midrolls.size())
                         .arg(m_schedule->postroll.size()));
}

// ---- the stall watch ----

void PlaybackVast::armStallWatch() {
    // Renewed first; otherwise the time spent opening the ad would count towards the stall limit.
    m_lastAdProgressMicros = m_playback.clock().monotonicMicros();
    m_stallTimer = m_playback.timers().newTimer([this] { checkStall(); });
    m_stallTimer->start(kStallPoll, true);
}

void PlaybackVast::checkStall() {
    if (!m_currentAd || m_movingOn) return;
    const int64_t now = m_playback.clock().monotonicMicros();
    // A pause the viewer asked for is not a stall.
    if (!m_playback.playing() && !m_playback.buffering()) {
        m_lastAdProgressMicros = now;
        return;
    }
    // The limit is in milliseconds and the clock in microseconds, hence the factor 1000. Buffering
    // gets no grace of its own and runs into the same limit.
    if (now - m_lastAdProgressMicros < kStallLimit.count() * 1000) return;
    ZelvLog::w(kTag, QStringLiteral("ad stalled"),
               u"no progress for " + QString::number(kStallLimit.count()) + u" ms");
    m_scope.start(failCurrentAd());
}

// ---- skipping and the overlay's values ----

bool PlaybackVast::canSkipAd() const {
    // An ad without a skip offset can never be skipped. With an offset of 5 s the answer turns
    // true at 5,000 ms.
    return m_currentAd && m_currentAd->skipOffset && m_playback.state().position >= *m_currentAd->skipOffset;
}

QCoro::Task<> PlaybackVast::skipAd() {
    if (!canSkipAd()) co_return;
    co_await finishCurrentAd(true);
}

std::optional<milliseconds> PlaybackVast::adDuration() const {
    if (m_currentAd && m_currentAd->duration) return m_currentAd->duration;
    if (m_playback.state().duration.count() >= 1) return m_playback.state().duration;
    return std::nullopt;
}

std::optional<milliseconds> PlaybackVast::adRemaining() const {
    if (!m_currentAd) return std::nullopt;
    const std::optional<milliseconds> length = adDuration();
    if (!length || length->count() <= 0) return std::nullopt;
    // The playhead can run past the stated length: 15,120 ms into a 15,000 ms ad gives 0, not a
    // negative rest.
    return std::max(milliseconds(0), *length - m_playback.state().position);
}

std::optional<VastCompanion> PlaybackVast::adCompanion() const {
    if (!m_currentAd) return std::nullopt;
    // fireAdProgress() asks here too, so the creativeView ping belongs to the same companion that
    // other callers get.
    for (const VastCompanion& c : m_currentAd->companions)
        if (c.resourceUrl && !c.resourceUrl->isEmpty()) return c;
    return std::nullopt;
}

// ---- clicks ----

void PlaybackVast::openAdClickThrough() {
    // Without a target the click is not tracked either; for companions and icons the click ping
    // goes out regardless of a target.
    if (!m_currentAd || !m_currentAd->clickThrough || m_currentAd->clickThrough->isEmpty()) return;
    pingUrls(m_currentAd->clickTracking);
    ExternalBrowser::open(*m_currentAd->clickThrough);
}

void PlaybackVast::openAdCompanion(const VastCompanion& companion) {
    pingUrls(companion.clickTracking);
    if (companion.clickThrough && !companion.clickThrough->isEmpty())
        ExternalBrowser::open(*companion.clickThrough);
}

void PlaybackVast::openAdIcon(const VastIcon& icon) {
    pingUrls(icon.clickTracking);
    if (icon.clickThrough && !icon.clickThrough->isEmpty()) ExternalBrowser::open(*icon.clickThrough);
}

// ---- pings and their macros ----

void PlaybackVast::pingUrls(const QStringList& urls, const std::optional<QString>& errorCode) {
    if (urls.isEmpty()) return;
    client().pingAll(urls, errorCode, macros(errorCode), m_playback.state().position);
}

VastMacroContext PlaybackVast::macrosForContent() const {
    const PlaybackState& s = m_playback.state();
    milliseconds playhead = s.position;
    // During an ad s.position is the ad's playhead, so the content's place comes from the
    // interruption point of a mid-roll or else from contentPosition.
    if (m_currentAd) playhead = m_pending && m_pending->resumeAt ? *m_pending->resumeAt : s.contentPosition;
    QString contentUrl;
    if (s.item && !s.item->playUrl().isEmpty())
        contentUrl = s.item->playUrl();
    else if (s.resolvedPlayUrl)
        contentUrl = *s.resolvedPlayUrl;
    const bool fullScreen = s.cinemaMode && s.expanded && !s.docked;
    return VastMacroContext::now(s.item ? s.item->id() : QString(), playhead, contentUrl,
                                 VastMacros::playerState(s.volume <= 0, fullScreen, m_playback.playing()));
}

VastMacroContext PlaybackVast::macros(const std::optional<QString>& errorCode) const {
    VastMacroContext::AdFields ad;
    ad.assetUri = m_currentAd ? m_currentAd->mediaUrl.toString() : QString();
    ad.mediaMime = m_currentAd ? m_currentAd->mediaMime : QStringLiteral("video/mp4");
    ad.universalAdId = m_currentAd ? m_currentAd->universalAdId : QString();
    // Here the ad's own playhead replaces the content's, or 0 when no ad is current.
    return macrosForContent().copyWith(m_currentAd ? m_playback.state().position : milliseconds(0), errorCode,
                                       ad);
}

// ---- resetting ----

void PlaybackVast::clearAdCreative() {
    // Resets what belongs to one creative and leaves m_pending and the schedule alone, which
    // beginAdPod() relies on when a pod fails.
    PlaybackState& s = m_playback.state();
    m_pod.clear();
    m_currentAd.reset();
    s.currentAdId.reset();
    s.firedAdEvents.clear();
    s.firedAdIconViews.clear();
    m_adStartedAtMicros.reset();
    s.adViewabilityResolved = false;
    m_stallTimer.reset();
    m_movingOn = false;
}

void PlaybackVast::clearAdBreak() {
    clearAdCreative();
    m_pending.reset();
}

void PlaybackVast::clearVastSession() {
    PlaybackState& s = m_playback.state();
    clearAdBreak();
    // Besides dropping the schedule, this ends a fetch of later tags that is still running.
    setSchedule(std::nullopt);
    s.playedAdBreaks.clear();
    s.midrollActive = false;
    s.postrollStarted = false;
    s.contentPosition = milliseconds(0);
}

void PlaybackVast::onStop() {
    // The pings need the addresses in m_currentAd, so they precede the clearing.
    if (m_currentAd) {
        pingAdEvent(QStringLiteral("closeLinear"));
        resolveViewable(true, true);
    }
    clearVastSession();
}

} // namespace zelv
