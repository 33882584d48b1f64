// The per-source sync: guard, background slot, status, kind stage, apply step, follow-ons,
// failure and clean-up. The playlist and guide-only stages live here; the other kinds have
// their own files.
//
// A failure is recorded per source (its text, and the record's lastSyncedAt) and survives
// other sources' syncs; only the source's own next successful sync clears it. A source removed
// while its sync runs ends that sync without a record and without rows written back.

#include "library/sources/source_sync_theme.h"

#include "base/log_hook.h"
#include "foundation/async/slice_watch.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/network/network_errors.h"
#include "foundation/network/proxy_errors.h"
#include "ingest/m3u/local_source_path.h"
#include "ingest/m3u/m3u_ingest.h"
#include "ingest/m3u/m3u_playlist_io.h"
#include "l10n/app_localizations.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/epg_reload_policy.h"
#include "models/iptv/sync_reasons.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

// Compared with >=, so a sync of exactly 5000 ms is logged as a warning and one of 4999 ms as
// information.
constexpr int64_t kSlowSyncMs = 5000;
// The log line in startSyncFollowOns spells this figure out as delayMs=2000, so the two have to be
// changed together.
constexpr std::chrono::milliseconds kForcedVodDelay{2000};
constexpr std::chrono::milliseconds kLiveIndexDelay{1000};

// For these kinds the apply step carries the on-demand items already in the catalogue over, so
// their absence from a stage's result does not remove them.
bool keepsOnDemandInCatalog(IptvSourceType t) {
    return t == IptvSourceType::xtream || t == IptvSourceType::stalker;
}

bool isOnDemand(const MediaItem& item) {
    return item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
}

// A failure reads as the message alone, without the kinds the layers put before it; a proxy
// that refused the handshake in the user's language.
QString failureText(const std::exception_ptr& error, const AppLocalizations& l10n) {
    return describeCaughtError(error, l10n.proxyHandshakeFailed());
}

// A plan of 100,000 rows costs the loop a frame or more to free: its last reference goes on a
// worker thread, awaited, so no thread outlives the sync.
template <typename P> QCoro::Task<> releaseOffLoop(std::shared_ptr<P> plan) {
    // The caller must move its pointer in. A copy kept on the loop would be the last reference,
    // and the rows would be freed there after all.
    co_await runOnWorkerThread<void>([p = std::move(plan)]() mutable { p.reset(); });
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Bytes and kilobytes are whole numbers, megabytes have one decimal: 1023 gives "1023 B", 1536
// rounds to "2 KB" and 1572864 gives "1.5 MB".
QString SourceSyncTheme::formatByteSize(int64_t bytes) {
    if (bytes < 1024) return QString::number(bytes) + u" B";
    if (bytes < 1048576) return QString::number(qRound64(double(bytes) / 1024.0)) + u" KB";
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB";
}

// ---- entry points ----

QCoro::Task<> SourceSyncTheme::requestSourceSync(QString sourceId, bool blockUi, bool refreshVod,
                                                 QString reason) {
    // A set hook replaces the whole sync, guard and clean-up included. Without one, failures are
    // recorded but not thrown to the caller, since rethrowErrors is false. Note that syncSource
    // takes the reason before refreshVod.
    if (syncSourceHook) {
        co_await syncSourceHook(sourceId, blockUi, refreshVod, reason);
        co_return;
    }
    co_await syncSource(sourceId, blockUi, reason, refreshVod, false);
}

// The newest sync failure hides older ones and the startup error, which shows again once no source
// has a failure left.
std::optional<QString> SourceSyncTheme::error() const {
    if (m_sourceSyncErrors.isEmpty()) return m_lib.startup().startupError();
    return m_sourceSyncErrors.last().second;
}

std::optional<QString> SourceSyncTheme::sourceSyncError(const QString& sourceId) const {
    for (const auto& e : m_sourceSyncErrors)
        if (e.first == sourceId) return e.second;
    return std::nullopt;
}

// The list holds at most one entry per source with the newest at the end, where error() reads it.
// If A fails again in [A, B], the list becomes [B, A]. Entries of sources removed since are
// dropped on the way.
void SourceSyncTheme::recordSourceSyncFailure(const QString& sourceId, const QString& text) {
    QList<std::pair<QString, QString>> kept;
    for (const auto& e : std::as_const(m_sourceSyncErrors))
        if (e.first != sourceId && m_lib.sources().sourceById(e.first)) kept.append(e);
    kept.append({sourceId, text});
    m_sourceSyncErrors = std::move(kept);
    Q_EMIT syncErrorsChanged();
}

// Admits one sync per source and hands over to runSourceSync. A missing or busy source is an error
// only for callers that asked for rethrowErrors; for the others the call ends quietly.
QCoro::Task<> SourceSyncTheme::syncSource(QString sourceId, bool blockUi, QString reason, bool refreshVod,
                                          bool rethrowErrors) {
    const std::optional<IptvSource> found = m_lib.sources().sourceById(sourceId);
    if (!found) {
        if (rethrowErrors) throw ZelvError(QStringLiteral("Source not found"));
        co_return;
    }
    if (m_lib.syncingSourceIds().contains(sourceId)) {
        // A second request is never queued behind the first.
        logI(u"source", u"sync skip already-running id=" + sourceId + u" reason=" + reason + u" blockUi=" +
                            boolText(blockUi));
        if (auto trace = HwndSyncTrace::of(sourceId))
            trace->mark(QStringLiteral("sync-skip-already-running"), u"reason=" + reason);
        if (rethrowErrors) throw ZelvError(QStringLiteral("Source is already syncing"));
        co_return;
    }
    // Marked before the first wait, so that a second request arriving while this one is suspended
    // meets the guard above. endSyncFrame takes the mark away again.
    m_lib.syncingSourceIds().insert(sourceId);
    auto run = std::make_shared<SourceSyncRun>();
    run->sourceId = sourceId;
    run->reason = reason;
    run->blockUi = blockUi;
    run->refreshVod = refreshVod;
    // A first copy for the frame's opening steps; startSyncOfKind reads the record again after the
    // wait for a slot.
    run->working = *found;
    co_await runSourceSync(std::move(run), rethrowErrors);
}

// ---- the frame common to every kind ----

// What the frame's steps share while one sync runs.
struct SourceSyncTheme::SyncFrame {
    std::shared_ptr<HwndSyncTrace> trace{};
    // quiet and slot remember what this run really took, so that endSyncFrame gives back exactly
    // that.
    bool quiet = false;
    // On the library's clock, so the slow-sync warning follows the same time as everything else.
    int64_t startedUs = 0;
    bool slot = false;
    // Stays false if the sync ends before startSyncOfKind accepts the source; the failure log then
    // prints "?" as the type.
    bool kindTaken = false;
    QString kind{}; // the source's type, once the sync took it
    // The exception is kept here rather than passed on at once, so that recording and clean-up
    // come before any rethrow.
    std::exception_ptr failure{};
    // Shared because the apply step's coroutines write their times into it, and the closing log
    // reads them.
    std::shared_ptr<SourceSyncTimings> times = std::make_shared<SourceSyncTimings>();

    // startedUs is taken before the wait for a background slot, so the total includes that wait
    // while fetchMs does not.
    int64_t totalMs(const Clock& clock) const { return (clock.monotonicMicros() - startedUs) / 1000; }
};

// The order is opening the frame, waiting for a slot, taking the source's kind, running its stage
// and closing the frame. Exceptions are caught at this level, so a stage can simply throw and
// still leave the guard, gate and slot to be released below.
QCoro::Task<> SourceSyncTheme::runSourceSync(std::shared_ptr<SourceSyncRun> run, bool rethrowErrors) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    const QString reason = run->reason;
    std::shared_ptr<SyncFrame> frame = beginSyncFrame(*run);
    try {
        // False means the library went away during the wait, so the return skips the clean-up:
        // nothing is left to clean.
        if (!co_await takeSoftSyncSlot(run, frame)) co_return;
        // A source that vanished before the start gives false for callers that want no exception.
        // The run then goes straight to endSyncFrame.
        if (startSyncOfKind(*run, *frame, rethrowErrors)) co_await runSyncOfKind(run, frame);
    } catch (const SourceRemovedDuringSync&) {
        // The source went away under the sync: nothing to record for it.
        if (rethrowErrors) frame->failure = std::current_exception();
        logI(u"source", u"sync end source removed id=" + id + u" reason=" + reason);
    } catch (...) {
        // Anything thrown by a stage, the apply step or the follow-ons arrives here with its
        // original type, ready for the text and the rethrow.
        frame->failure = std::current_exception();
    }
    if (!alive) co_return;

    if (frame->failure) recordSyncFailure(*run, *frame);
    // Closed before the rethrow, so a caller that handles the error finds the source no longer
    // marked as syncing and can ask again at once.
    endSyncFrame(*run, *frame);
    if (frame->failure && rethrowErrors) std::rethrow_exception(frame->failure);
}

// Takes what the run holds for its whole length. Whatever is entered here needs its counterpart in
// endSyncFrame.
std::shared_ptr<SourceSyncTheme::SyncFrame> SourceSyncTheme::beginSyncFrame(SourceSyncRun& run) {
    const QString& id = run.sourceId;
    const QString& reason = run.reason;
    auto frame = std::make_shared<SyncFrame>();
    // A trace already open for the source is continued, so the steps before the sync and the sync
    // itself stay in one record.
    frame->trace = HwndSyncTrace::of(id);
    if (!frame->trace)
        frame->trace = HwndSyncTrace::begin(u"sync-" + reason, id);
    else
        frame->trace->mark(QStringLiteral("syncSource-enter"), u"reason=" + reason + u" blockUi=" +
                                                                   boolText(run.blockUi) + u" refreshVod=" +
                                                                   boolText(run.refreshVod));
    // A manual sync goes ahead of optional work: that work is stopped for this source, and the
    // hold taken here is scheduled to end in endSyncFrame.
    if (reason == kSyncReasonManual) {
        m_lib.beginManualSyncFocusHold(id);
        m_lib.abortOpportunisticWorkForManualSync(id);
    }
    m_lib.markFirstCatalogSyncIfNeeded(run.working);
    // Each background sync holds the quiet gate while it runs; the last one out notifies.
    frame->quiet = !run.blockUi;
    if (frame->quiet) m_lib.enterQuiet();
    frame->startedUs = m_lib.clock().monotonicMicros();
    // Kept from the start of the run, because the stages and the apply step pass it to
    // yieldSoftSyncToShell each time they offer to step aside.
    run.idleGeneration = m_lib.idleGeneration();
    return frame;
}

// Only background syncs queue for a slot; one that blocks the UI goes straight on. True means
// merely that the library is still there: a slot that was refused shows in frame->slot and is
// judged by startSyncOfKind.
QCoro::Task<bool> SourceSyncTheme::takeSoftSyncSlot(std::shared_ptr<SourceSyncRun> run,
                                                    std::shared_ptr<SyncFrame> frame) {
    LivenessToken alive = m_lib.livenessToken();
    if (!run->blockUi) {
        // The waiting text is set only when all slots are taken, so a sync that can start at once
        // does not show it.
        if (m_lib.softSyncSlotsInUse() >= m_lib.maxSoftSourceSyncs())
            m_lib.setSourceSyncStatus(run->sourceId, m_lib.uiL10n().sourceSyncWaitingOther());
        frame->slot = co_await m_lib.acquireSoftSourceSyncSlot(run->reason);
        if (!alive) co_return false;
    }
    co_return true;
}

// The wait for a slot may be long, so the source is looked up again. A removed source, a disposed
// library or a background run without its slot all count as gone.
bool SourceSyncTheme::startSyncOfKind(SourceSyncRun& run, SyncFrame& frame, bool rethrowErrors) {
    const QString& id = run.sourceId;
    const bool blockUi = run.blockUi;
    const bool gone = m_lib.isDisposed() || !m_lib.sources().sourceById(id) || (!blockUi && !frame.slot);
    if (gone && rethrowErrors) throw ZelvError(QStringLiteral("Source not found"));
    if (gone) return false;
    // Replaces the copy made before the wait, so edits made to the source meanwhile are the ones
    // used for the sync.
    run.working = *m_lib.sources().sourceById(id);
    // run.phase names the step in hand. The failure log prints it, so each step sets it before the
    // work that may throw.
    run.phase = QStringLiteral("start");
    frame.kindTaken = true;
    frame.kind = toName(run.working.type());
    const QString& kind = frame.kind;
    logI(u"source", u"sync start id=" + id + u" type=" + kind + u" reason=" + run.reason + u" blockUi=" +
                        boolText(blockUi) + u" refreshVod=" + boolText(run.refreshVod) + u" queue=" +
                        QString::number(m_lib.backgroundQueue().pendingCount()) + u" softActive=" +
                        QString::number(m_lib.softSyncSlotsInUse()));
    m_lib.setDebugSyncPhase(kind + u":start");
    run.phase = QStringLiteral("connecting");
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncConnecting());
    // Only a sync that blocks the UI tells the listeners at each step. A background one holds the
    // quiet gate, and its closing notification comes from endSyncFrame.
    if (blockUi) m_lib.notifyListeners();
    return true;
}

// Chooses the stage by kind, applies its result, then starts the follow-ons. Any return before the
// error is forgotten leaves an earlier failure of this source standing.
QCoro::Task<> SourceSyncTheme::runSyncOfKind(std::shared_ptr<SourceSyncRun> run,
                                             std::shared_ptr<SyncFrame> frame) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    QElapsedTimer fetch;
    fetch.start();

    const IptvSourceType type = run->working.type();
    // A guide-only source has neither channels nor catalogue items, so its stage stores its own
    // record and skips the apply step and the follow-ons.
    if (type == IptvSourceType::xmltv) {
        co_await syncXmltvStage(run);
        forgetSourceSyncError(id);
        logI(u"source", u"sync done in " + QString::number(frame->totalMs(m_lib.clock())) + u"ms type=xmltv");
        frame->trace->end(u"ok totalMs=" + QString::number(frame->totalMs(m_lib.clock())));
        co_return;
    }
    std::optional<SourceSyncStageResult> result;
    if (type == IptvSourceType::m3u)
        result = co_await syncM3uStage(run);
    else if (type == IptvSourceType::custom)
        result = co_await syncCustomCatalogStage(run);
    else if (isMediaServer(type))
        result = co_await syncMediaServerStage(run);
    else if (type == IptvSourceType::stalker)
        result = co_await syncStalkerStage(run);
    else
        result = co_await syncXtreamStage(run);
    if (!alive) co_return;
    // Covers the whole stage. For a playlist that includes writing the channels, which liveDbMs
    // reports too, so the two figures overlap and must not be added.
    frame->times->fetchMs = fetch.elapsed();
    bool applied = false;
    // An empty result means that the stage gave up without an error: nothing is applied or
    // recorded, and the catalogue stays as it was.
    if (result) applied = co_await applySourceSyncStage(run, std::move(*result), frame->times);
    if (!alive) co_return;
    if (!applied) co_return;
    // Comes after the record and catalogue have been saved, so a sync that fails while saving does
    // not first wipe the older failure.
    forgetSourceSyncError(id);
    const bool followOn = co_await startSyncFollowOns(run);
    if (!alive) co_return;
    logSyncDone(*run, *frame, followOn);
}

void SourceSyncTheme::logSyncDone(const SourceSyncRun& run, const SyncFrame& frame, bool followOn) {
    const QString& kind = frame.kind;
    const QString& reason = run.reason;
    const bool blockUi = run.blockUi;
    const SourceSyncTimings& times = *frame.times;
    const int64_t ms = frame.totalMs(m_lib.clock());
    const QString figures = u" fetchMs=" + QString::number(times.fetchMs) + u" liveDbMs=" +
                            QString::number(times.liveDbMs) + u" saveMs=" + QString::number(times.saveMs);
    const QString done = u"sync done in " + QString::number(ms) + u"ms type=" + kind + u" reason=" + reason +
                         u" live=" + QString::number(run.working.channelCount()) + u" vod=" +
                         QString::number(run.working.vodCount()) + u" blockUi=" + boolText(blockUi) +
                         figures + u" catalogTouched=" + boolText(times.catalogTouched);
    if (ms >= kSlowSyncMs)
        logW(u"source", done);
    else
        logI(u"source", done);
    logI(u"sync", u"phase=source-done type=" + kind + u" reason=" + reason + u" totalMs=" +
                      QString::number(ms) + figures + u" catalogTouched=" + boolText(times.catalogTouched) +
                      u" blockUi=" + boolText(blockUi));
    const QString detail = u"totalMs=" + QString::number(ms) + figures + u" live=" +
                           QString::number(run.working.channelCount()) + u" vod=" +
                           QString::number(run.working.vodCount());
    // With follow-on work still running the trace is only marked and stays open; otherwise this is
    // its end.
    if (followOn)
        frame.trace->mark(QStringLiteral("syncSource-return"), u"followOn=true " + detail);
    else
        frame.trace->end(u"ok " + detail);
}

// Stores the error text for the source, clears its status line and, if the source has ever held
// something, stamps the attempt. The counts shown to the user stay those of the last good sync.
void SourceSyncTheme::recordSyncFailure(SourceSyncRun& run, SyncFrame& frame) {
    const QString id = run.sourceId;
    const QString text = failureText(frame.failure, m_lib.uiL10n());
    recordSourceSyncFailure(id, text);
    m_lib.setSourceSyncStatus(id, std::nullopt);
    // The record is read from the list and not from run.working, which may already carry the new
    // channel count of a sync that then failed.
    const std::optional<IptvSource> current = m_lib.sources().sourceById(id);
    // A source that never synced and holds nothing stays unsynced: it shows the failure, not an
    // empty success, and the next start syncs it first.
    if (current && (current->lastSyncedAt() || current->channelCount() > 0 || current->vodCount() > 0)) {
        // Counts and catalogue stay; the stamp lets the idle scheduler move on to others.
        IptvSource::Changes c;
        c.lastSyncedAt = m_lib.clock().now();
        const IptvSource stamped = current->copyWith(c);
        m_lib.sources().storeSourceRecord(stamped);
        // Saved by a task of its own, so the clean-up does not wait for the disk. An error here is
        // only logged and cannot replace the sync failure being reported.
        m_lib.taskScope().start(saveOwnRow(stamped), [id](std::exception_ptr e) {
            logW(u"source", u"save after failed sync failed id=" + id + u": " + errorText(e));
        });
    }
    const int64_t ms = frame.totalMs(m_lib.clock());
    frame.trace->end(u"FAIL phase=" + run.phase + u" after=" + QString::number(ms) + u"ms err=" + text);
    logW(u"source", u"sync failed after " + QString::number(ms) + u"ms type=" +
                        (frame.kindTaken ? toName(run.working.type()) : QStringLiteral("?")) + u" reason=" +
                        run.reason + u" blockUi=" + boolText(run.blockUi) + u" phase=" + run.phase + u": " +
                        text);
    logE(u"source", u"sync stack phase=" + run.phase + u": " + text);
}

// Clean-up, on every way out.
void SourceSyncTheme::endSyncFrame(const SourceSyncRun& run, const SyncFrame& frame) {
    const QString id = run.sourceId;
    m_lib.setDebugSyncPhase(QStringLiteral("-"));
    m_lib.syncingSourceIds().remove(id);
    m_lib.clearSourceSyncStatusIfIdle(id);
    // Gate and slot are given back only if this run took them. An extra release would count
    // against another sync that still holds its own.
    if (frame.quiet) m_lib.leaveQuiet();
    if (frame.slot) m_lib.releaseSoftSourceSyncSlot();
    // A background sync puts its notification off until the UI is idle; a blocking one has
    // somebody waiting and reports at once.
    if (run.blockUi)
        m_lib.notifyListeners();
    else
        m_lib.notifyListenersAfterIdle();
    m_lib.history().scheduleTrackerRelinkOnCatalogGrowth(u"source-sync-done:" + id);
    if (run.reason == kSyncReasonManual) {
        // The abort is lifted here only if no on-demand fetch is running or expected for this
        // source and no hold names it.
        if (!m_lib.vodFetchSourceIds().contains(id) && !m_lib.manualSyncExpectVodIds().contains(id) &&
            !m_lib.manualSyncHoldIds().contains(id))
            m_lib.vod().clearVodGroupIndexAbort();
        m_lib.scheduleEndManualSyncFocusHold(id);
    }
}

// ---- the apply step ----

QCoro::Task<bool> SourceSyncTheme::applySourceSyncStage(std::shared_ptr<SourceSyncRun> run,
                                                        SourceSyncStageResult result,
                                                        std::shared_ptr<SourceSyncTimings> times) {
    // Turns a stage's result into stored state: channels to the live database, other items to the
    // catalogue, then the source record, then the files. False tells the caller that the sync did
    // not complete, so neither the old error is cleared nor follow-ons started.
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    const IptvSourceType type = run->working.type();
    // A stage that writes its channels itself, as the playlist one does, brings that time along. A
    // write made below is added to it.
    times->liveDbMs = result.liveDbMs;
    if (!co_await m_lib.yieldSoftSyncToShell(run->blockUi, run->idleGeneration, run->reason)) co_return false;
    if (!alive) co_return false;

    QList<MediaItem> live;
    QList<MediaItem> rest;
    {
        SliceWatch watch;
        // The split gives the loop regular pauses. The result belongs to this coroutine, so the
        // index stays valid across them.
        for (qsizetype i = 0; i < result.items.size(); ++i) {
            const MediaItem& item = result.items.at(i);
            if (item.kind() == MediaKind::live)
                live.append(item);
            else
                rest.append(item);
            co_await yieldUiSlice(watch, i, 255, QStringLiteral("sync-split-live"));
        }
        // Releases the stage's list before the database work; live and rest hold what is still
        // needed.
        result.items.clear();
    }

    // A media server whose live fetch failed keeps its previous channels; one that worked but
    // found none empties them.
    if (!live.isEmpty() || (isMediaServer(type) && result.mediaServerLiveFetchOk.value_or(false))) {
        m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncIndexingLive(QString::number(live.size())));
        if (run->blockUi) m_lib.notifyListeners();
        QElapsedTimer watch;
        watch.start();
        co_await m_lib.live().replaceLiveSourceInDb(live, id);
        times->liveDbMs += watch.elapsed();
        IptvSource::Changes c;
        // Set only where channels were really replaced. A playlist's result has no items, so this
        // branch is skipped for it and the count set by its stage stands.
        c.channelCount = live.size();
        run->working = run->working.copyWith(c);
        co_await yieldAfterIsolateChunk();
    }

    const bool touched = co_await replaceSourceCatalogItems(run, std::move(rest), times);
    // The record follows the catalogue because its on-demand count may be taken from the items
    // just put there.
    storeSyncedSourceRecord(*run, result, live.size(), touched);
    co_return co_await saveSyncedSource(run, times, touched);
}

// Swaps this source's items in the catalogue and leaves all others alone. The return value says
// whether anything changed, and saveSyncedSource skips the costly catalogue write when nothing
// did.
QCoro::Task<bool> SourceSyncTheme::replaceSourceCatalogItems(std::shared_ptr<SourceSyncRun> run,
                                                             QList<MediaItem> rest,
                                                             std::shared_ptr<SourceSyncTimings> times) {
    const QString id = run->sourceId;
    const IptvSourceType type = run->working.type();
    // A copy held across the pauses below, so that the preserved items and the prior ids describe
    // one and the same state of the catalogue.
    const QList<MediaItem> catalogNow = m_lib.catalog();
    QList<MediaItem> preserved;
    if (keepsOnDemandInCatalog(type))
        preserved = co_await filterYielding(
            catalogNow, [&id](const MediaItem& m) { return m.sourceId() == id && isOnDemand(m); },
            QStringLiteral("sync-preserved-ondemand"));
    QSet<QString> prior;
    {
        SliceWatch watch;
        for (qsizetype i = 0; i < catalogNow.size(); ++i) {
            if (catalogNow.at(i).sourceId() == id) prior.insert(catalogNow.at(i).id());
            co_await yieldUiSlice(watch, i, kDefaultSliceCheckMask, QStringLiteral("sync-prior-catalog-ids"));
        }
    }
    QSet<QString> fresh;
    for (const QList<MediaItem>* list : {&rest, &preserved})
        for (const MediaItem& m : *list)
            fresh.insert(m.id());
    // Equal sizes with every fresh id among the prior ones mean equal sets. Going from {a, b} to
    // {b, c} keeps the size, but c is not among the prior ids, so the catalogue counts as touched.
    bool touched = prior.size() != fresh.size();
    for (auto it = fresh.cbegin(); !touched && it != fresh.cend(); ++it)
        touched = !prior.contains(*it);
    times->catalogTouched = touched;
    if (touched) {
        // Reads the library's catalogue anew instead of using catalogNow: another source's sync
        // may have changed its own items during the pauses, and the older copy would undo that.
        QList<MediaItem> next = co_await filterYielding(
            m_lib.catalog(), [&id](const MediaItem& m) { return m.sourceId() != id; },
            QStringLiteral("sync-catalog-keep"));
        next.append(rest);
        next.append(preserved);
        // A source removed meanwhile gets none of its items back.
        if (!m_lib.sources().sourceById(id)) throw SourceRemovedDuringSync();
        // No wait lies between the check above and this call, so the source cannot be removed in
        // between.
        m_lib.setCatalog(std::move(next));
    }
    co_return touched;
}

// Builds the finished record from the run's copy, the stage's figures and the settings as they are
// now. It does not suspend, so the list cannot change between reading the current record and
// storing the new one.
void SourceSyncTheme::storeSyncedSourceRecord(SourceSyncRun& run, const SourceSyncStageResult& result,
                                              qsizetype liveCount, bool touched) {
    const QString& id = run.sourceId;
    const IptvSourceType type = run.working.type();
    int64_t vodCount = result.vodCount;
    // A negative count means the stage did not count on-demand items. Xtream and Stalker sources
    // are counted in the on-demand cache, with the old number as fallback; other kinds are counted
    // in the catalogue if it changed, or else keep their number.
    if (vodCount < 0) {
        if (keepsOnDemandInCatalog(type)) {
            vodCount = m_lib.sources().vodCountForSource(id, run.working.vodCount());
        } else if (touched) {
            vodCount = 0;
            for (const MediaItem& m : std::as_const(m_lib.catalog()))
                if (m.sourceId() == id && isOnDemand(m)) ++vodCount;
        } else {
            vodCount = run.working.vodCount();
        }
    }
    // The run's count wins when it is at least 1. After a failed live fetch of a media server that
    // had 120 channels, liveCount is 0 and the record still says 120, matching the channels kept.
    const int64_t channelCount = run.working.channelCount() >= 1 ? run.working.channelCount() : liveCount;
    const std::optional<IptvSource> current = m_lib.sources().sourceById(id);
    if (!current) throw SourceRemovedDuringSync();
    IptvSource::Changes c;
    const DateTime now = m_lib.clock().now();
    c.lastSyncedAt = now;
    c.channelCount = channelCount;
    c.vodCount = vodCount;
    // Zero qualifies as well: the stage looked and found nothing, which is still an on-demand
    // sync. Only a negative count leaves the stamp alone.
    if (result.vodCount >= 0) c.lastVodSyncedAt = now;
    if (result.epgUrl) c.epgUrl = result.epgUrl;
    // A toggle, rename or colour made while the sync ran survives (only a custom catalogue's
    // stage names its source).
    c.enabled = current->enabled();
    c.vodEnabled = current->vodEnabled();
    if (type != IptvSourceType::custom) c.name = current->name();
    // Removing a colour has a flag of its own: when the colour was cleared during the sync, the
    // run's older copy still has one to be wiped.
    if (current->color())
        c.color = current->color();
    else
        c.clearColor = true;
    run.working = run.working.copyWith(c);
    m_lib.sources().storeSourceRecord(run.working);
}

// A sync stores its own source's row into the list as it is stored now: a profile sync may have
// written another list meanwhile, and the list in memory has not been reloaded yet.
QCoro::Task<> SourceSyncTheme::saveOwnRow(IptvSource row) {
    // Taken before the row is moved into the call, because the log line still needs it afterwards.
    const QString id = row.id();
    // False means the stored list no longer has this source. That is logged and not thrown, so the
    // sync does not fail over it.
    if (!co_await m_lib.store().saveSourceRow(std::move(row)))
        logI(u"source", u"synced source no longer stored, row not saved id=" + id);
}

// Writes the source row first and the catalogue second, naming the phase before each so that a
// failure log tells which write broke.
QCoro::Task<bool> SourceSyncTheme::saveSyncedSource(std::shared_ptr<SourceSyncRun> run,
                                                    std::shared_ptr<SourceSyncTimings> times, bool touched) {
    LivenessToken alive = m_lib.livenessToken();
    const IptvSourceType type = run->working.type();
    run->phase = QStringLiteral("save-sources");
    co_await saveOwnRow(run->working);
    if (!alive) co_return false;
    run->phase = QStringLiteral("save-catalog");
    if (touched) {
        QElapsedTimer watch;
        watch.start();
        // The whole catalogue is written, not just this source's part, which is why an unchanged
        // one is skipped.
        co_await m_lib.persistence()->saveCatalog(m_lib.catalog());
        times->saveMs = watch.elapsed();
    }
    // Healing finds owners through the catalogue's keys, so it has to come after the new items are
    // in place. It runs for custom catalogues and media servers.
    if (type == IptvSourceType::custom || isMediaServer(type)) {
        run->phase = QStringLiteral("heal-orphans");
        co_await m_lib.sources().healOrphanedSourceIds();
    }
    // Asked once more after the last wait, so that the caller does not start follow-ons on a
    // library that is gone.
    co_return bool(alive);
}

// ---- follow-ons ----

QCoro::Task<bool> SourceSyncTheme::startSyncFollowOns(std::shared_ptr<SourceSyncRun> run) {
    // Starts the work that goes on after the sync: guide, live index, on-demand fetch and deep
    // sync. None of it is awaited to its end. True means that some of it still owns the source's
    // status line and trace, so the caller must not close them.
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    const IptvSource working = run->working;
    const IptvSourceType type = working.type();
    const bool manual = run->reason == kSyncReasonManual;
    bool followOn = false;

    // Only a source that adds to the merged guide can trigger its reload; for the others this
    // whole block is passed over.
    const bool contributes = m_lib.epg().contributesMergedXmltv(working);
    if (contributes) {
        const QString guideReason = guideReloadTriggerForSync(type, run->reason);
        // A manual sync makes no feed warm: it asks every server again.
        const bool skip = shouldSkipWarmXmltvReloadAfterPlaylistSync(
            manual ? QSet<QString>() : m_lib.epg().epgWarmFeedUrls(), m_lib.epg().epgHasAppliedPrograms(),
            guideReason, m_lib.epg().collectMergedEpgUrls());
        if (skip) {
            logI(u"epg", u"skip guide already-warm source=" + id + u" reason=" + guideReason);
        } else {
            co_await pumpUi();
            if (!alive) co_return false;
            // The same kinds and flags start the forced on-demand fetch further down. Keep the two
            // conditions in step, because a guide deferred here counts on that fetch taking place.
            const bool waitsForVod =
                manual && run->refreshVod &&
                (type == IptvSourceType::stalker || (type == IptvSourceType::xtream && working.vodEnabled()));
            if (waitsForVod) {
                m_lib.pendingGuideAfterVod().insert(id, guideReason);
                logI(u"epg",
                     u"defer guide until after VOD prefetch source=" + id + u" reason=" + guideReason);
            } else {
                m_lib.epg().scheduleEpgReloadForSource(id, guideReason);
            }
            // A deferred guide counts as well as a scheduled one, since either is still to come.
            followOn = true;
        }
    }

    // The in-memory index is rebuilt from the new channels, never read back from its old file.
    m_lib.live().store().forgetLiveIndex(true);
    if (!m_lib.live().hasLiveDb()) m_lib.live().ensureLiveIndex(kLiveIndexDelay);

    if (type == IptvSourceType::stalker || (type == IptvSourceType::xtream && working.vodEnabled())) {
        const QString queue = QString::number(m_lib.backgroundQueue().pendingCount());
        if (run->refreshVod) {
            logI(u"vod", u"manual sync -> force prefetch source=" + id + u" delayMs=2000 queue=" + queue);
            // Announced before the task starts: the fetch sleeps first, so this sync normally ends
            // before it, and the clean-up must already know that on-demand work is due.
            m_lib.expectManualSyncVod(id);
            m_lib.taskScope().start(forcedOnDemandFetch(working, m_lib.livenessToken()));
            followOn = true;
        } else {
            logI(u"vod", u"soft-sync end -> schedule idle warm (no hydrate latch) source=" + id +
                             u" hydrated=" + boolText(m_lib.vod().vodHydrated()) + u" queue=" + queue);
            // Idle warming does not set followOn. It has no fixed time, and a status line waiting
            // for it could stay up long after the sync.
            m_lib.vod().scheduleIdleVodWarm(u"soft-sync-end:" + id);
        }
    }

    if (m_lib.startup().supportsDeepSync(type)) {
        // The paging text is set only if nothing earlier claimed the status line, so a guide or
        // on-demand message is not overwritten.
        if (!followOn) m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncPagingRemaining());
        m_lib.startup().deepSyncSource(id);
        followOn = true;
    }

    // Channels of this source are still being fetched by category. The status says so rather than
    // going blank as if all were done.
    if (!followOn && m_lib.liveCategoryPrefetchIds().contains(id)) {
        m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncFillingLiveChannels());
        followOn = true;
    }
    if (!followOn) m_lib.setSourceSyncStatus(id, std::nullopt);
    m_lib.history().refreshWatchlistSeriesDownloads(id);
    co_return followOn;
}

// Runs detached from the sync, so it gets its own copy of the source and a token taken by whoever
// starts it. The delay lets the sync finish and the UI settle before the heavy fetch.
QCoro::Task<> SourceSyncTheme::forcedOnDemandFetch(IptvSource source, LivenessToken alive) {
    const QString id = source.id();
    co_await m_lib.timers().sleep(kForcedVodDelay);
    if (!alive) co_return;
    try {
        // The source may have been removed during the delay; the fetch is then skipped, but the
        // expectation below is still lifted.
        if (!m_lib.isDisposed() && m_lib.sources().sourceById(id)) {
            if (source.type() == IptvSourceType::xtream)
                co_await m_lib.vod().prefetchXtreamOnDemand(source);
            else if (source.type() == IptvSourceType::stalker)
                co_await m_lib.vod().prefetchStalkerOnDemand(source);
        }
    } catch (const std::exception& e) {
        if (alive) logW(u"vod", u"forced prefetch failed source=" + id + u": " + errorText(e));
    }
    // Reached after success, a logged failure and a skipped fetch alike. If it were missed, the
    // source would keep counting as waiting for on-demand work.
    if (alive) m_lib.clearManualSyncExpectVod(id);
}

// ---- guide-only sources ----

QCoro::Task<> SourceSyncTheme::syncXmltvStage(std::shared_ptr<SourceSyncRun> run) {
    // Only checks the address, stamps the record and asks for a guide reload. The guide is not
    // awaited, so a successful sync here says nothing yet about whether it can be downloaded.
    const QString id = run->sourceId;
    const QString url = run->working.epgUrl().value_or(QString()).trimmed();
    if (url.isEmpty()) throw ZelvError(QStringLiteral("EPG / XMLTV URL is missing"));
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncLoadingXmltv());
    if (run->blockUi) m_lib.notifyListeners();
    const std::optional<IptvSource> current = m_lib.sources().sourceById(id);
    if (!current) throw SourceRemovedDuringSync();
    IptvSource::Changes c;
    c.lastSyncedAt = m_lib.clock().now();
    // Taken from the current record so that a switch made during the sync is not undone by the
    // run's older copy.
    c.enabled = current->enabled();
    run->working = run->working.copyWith(c);
    m_lib.sources().storeSourceRecord(run->working);
    run->phase = QStringLiteral("save-sources");
    co_await saveOwnRow(run->working);
    // Asked for after the row is saved, so a failed save throws before any reload is scheduled.
    m_lib.epg().scheduleEpgReloadForSource(id, kGuideTriggerSoftSyncXmltv);
}

// ---- playlists ----

namespace {

// A remote playlist names only remote guides: a local path it announces is never read.
std::optional<QString> remoteGuideUrlsOnly(const QString& announced) {
    // Splits the comma-separated announcement and keeps the remote pieces, trimmed. A remote
    // address followed by "/tmp/guide.xml" leaves just the first. With none left the result is
    // nullopt, not an empty string, so no guide is set at all.
    QStringList kept;
    for (const QString& piece : announced.split(u','))
        if (LocalSourcePath::isRemoteUrl(piece.trimmed())) kept.append(piece.trimmed());
    if (kept.isEmpty()) return std::nullopt;
    return kept.join(u',');
}

} // namespace

// Loads and parses the playlist, then writes channels and on-demand rows itself, so the result
// carries counts and a guide address but no items. Nullopt means the library went away or the sync
// was told to step aside; real errors are thrown.
QCoro::Task<std::optional<SourceSyncStageResult>>
SourceSyncTheme::syncM3uStage(std::shared_ptr<SourceSyncRun> run) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = run->sourceId;
    const QString location = run->working.playlistUrl().value_or(QString()).trimmed();
    if (location.isEmpty()) throw ZelvError(QStringLiteral("The playlist source has no playlist location"));
    // Whether the list is a local file decides four things below: the status text, the progress
    // reports, the base directory for the parser and whether announced local guides are accepted.
    const bool local = M3uPlaylistIo::tryLocalFilePath(location).has_value();
    m_lib.setSourceSyncStatus(id, local ? m_lib.uiL10n().sourceSyncReadingM3u()
                                        : m_lib.uiL10n().sourceSyncFetchingM3u());
    if (run->blockUi)
        m_lib.notifyListeners();
    else
        co_await pumpUi();
    if (!alive) co_return std::nullopt;

    std::function<void(int64_t)> progress;
    // A local file gets no progress function. The remote one holds the liveness token, since a
    // report may arrive after the library has gone.
    if (!local)
        progress = [this, alive, id](int64_t received) {
            if (alive)
                m_lib.setSourceSyncStatus(
                    id, m_lib.uiL10n().sourceSyncFetchingM3uBytes(formatByteSize(received)));
        };
    QByteArray bytes = co_await m_lib.sources().loadM3uPlaylistBytes(location, progress);
    if (!alive) co_return std::nullopt;
    // The last point at which a background sync can step aside at no cost: the bytes are loaded,
    // but nothing has been parsed or stored.
    if (!co_await m_lib.yieldSoftSyncToShell(run->blockUi, run->idleGeneration, run->reason))
        co_return std::nullopt;
    if (!alive) co_return std::nullopt;

    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncParsingPlaylist());
    if (run->blockUi) m_lib.notifyListeners();
    // The bytes are moved in, so a large playlist is not held twice. Channel names of the guide
    // and the preferred qualities go along because the parser runs away from the loop and cannot
    // ask for them.
    M3uIngestResult parsed = co_await ingestM3uBytesInIsolate(
        std::move(bytes), id, local ? M3uPlaylistIo::localBaseDir(location) : std::nullopt,
        m_lib.live().epgDisplayNames(), m_lib.live().preferredLiveQualities());
    if (!alive) co_return std::nullopt;
    const qsizetype liveCount = parsed.liveCount();
    const qsizetype vodCount = parsed.vodCount();

    // An empty parse is no reason to wipe what the source had (a server answering a stub page),
    // nor a first sync that worked: a source with nothing in it would look synced.
    if (liveCount == 0 && vodCount == 0) throw ZelvError(m_lib.uiL10n().sourceSyncPlaylistNoEntries());
    if (!alive) co_return std::nullopt;

    if (liveCount > 0) {
        m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncIndexingLive(QString::number(liveCount)));
        if (run->blockUi) m_lib.notifyListeners();
    }
    SourceSyncStageResult result;
    {
        QElapsedTimer watch;
        watch.start();
        // Plan and channels are shared with the database work. Moving the pointer on afterwards
        // gives up this coroutine's reference, so the rows can be freed on the worker.
        auto livePlan = std::make_shared<LiveIngestPlan>(std::move(parsed.live));
        co_await m_lib.live().replaceLiveSourceFromPacked(livePlan, id);
        // Read before the wait for the search index below, so liveDbMs covers the channel write
        // alone.
        result.liveDbMs = watch.elapsed();
        co_await releaseOffLoop(std::move(livePlan));
        // The channels are listed; the on-demand write would slow down the full-text index
        // that their searches wait for, so it starts once that is filled.
        co_await m_lib.liveDb().searchIndexesFilled();
    }
    if (!alive) co_return std::nullopt;
    IptvSource::Changes c;
    // Set even when it is 0: a playlist that now holds only films must not keep the channel count
    // of its previous version.
    c.channelCount = liveCount;
    run->working = run->working.copyWith(c);

    // The condition governs the status text only; the plan is applied in any case. With no new
    // films the text still shows if the source had some before, as there is then something to
    // replace.
    if (vodCount >= 1 || m_lib.vod().vodDbSourceIds().contains(id) || run->working.vodCount() > 0) {
        m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncSavingVod(QString::number(vodCount)));
        if (run->blockUi) m_lib.notifyListeners();
    }
    auto vodPlan = std::make_shared<VodIngestPlan>(std::move(parsed.vod));
    co_await m_lib.vod().applyVodPlan(vodPlan, true, id);
    co_await releaseOffLoop(std::move(vodPlan));
    if (!alive) co_return std::nullopt;
    m_lib.setSourceSyncStatus(id,
                              m_lib.uiL10n().sourceSyncParsedItems(QString::number(liveCount + vodCount)));

    // Never negative here, so the record takes this number as it is and gets a new on-demand
    // stamp.
    result.vodCount = vodCount;
    const IptvSource& w = run->working;
    // An address already set on the source wins. The one the playlist announces is used only if
    // the source has none and is not linked to a separate guide source, and for a remote playlist
    // only its remote parts count.
    if (w.epgUrl() && !w.epgUrl()->isEmpty())
        result.epgUrl = w.epgUrl();
    else if (!w.epgSourceId() && parsed.epgUrl)
        result.epgUrl = local ? parsed.epgUrl : remoteGuideUrlsOnly(*parsed.epgUrl);
    co_return result;
}

} // namespace zelv
