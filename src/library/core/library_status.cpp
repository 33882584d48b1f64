// Sync status lines, their throttled tick, the manual-sync focus hold, first-catalogue marks and
// the cache age of the live screen.

#include "base/log_hook.h"
#include "foundation/async/frame_scheduler.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/first_catalog_sync.h"

namespace zelv {

namespace {

// Prepares a status text for the trace: cuts it to kStatusTraceChars plus an ellipsis and turns
// double quotes into single ones, so the only double quotes are the pair around the text.
QString traceDetail(const QString& text) {
    QString shown = text.size() > LibraryCore::kStatusTraceChars
                        ? text.left(LibraryCore::kStatusTraceChars) + QChar(0x2026)
                        : text;
    shown.replace(QLatin1Char('"'), QLatin1Char('\''));
    return u"ui=\"" + shown + u'"';
}

// A list of pairs is searched instead of a map because the order of the entries matters: the last
// one supplies the general progress line. Returns -1 for an unknown id.
qsizetype statusIndex(const QList<std::pair<QString, QString>>& map, const QString& id) {
    for (qsizetype i = 0; i < map.size(); ++i)
        if (map.at(i).first == id) return i;
    return -1;
}

} // namespace

const AppLocalizations& LibraryCore::uiL10n() const {
    const std::optional<QString> language = vod().locale().catalogLocaleParam();
    return appLocalizationsForEffectiveLanguage(language.value_or(QStringLiteral("en")));
}

// Sets, updates or removes the status line of one source; no text and an empty text both remove
// it. An actual change raises the revision, asks for a tick and emits the signal, while repeating
// the same text or clearing an absent line does nothing.
void LibraryCore::setSourceSyncStatus(const QString& sourceId, const std::optional<QString>& text) {
    const qsizetype at = statusIndex(m_sourceSyncStatus, sourceId);
    const std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(sourceId);
    if (text && !text->isEmpty()) {
        if (at >= 0 && m_sourceSyncStatus.at(at).second == *text) return;
        // An updated text keeps its source's place; the stored text is never shortened.
        if (at >= 0)
            m_sourceSyncStatus[at].second = *text;
        else
            m_sourceSyncStatus.append({sourceId, *text});
        const int64_t now = m_clock->now().micros() / 1000;
        // Only the trace is throttled, separately for each source; the stored status has already
        // changed. Removing the line also forgets this time, so the next sync's first text is
        // traced.
        if (now - m_sourceSyncStatusTracedAt.value(sourceId, 0) >= kStatusTraceThrottleMs) {
            m_sourceSyncStatusTracedAt.insert(sourceId, now);
            if (trace) trace->mark(QStringLiteral("status"), traceDetail(*text));
        }
    } else {
        if (at < 0) return;
        m_sourceSyncStatus.removeAt(at);
        m_sourceSyncStatusTracedAt.remove(sourceId);
        if (trace) trace->mark(QStringLiteral("status-clear"));
        // The next tick goes out at once.
        m_syncStatusTickAt.reset();
        m_syncStatusTickTimer.reset();
    }
    // The progress line follows the last entry, not the latest update. With A added before B, a
    // new text for A leaves B's text showing; when B is removed, A's text takes over.
    if (m_sourceSyncStatus.isEmpty())
        m_epgReloadProgress.reset();
    else
        m_epgReloadProgress = m_sourceSyncStatus.last().second;
    ++m_syncStatusRevision;
    scheduleSyncStatusTick();
    Q_EMIT sourceSyncStatusChanged(sourceId);
}

// Overrides the progress line without touching any source's entry. The next call of
// setSourceSyncStatus() that changes something, or settleEpgReloadProgress(), puts the line back
// to the last entry.
void LibraryCore::setEpgReloadProgressLine(const QString& text) {
    m_epgReloadProgress = text;
    ++m_syncStatusRevision;
    scheduleSyncStatusTick();
}

void LibraryCore::settleEpgReloadProgress() {
    std::optional<QString> line;
    if (!m_sourceSyncStatus.isEmpty()) line = m_sourceSyncStatus.last().second;
    if (line == m_epgReloadProgress) return;
    m_epgReloadProgress = line;
    // Only the revision moves; no tick is requested here, unlike in the setter above.
    ++m_syncStatusRevision;
}

std::optional<QString> LibraryCore::syncStatusFor(const QString& sourceId) const {
    const qsizetype at = statusIndex(m_sourceSyncStatus, sourceId);
    if (at < 0) return std::nullopt;
    return m_sourceSyncStatus.at(at).second;
}

QStringList LibraryCore::syncStatusOrder() const {
    QStringList ids;
    for (const auto& e : m_sourceSyncStatus)
        ids.append(e.first);
    return ids;
}

void LibraryCore::scheduleSyncStatusTick() {
    if (isDisposed()) return;
    // While the shell thaws, ticks are not sent but remembered as one flag, however many were
    // requested.
    if (m_shellThawing) {
        m_notifyAfterThaw = true;
        return;
    }
    // With no work running, requests made before the next idle moment merge into one tick through
    // the scheduled flag. The callback tests the thaw again, since one may have begun in the
    // meantime.
    if (m_syncingSourceIds.isEmpty() && m_vodFetchSourceIds.isEmpty() &&
        m_liveCategoryPrefetchIds.isEmpty() && m_manualSyncHoldIds.isEmpty()) {
        if (m_syncStatusTickScheduled) return;
        m_syncStatusTickScheduled = true;
        LivenessToken alive = m_liveness.token();
        FrameScheduler::current().callAtIdle([this, alive] {
            if (!alive) return;
            m_syncStatusTickScheduled = false;
            if (isDisposed()) return;
            if (m_shellThawing) {
                m_notifyAfterThaw = true;
                return;
            }
            m_syncStatusTick->tick();
        });
        return;
    }
    // Busy: at most one tick per 500 ms.
    const int64_t now = m_clock->monotonicMicros() / 1000;
    // With a tick at 1000 ms, a change at 1200 starts a timer for 1700 and one at 1300 relies on
    // it. A change at 1550 is already 550 ms after the last tick, so it ticks at once and drops
    // the timer.
    if (!m_syncStatusTickAt || now - *m_syncStatusTickAt >= kStatusTickInterval.count()) {
        m_syncStatusTickAt = now;
        m_syncStatusTickTimer.reset();
        m_syncStatusTickScheduled = false;
        m_syncStatusTick->tick();
        return;
    }
    if (m_syncStatusTickTimer && m_syncStatusTickTimer->isActive()) return;
    m_syncStatusTickTimer = m_timers->newTimer([this] { dispatchStatusTick(); });
    m_syncStatusTickTimer->start(kStatusTickInterval, false);
}

void LibraryCore::dispatchStatusTick() {
    if (isDisposed()) return;
    // The time is recorded here too, so a tick sent by the timer also delays the next direct one.
    m_syncStatusTickAt = m_clock->monotonicMicros() / 1000;
    m_syncStatusTick->tick();
}

// Wider than the test for a busy tick: it also counts deep syncs, awaited on-demand fetches and
// guide loading, but not the focus hold.
bool LibraryCore::isSourceSyncActivity(const QString& id) const {
    return m_syncingSourceIds.contains(id) || m_deepSyncingSourceIds.contains(id) ||
           m_vodFetchSourceIds.contains(id) || m_manualSyncExpectVodIds.contains(id) ||
           m_liveCategoryPrefetchIds.contains(id) || m_epgLoadingSourceIds.contains(id);
}

void LibraryCore::clearSourceSyncStatusIfIdle(const QString& sourceId) {
    if (isSourceSyncActivity(sourceId)) return;
    const bool wasFirst = m_firstCatalogSyncIds.remove(sourceId);
    setSourceSyncStatus(sourceId, std::nullopt);
    // Needed when the source had no status line: setSourceSyncStatus() then returns early, yet the
    // end of the first catalogue sync still has to reach the screen.
    if (wasFirst) scheduleSyncStatusTick();
}

// After a guide load, picks the text of the work that still runs for the source. The order of the
// tests is the priority: deep paging, then the on-demand fetch, then live channels. A source in
// its main sync keeps its present text.
void LibraryCore::restoreSourceSyncStatusAfterEpg(const QString& id) {
    if (m_syncingSourceIds.contains(id)) return;
    if (m_deepSyncingSourceIds.contains(id)) {
        setSourceSyncStatus(id, uiL10n().sourceSyncPagingRemaining());
    } else if (m_vodFetchSourceIds.contains(id)) {
        setSourceSyncStatus(id, uiL10n().sourceSyncFetchingVodCatalog());
    } else if (m_manualSyncExpectVodIds.contains(id)) {
        // While the on-demand fetch is awaited but has not begun, the present text stays unless
        // live channels are being filled.
        if (m_liveCategoryPrefetchIds.contains(id))
            setSourceSyncStatus(id, uiL10n().sourceSyncFillingLiveChannels());
    } else if (m_liveCategoryPrefetchIds.contains(id)) {
        setSourceSyncStatus(id, uiL10n().sourceSyncFillingLiveChannels());
    } else {
        setSourceSyncStatus(id, std::nullopt);
    }
}

void LibraryCore::markFirstCatalogSyncIfNeeded(const IptvSource& source) {
    if (!sourceAwaitsFirstCatalog(source)) return;
    const bool added = !m_firstCatalogSyncIds.contains(source.id());
    m_firstCatalogSyncIds.insert(source.id());
    // Ticks only for a newly marked source, so marking it again is harmless.
    if (added) scheduleSyncStatusTick();
}

bool LibraryCore::isFirstCatalogSyncRunning() const {
    return isFirstCatalogSyncRunningFor([this](const QString& id) { return isSourceSyncActivity(id); },
                                        m_firstCatalogSyncIds, sources().sources());
}

// The hold itself counts as busy in scheduleSyncStatusTick(), so ticks stay throttled until
// endManualSyncFocusHold() removes it.
void LibraryCore::beginManualSyncFocusHold(const QString& sourceId) {
    if (m_manualSyncHoldIds.contains(sourceId)) return;
    m_manualSyncHoldIds.insert(sourceId);
    logI(u"desktop", u"manual sync focus-hold begin source=" + sourceId);
}

void LibraryCore::expectManualSyncVod(const QString& sourceId) {
    m_manualSyncExpectVodIds.insert(sourceId);
    beginManualSyncFocusHold(sourceId);
}

void LibraryCore::clearManualSyncExpectVod(const QString& sourceId) {
    m_manualSyncExpectVodIds.remove(sourceId);
    // A guide reload that still waits for the on-demand fetch starts now.
    vod().prefetch().flushPendingEpgAfterVod(sourceId);
}

void LibraryCore::scheduleEndManualSyncFocusHold(const QString& sourceId) {
    if (isDisposed()) return;
    // Started in the scope because the polling outlasts this call; the coroutine gets its own copy
    // of the id and a token to notice the end of the library.
    m_scope.start(endManualSyncFocusHold(sourceId, m_liveness.token()));
}

QCoro::Task<> LibraryCore::endManualSyncFocusHold(QString sourceId, LivenessToken alive) {
    // The number of rounds bounds the wait. If the source is still busy after kManualHoldPolls
    // sleeps, the hold ends all the same instead of staying for good.
    for (int round = 0; round < kManualHoldPolls; ++round) {
        if (!alive || isDisposed()) co_return;
        if (!m_syncingSourceIds.contains(sourceId) && !m_liveCategoryPrefetchIds.contains(sourceId) &&
            !m_vodFetchSourceIds.contains(sourceId) && !m_manualSyncExpectVodIds.contains(sourceId))
            break;
        co_await m_timers->sleep(kManualHoldPoll);
    }
    if (!alive || isDisposed()) co_return;
    // Runs after a timeout as well, so a guide reload waiting for an on-demand fetch that never
    // came is still released.
    clearManualSyncExpectVod(sourceId);
    // Several of these coroutines may run for one source; only the one that really removes the
    // hold logs its end.
    if (m_manualSyncHoldIds.remove(sourceId))
        logI(u"desktop", u"manual sync focus-hold end source=" + sourceId);
}

// Clears the way for a manual sync: cancels pending idle jobs, stops the group work and wakes an
// inactive shell if the app is in the foreground. Returns the number of cancelled jobs. The idle
// generation is not raised here, unlike in dropOpportunisticIdle().
int LibraryCore::abortOpportunisticWorkForManualSync(const QString& sourceId) {
    const int dropped = m_backgroundQueue->cancelPending(kOpportunisticJobTags);
    m_idleVodWarmQueued = false;
    m_idleSourceSyncQueued = false;
    vod().groups().abortForManualSync();
    if (m_appForeground && !m_desktopShellActive) {
        logW(u"desktop", QStringLiteral("recover shell on manual sync (fg=true shell=false)"));
        setDesktopShellActive(true);
    }
    const QString shell = m_desktopShellActive ? QStringLiteral("true") : QStringLiteral("false");
    const QString fg = m_appForeground ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto trace = HwndSyncTrace::of(sourceId))
        trace->mark(QStringLiteral("abort-opportunistic"),
                    u"droppedIdle=" + QString::number(dropped) + u" shell=" + shell + u" fg=" + fg);
    logI(u"hwnd", u"manual-sync abort opportunistic work droppedIdle=" + QString::number(dropped) +
                      u" groupIndexAbort=true shell=" + shell + u" fg=" + fg);
    return dropped;
}

// Whole units are rounded down: 119 minutes give "1h ago". Hours are kept up to 47, so 47 hours
// read "47h ago" and 50 hours "2d ago". A time later than now has a negative age and reads "just
// now".
QString LibraryCore::formatCacheAge(DateTime time, DateTime now) {
    const int64_t ageMicros = now.micros() - time.micros();
    const int64_t minutes = ageMicros / 60'000'000;
    if (ageMicros < 60'000'000) return QStringLiteral("just now");
    if (minutes < 60) return QString::number(minutes) + u"m ago";
    const int64_t hours = minutes / 60;
    if (hours < 48) return QString::number(hours) + u"h ago";
    return QString::number(hours / 24) + u"d ago";
}

std::optional<DateTime> LibraryCore::newestCatalogSyncAt(const std::optional<QStringList>& sourceIds) const {
    QSet<QString> filter;
    // No list, an empty list and a list of empty ids all leave the filter empty, which means all
    // enabled sources count.
    if (sourceIds)
        for (const QString& id : *sourceIds)
            if (!id.isEmpty()) filter.insert(id);
    std::optional<DateTime> newest;
    for (const IptvSource& s : sources().sources()) {
        if (!s.enabled()) continue;
        if (!filter.isEmpty() && !filter.contains(s.id())) continue;
        const auto& at = s.lastSyncedAt();
        // Sources that were never synced are passed over; if none has a time, the result is empty.
        if (!at) continue;
        // Of equal times the first in source order stays.
        if (!newest || at->micros() > newest->micros()) newest = *at;
    }
    return newest;
}

} // namespace zelv
