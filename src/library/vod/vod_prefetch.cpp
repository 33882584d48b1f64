// The on-demand fetch and the idle warm. A fetch is quiet while it writes and tells the screens
// past the gate at its end; a failed one keeps the source's rows and its record, and its error
// stays on that source until its own next success. A source removed during its fetch keeps
// nothing: what the worker committed for it is deleted again.

#include "library/vod/vod_prefetch.h"

#include "base/log_hook.h"
#include "foundation/async/liveness.h"
#include "foundation/async/task_scope.h"
#include "foundation/async/timer_source.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/log_redactor.h"
#include "foundation/network/network_errors.h"
#include "ingest/plans/vod_ingest_plan.h"
#include "ingest/stalker/stalker_client.h"
#include "ingest/sync_worker/sync_client.h"
#include "l10n/app_localizations.h"
#include "library/core/library_context.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_outcome.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/sync/source_sync_handle.h"
#include "library/vod/vod_store.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/sync_reasons.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <QElapsedTimer>

namespace zelv {

namespace {

// Marks an error as this code's own. recordFailure puts it in front of the text it stores, and
// forgetFailure clears only errors that begin with it, so changing the text would strand errors
// stored under the old one.
const QString kErrorPrefix = QStringLiteral("VOD cache: ");

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Only films and series count as on-demand; items of other kinds from the same source stay out of
// replaceSourceOnDemand's clean-up.
bool isOnDemand(const MediaItem& item) {
    return item.kind() == MediaKind::vod || item.kind() == MediaKind::series;
}

// The library's hold on the fetch's worker job: dispose and removal cancel it.
class VodSyncHandle final : public SourceSyncHandle {
public:
    // Shares ownership of the client with the running fetch, so a cancel that arrives while the
    // job is suspended still has a live object to call.
    explicit VodSyncHandle(std::shared_ptr<SyncClient> client) : m_client(std::move(client)) {}
    void cancel() override { m_client->cancel(); }

private:
    std::shared_ptr<SyncClient> m_client;
};

} // namespace

VodPrefetch::VodPrefetch(LibraryContext& ctx, LibraryProvider& lib) : m_ctx(ctx), m_lib(lib) {}

// A disabled source never qualifies, whatever its type. The on-demand switch is only asked of
// Xtream sources; an enabled Stalker source qualifies without it.
bool VodPrefetch::prefetchCapable(const IptvSource& source) {
    if (!source.enabled()) return false;
    return (source.type() == IptvSourceType::xtream && source.vodEnabled()) ||
           source.type() == IptvSourceType::stalker;
}

// The stamp moves before the signal, so a slot that reads vodBusyRevision sees the new value.
// Listeners are told past the gate because a fetch may be holding ordinary notifications quiet.
void VodPrefetch::bumpVodBusy() {
    ++m_vodBusyRevision;
    Q_EMIT vodBusyChanged();
    m_ctx.notifier.notifyListenersIgnoringGate();
}

// ---- failures ----

void VodPrefetch::recordFailure(const QString& sourceId, const QString& error) {
    // Xtream errors carry the account in their addresses.
    const QString text = kErrorPrefix + LogRedactor::instance().scrub(error);
    // From here on only the scrubbed text is used: the log, the trace and the source's stored
    // error all get the same string.
    logW(u"vod", u"prefetch failed source=" + sourceId + u": " + text);
    if (auto trace = HwndSyncTrace::of(sourceId))
        trace->mark(QStringLiteral("vod-prefetch-error"), u"err=" + text);
    m_lib.sync().recordSourceSyncFailure(sourceId, text);
}

// Called on success. An error without the VOD prefix came from other sync work on the source and
// must survive an on-demand fetch that went well.
void VodPrefetch::forgetFailure(const QString& sourceId) {
    const std::optional<QString> error = m_lib.sync().sourceSyncError(sourceId);
    if (error && error->startsWith(kErrorPrefix)) m_lib.sync().forgetSourceSyncError(sourceId);
}

// ---- the two fetches ----

QCoro::Task<> VodPrefetch::prefetchXtreamOnDemand(IptvSource source) {
    if (source.type() != IptvSourceType::xtream || !source.enabled() || !source.vodEnabled()) co_return;
    // One fetch per source rests on this test and the insert in beginFetch. No suspension lies
    // between them, since a QCoro task runs at once up to its first real wait, so a second call
    // already finds the id in the set.
    if (m_lib.isDisposed() || m_lib.vodFetchSourceIds().contains(source.id())) co_return;
    co_await runXtreamFetch(std::move(source));
}

QCoro::Task<> VodPrefetch::prefetchStalkerOnDemand(IptvSource source) {
    if (source.type() != IptvSourceType::stalker) co_return;
    if (m_lib.isDisposed() || m_lib.vodFetchSourceIds().contains(source.id())) co_return;
    co_await runStalkerFetch(std::move(source));
}

// Returns false when the library went away during the waits. The caller must then return at once,
// without endFetch, because the members may no longer exist.
QCoro::Task<bool> VodPrefetch::beginFetch(const IptvSource& source) {
    const QString id = source.id();
    m_lib.vodFetchSourceIds().insert(id);
    // Joins a trace already open for the source, such as that of a running sync, and begins one
    // only when there is none. endFetch decides by the same logic whether to close it.
    std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(id);
    if (!trace) trace = HwndSyncTrace::begin(QStringLiteral("vod-prefetch"), id);
    trace->mark(QStringLiteral("vod-prefetch-enter"));
    m_lib.markFirstCatalogSyncIfNeeded(source);
    bumpVodBusy();
    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncFetchingVodCatalog());
    // Taken before the first wait. After each wait the token is tested before m_lib, and the order
    // matters: once the token is dead, even reading m_lib through this object would be invalid.
    LivenessToken alive = m_ctx.liveness.token();
    co_await m_ctx.timers.sleep(kPrefetchPause);
    if (!alive || m_lib.isDisposed()) co_return false;
    co_await m_lib.yieldToBrowse(QStringLiteral("vod-prefetch"));
    co_return alive && !m_lib.isDisposed();
}

void VodPrefetch::endFetch(const QString& sourceId) {
    // Comes first because the loading questions read this set: listeners woken by bumpVodBusy
    // below must find the source no longer fetching. It also lets a new fetch of the source start.
    m_lib.vodFetchSourceIds().remove(sourceId);
    flushPendingEpgAfterVod(sourceId);
    m_lib.clearSourceSyncStatusIfIdle(sourceId);
    bumpVodBusy();
    m_lib.vod().holdBackVodGroupIndex();
    if (auto trace = HwndSyncTrace::of(sourceId)) {
        // While the source's own sync still runs, the trace is only marked and stays open for that
        // sync; otherwise the fetch was its last user and ends it.
        if (m_lib.syncingSourceIds().contains(sourceId))
            trace->mark(QStringLiteral("vod-prefetch-complete"), QStringLiteral("sync-still-running"));
        else
            trace->end(QStringLiteral("vod-prefetch-complete"));
    }
    m_lib.notifyListeners();
    // Held back for the guide: a guide load that follows resumes the indexes when it ends, but
    // without one (a source without a guide) nothing else would while the user stays, and the
    // new titles would never reach the shelves.
    // On the next pass of the loop, once the fetch's own callers have seen it end.
    QMetaObject::invokeMethod(
        &m_lib,
        [lib = &m_lib, alive = m_lib.livenessToken()] {
            // Runs on a later pass of the event loop, when the library may have been disposed, so
            // both states are tested again. It captures the library pointer and a token, not this
            // object.
            if (alive && !lib->isDisposed()) lib->resumePostHydrateIndexesIfNeeded();
        },
        Qt::QueuedConnection);
}

// Takes the id by value because the coroutine outlives the expression that started it. Throws
// SourceRemovedDuringSync when the source has no record left; both fetches catch that apart from
// real failures.
QCoro::Task<> VodPrefetch::replaceSourceOnDemand(QString sourceId, int64_t count) {
    LivenessToken alive = m_ctx.liveness.token();
    QList<MediaItem> kept;
    for (const MediaItem& item : std::as_const(m_lib.catalog()))
        if (!(isOnDemand(item) && item.sourceId() == sourceId)) kept.append(item);
    // Equal sizes mean nothing was filtered out, so the catalogue is neither replaced nor saved.
    // Otherwise memory is updated before the save suspends, and code running meanwhile already
    // sees the reduced list.
    if (kept.size() != m_lib.catalog().size()) {
        m_lib.setCatalog(kept);
        co_await m_lib.persistence()->saveCatalog(std::move(kept));
        if (!alive) co_return;
    }
    VodStore& store = m_lib.vod().store();
    // The stream cache is scanned first so that dropVodStreamCacheOfSource runs only when the
    // cache really holds on-demand items of this source.
    bool inMemory = false;
    for (const MediaItem& item : store.vodStreamCache())
        inMemory = inMemory || (isOnDemand(item) && item.sourceId() == sourceId);
    if (inMemory) store.dropVodStreamCacheOfSource(sourceId);
    // The record as it is now in the list takes the count and the time.
    QList<IptvSource> list = m_lib.sources().sources();
    // The list was copied after the catalogue save, not before it. A copy from before that wait
    // would put back sources that were edited or removed in the meantime.
    for (IptvSource& s : list) {
        if (s.id() != sourceId) continue;
        IptvSource::Changes c;
        c.vodCount = count;
        c.lastVodSyncedAt = m_lib.clock().now();
        // The changed record goes both into the list in memory and to the store. Setting
        // lastVodSyncedAt here is what makes the source fresh for stale() over the next 24 hours.
        const IptvSource row = s.copyWith(c);
        s = row;
        m_lib.sources().setSources(list);
        // Only this row: the stored list may hold rows a profile sync brought meanwhile.
        co_await m_lib.store().saveSourceRow(row);
        co_return;
    }
    throw SourceRemovedDuringSync();
}

// Turns the worker's progress events into status text; other events, and progress without a
// committed count, are ignored. With 500 committed of 2000 the text is "500 / 2000"; once
// finalized, or with a missing or zero total, it is just "500".
void VodPrefetch::onXtreamProgress(const QString& sourceId, const SyncEvent& e) {
    if (e.t != u"progress" || !e.committed) return;
    const bool finalized = e.finalized.value_or(false);
    const QString text = finalized || !e.total || *e.total <= 0
                             ? QString::number(*e.committed)
                             : QString::number(*e.committed) + u" / " + QString::number(*e.total);
    m_lib.setSourceSyncStatus(sourceId, m_lib.uiL10n().sourceSyncSavingVod(text));
    // Intermediate batches change only the status text. Revisions, the notification and the
    // history relink wait for the finalized event, so screens do not rebuild for every batch.
    if (!finalized) return;
    m_lib.vod().store().bumpVodRevisions(true);
    m_ctx.notifier.notifyListenersIgnoringGate();
    m_lib.history().scheduleTrackerRelinkOnCatalogGrowth(u"vod-progress:" + sourceId);
}

QCoro::Task<> VodPrefetch::runXtreamFetch(IptvSource source) {
    const QString id = source.id();
    // Copied into this frame so that it can be tested after each wait without touching the object,
    // which may have been destroyed while the coroutine slept.
    LivenessToken alive = m_ctx.liveness.token();
    if (!co_await beginFetch(source)) co_return;
    VodStore& store = m_lib.vod().store();
    {
        // Screens hear the progress and the end past the gate.
        LibraryCore::QuietScope quiet(m_lib);
        std::shared_ptr<HwndSyncTrace> trace = HwndSyncTrace::of(id);
        try {
            co_await store.enableVodDb(QStringLiteral("vod-ingest"));
            if (!alive) co_return;
            // Without the database there is nowhere to write, so no job starts and no failure is
            // recorded. The fetch still passes through endFetch, which releases the source id and
            // any held-back guide reload.
            if (!store.useVodDb()) {
                if (trace) trace->mark(QStringLiteral("vod-prefetch-no-db"));
            } else {
                if (trace) trace->mark(QStringLiteral("vod-prefetch-oop"));
                m_lib.vod().holdBackVodGroupIndex();
                SyncClientOptions options = m_lib.options().syncClient;
                // Gaps in the configured options are filled on a local copy. The order matters:
                // the client's timers are settled first, so the engine inherits a configured
                // source too, not just the context's default.
                if (!options.timers) options.timers = &m_ctx.timers;
                if (!options.engine.timers) options.engine.timers = options.timers;
                if (!options.engine.profileFolder) {
                    options.engine.profileFolder = [folder = m_lib.profileFolder()](
                                                       QString) -> QCoro::Task<QString> { co_return folder; };
                }
                auto client = std::make_shared<SyncClient>(std::move(options));
                const QString key = vodSyncClientKey(id);
                // Must be attached before the job is awaited, or stopSourceWork would find nothing
                // to cancel. The key carries a "vod:" prefix, so for source "a" the handle sits
                // under "vod:a", not under the bare id.
                m_lib.attachSyncClient(key, std::make_shared<VodSyncHandle>(client));
                // Stays empty when the proxy settings are inactive, so the worker is told of no
                // proxy instead of being handed inactive settings.
                std::optional<ProxySettings> proxy;
                if (m_lib.proxySettings().isActive()) proxy = m_lib.proxySettings();
                SyncJobResult result;
                std::exception_ptr jobError;
                try {
                    result = co_await client->runXtreamVod(
                        source, m_ctx.profileId,
                        [this, alive, id](const SyncEvent& e) {
                            // Events can arrive after the library was disposed or destroyed, so
                            // the callback holds its own token and tests it before it touches
                            // m_lib.
                            if (alive && !m_lib.isDisposed()) onXtreamProgress(id, e);
                        },
                        proxy);
                } catch (...) {
                    // The error is kept instead of handled here because C++ forbids co_await
                    // inside a catch block, and the detach and the removal check below must run
                    // whether the job succeeded or failed.
                    jobError = std::current_exception();
                }
                if (!alive) co_return;
                m_lib.detachSyncClient(key);
                // A job the removal cancelled may still have committed: nothing of it stays.
                if (!m_lib.sources().sourceById(id)) co_await store.undoWriteOfRemovedSource(id);
                // Rethrown only after the handle is detached and a removed source's rows are
                // undone; an earlier throw would skip both. The outer handlers then record it as
                // usual.
                if (jobError) std::rethrow_exception(jobError);
                const int64_t rows = result.sqlCount;
                if (trace)
                    trace->mark(QStringLiteral("vod-oop-done"),
                                u"skipped=" + boolText(result.skipped) + u" n=" + QString::number(rows));
                // A skipped job counts as a success: it clears an earlier on-demand error but
                // leaves the rows, the count and the fetch time as they were.
                if (result.skipped) {
                    forgetFailure(id);
                } else if (rows == 0 && store.hasVodCacheFor(id)) {
                    // An empty answer does not wipe a source that has content, and it leaves an
                    // earlier error in place. Zero rows for a source without any cache go to the
                    // branch below instead, which stores a count of 0 and the fetch time.
                    logW(u"vod", u"on-demand fetch empty for " + id + u" — keeping cache");
                } else {
                    co_await replaceSourceOnDemand(id, rows);
                    if (!alive) co_return;
                    m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncSavingVod(QString::number(rows)));
                    // Comes after replaceSourceOnDemand, which throws if the source is gone, so a
                    // removed source is never noted here. With zero rows the source is noted as
                    // having no content.
                    store.noteVodDbSource(id, rows > 0);
                    m_lib.vod().families().invalidateVodVariantIndex();
                    // The count is the database's total, never this job's rows.
                    co_await store.recountVodDb();
                    if (!alive) co_return;
                    store.bumpVodRevisions(true);
                    m_lib.vod().holdBackVodGroupIndex();
                    logI(u"vod", u"defer group-index until after guide n=" + QString::number(rows));
                    m_ctx.notifier.notifyListenersIgnoringGate();
                    m_lib.history().scheduleTrackerRelinkOnCatalogGrowth(u"vod-replace:" + id);
                    forgetFailure(id);
                }
            }
        } catch (const SourceRemovedDuringSync&) {
            // A removal is an expected end, not a failure: no error is recorded, since there is no
            // source left to show it on.
            if (!alive) co_return;
            logI(u"vod", u"prefetch stop: source removed source=" + id);
        } catch (const std::exception& e) {
            if (!alive) co_return;
            recordFailure(id, errorText(e));
        }
    }
    if (!alive) co_return;
    // The inner block has closed the quiet scope by now, so the notifyListeners in endFetch is
    // sent outside it. Calling endFetch inside the block would put the final notification under
    // the gate.
    endFetch(id);
}

// Same frame as the Xtream fetch, but the whole catalogue is first gathered as a plan in this
// process and then written in one step, so there is no worker handle and no progress per batch.
QCoro::Task<> VodPrefetch::runStalkerFetch(IptvSource source) {
    const QString id = source.id();
    LivenessToken alive = m_ctx.liveness.token();
    if (!co_await beginFetch(source)) co_return;
    VodStore& store = m_lib.vod().store();
    {
        LibraryCore::QuietScope quiet(m_lib);
        try {
            // A page that fails fails the whole plan: the rows and the record stay.
            auto plan = std::make_shared<VodIngestPlan>(
                co_await m_lib.sync().stalkerClient()->fetchOnDemandCatalogPlan(source));
            if (!alive) co_return;
            // The same rule as for Xtream: an empty plan never replaces existing content, while
            // for a source without cache it is applied and gives a count of 0.
            if (plan->rows.isEmpty() && store.hasVodCacheFor(id)) {
                logW(u"vod", u"Stalker on-demand fetch empty for " + id + u" — keeping cache");
            } else {
                // Counted before the plan is handed to the store, so the number does not depend on
                // what the write leaves in the shared plan.
                const int64_t rows = plan->rows.size();
                m_lib.setSourceSyncStatus(id, m_lib.uiL10n().sourceSyncSavingVod(QString::number(rows)));
                // Written first: a replace that fails leaves the record as it was, so the
                // source is fetched again.
                co_await store.applyVodPlan(plan, true, id);
                if (!alive) co_return;
                co_await replaceSourceOnDemand(id, rows);
                if (!alive) co_return;
                co_await store.recountVodDb();
                if (!alive) co_return;
                forgetFailure(id);
            }
        } catch (const SourceRemovedDuringSync&) {
            if (!alive) co_return;
            logI(u"vod", u"prefetch stop: source removed source=" + id);
        } catch (const std::exception& e) {
            if (!alive) co_return;
            recordFailure(id, errorText(e));
        }
    }
    if (!alive) co_return;
    endFetch(id);
}

// Only the Xtream fetch attaches a handle under this key. A Stalker fetch is not interrupted by
// it; it learns of the removal when replaceSourceOnDemand finds no record.
void VodPrefetch::stopSourceWork(const QString& sourceId) {
    m_lib.cancelSyncClient(vodSyncClientKey(sourceId));
}

// ---- the held-back guide reload ----

void VodPrefetch::flushPendingEpgAfterVod(const QString& sourceId) {
    QMap<QString, QString>& pending = m_lib.pendingGuideAfterVod();
    const auto it = pending.find(sourceId);
    if (it == pending.end()) return;
    // Copied out before the erase, which invalidates the iterator. The entry is erased before the
    // checks below, so a reload held for a source since removed is dropped instead of lingering in
    // the map.
    const QString reason = it.value();
    pending.erase(it);
    if (m_lib.isDisposed() || !m_lib.sources().sourceById(sourceId)) return;
    m_lib.vod().holdBackVodGroupIndex();
    logI(u"epg", u"flush deferred guide after VOD source=" + sourceId + u" reason=" + reason);
    m_lib.epg().scheduleEpgReloadForSource(sourceId, reason);
}

// ---- stale sources and the idle warm ----

bool VodPrefetch::stale(const IptvSource& source) const {
    const std::optional<DateTime>& at = source.lastVodSyncedAt();
    // No fetch time means not stale, so a source that was never stamped is fetched only if its
    // content is missing, which the callers test separately.
    if (!at) return false;
    const int64_t limit = std::chrono::duration_cast<std::chrono::microseconds>(kStaleAfter).count();
    // Strictly older than the limit: at exactly 24 hours a source is still fresh, at 24 hours and
    // a microsecond it is stale. A time in the future gives a negative age and also counts as
    // fresh.
    return m_lib.clock().now().micros() - at->micros() > limit;
}

bool VodPrefetch::needsIdleVodWarm() const {
    const VodStore& store = m_lib.vod().store();
    // Missing hydration is work enough on its own, even with no sources, and until it is done the
    // cache answers below are not consulted.
    if (!store.vodHydrated()) return true;
    for (const IptvSource& s : m_lib.sources().sources()) {
        // A source already being fetched does not count as work; its running fetch will bring what
        // the warm would have asked for.
        if (!prefetchCapable(s) || m_lib.vodFetchSourceIds().contains(s.id())) continue;
        // A source with content and no fetch time is left alone.
        if (!store.hasVodCacheFor(s.id()) || stale(s)) return true;
    }
    return false;
}

QCoro::Task<> VodPrefetch::ensureVodPrefetch() {
    const QString queue = QString::number(m_ctx.backgroundQueue.pendingCount());
    VodStore& store = m_lib.vod().store();
    logI(u"vod", u"prefetch ensure begin delayMs=" + QString::number(kEnsureDelay.count()) +
                     u" force=false hydrated=" + boolText(store.vodHydrated()) + u" idleWaiting=" +
                     boolText(store.vodHydrateIdleWaiting()) + u" queue=" + queue);
    LivenessToken alive = m_ctx.liveness.token();
    const int64_t started = m_ctx.clock.monotonicMicros();
    co_await store.ensureVodDiskHydrated(kEnsureDelay);
    if (!alive) co_return;
    const int64_t waitedMs = (m_ctx.clock.monotonicMicros() - started) / 1000;
    // Hydration may return early, so the rest of the delay is slept here. If it took 3000 ms, 5000
    // ms remain; if it took 9000 ms, the fetches start at once. The monotonic clock keeps changes
    // of the system time out of this.
    if (waitedMs < kEnsureDelay.count()) {
        co_await m_ctx.timers.sleep(std::chrono::milliseconds(kEnsureDelay.count() - waitedMs));
        if (!alive || m_lib.isDisposed()) co_return;
    }
    int networkStart = 0;
    int skipped = 0;
    for (const IptvSource& s : m_lib.sources().sources()) {
        if (!prefetchCapable(s)) continue;
        const bool fresh = !s.lastVodSyncedAt() || !stale(s);
        // Skipped when a fetch already runs, or when there is content and it is fresh. Content 25
        // hours old is fetched again; a source without content is fetched even if its last fetch
        // was an hour ago.
        if (m_lib.vodFetchSourceIds().contains(s.id()) || (store.hasVodCacheFor(s.id()) && fresh)) {
            ++skipped;
            continue;
        }
        ++networkStart;
        // The error callback runs after this loop has moved on, so it captures a copy of the id
        // and not the loop's reference.
        const QString id = s.id();
        auto onError = [id](std::exception_ptr e) {
            logW(u"vod", u"prefetch failed source=" + id + u": " + errorText(e));
        };
        // prefetchCapable lets only two types through, so the other branch is always Stalker. The
        // fetches are started, not awaited: the closing log line counts starts, not finished
        // fetches.
        if (s.type() == IptvSourceType::xtream)
            m_ctx.scope.start(prefetchXtreamOnDemand(s), onError);
        else
            m_ctx.scope.start(prefetchStalkerOnDemand(s), onError);
    }
    logI(u"vod", u"prefetch ensure end networkStart=" + QString::number(networkStart) + u" skipped=" +
                     QString::number(skipped) + u" elapsedMs=" +
                     QString::number((m_ctx.clock.monotonicMicros() - started) / 1000) + u" queue=" +
                     QString::number(m_ctx.backgroundQueue.pendingCount()));
}

void VodPrefetch::scheduleIdleVodWarm(const QString& reason) {
    if (m_lib.isDisposed() || m_lib.idleVodWarmQueued()) return;
    const QString root = syncReasonRoot(reason);
    const QString queue = QString::number(m_ctx.backgroundQueue.pendingCount());
    // Tested before the flag is set, so a skipped ask does not block later ones.
    if (!needsIdleVodWarm()) {
        logI(u"vod", u"idle-vod-warm skip reason=" + root + u" (hydrated+fresh) queue=" + queue);
        return;
    }
    // Set before the enqueue, so repeated asks while the action waits in the queue return at the
    // top and do not pile up.
    m_lib.setIdleVodWarmQueued(true);
    logI(u"vod", u"idle-vod-warm enqueue reason=" + root + u" delayMs=" +
                     QString::number(kIdleWarmDelay.count()) + u" hydrated=" +
                     boolText(m_lib.vod().store().vodHydrated()) + u" queue=" + queue);
    LivenessToken alive = m_ctx.liveness.token();
    m_ctx.scope.start(m_ctx.backgroundQueue.enqueue([this, root] { return idleWarmAction(root); },
                                                    kIdleWarmTag, BackgroundPriority::low, alive),
                      [](std::exception_ptr e) { logW(u"vod", u"idle-vod-warm failed: " + errorText(e)); });
}

QCoro::Task<> VodPrefetch::scheduleIdleVodWarmAfter(std::chrono::milliseconds delay, QString reason) {
    LivenessToken alive = m_ctx.liveness.token();
    co_await m_ctx.timers.sleep(delay);
    // The wait may outlast the library. scheduleIdleVodWarm then repeats its own checks, so a warm
    // queued or a need met in the meantime makes this retry do nothing.
    if (!alive || m_lib.isDisposed()) co_return;
    scheduleIdleVodWarm(reason);
}

QCoro::Task<> VodPrefetch::idleWarmAction(QString reason) {
    if (m_lib.isDisposed()) co_return;
    const auto queue = [this] { return QString::number(m_ctx.backgroundQueue.pendingCount()); };
    // When idle work is not allowed, the flag is cleared and no timer is set: this attempt is
    // dropped, and a later call to scheduleIdleVodWarm can queue a new one.
    if (!m_lib.allowIdleBackgroundWork()) {
        m_lib.setIdleVodWarmQueued(false);
        logI(u"vod", u"idle-vod-warm yield reason=" + reason + u" fg=" + boolText(m_lib.appForeground()) +
                         u" shell=" + boolText(m_lib.desktopShellActive()) + u" playback=" +
                         boolText(m_lib.playbackActive()) + u" — resume on focus");
        co_return;
    }
    if (m_ctx.backgroundQueue.shouldDeferIdleWork()) {
        logI(u"vod", u"idle-vod-warm soft-defer reason=" + reason + u" queue=" + queue());
        // The flag has to be down before the retry fires, since scheduleIdleVodWarm returns at
        // once while it is set. The retry comes two seconds later and goes through the whole queue
        // again, instead of holding a slot while it waits.
        m_lib.setIdleVodWarmQueued(false);
        m_ctx.scope.start(scheduleIdleVodWarmAfter(kSoftDeferDelay, kSyncReasonDeferPrefix + reason));
        co_return;
    }
    logI(u"vod", u"idle-vod-warm start reason=" + reason + u" hydrate+prefetch queue=" + queue());
    VodStore& store = m_lib.vod().store();
    // The need was tested at enqueue time, but a sync or another fetch may have met it while the
    // action sat in the queue.
    if (!needsIdleVodWarm()) {
        logI(u"vod", u"idle-vod-warm skip at start (hydrated+fresh) reason=" + reason + u" useDb=" +
                         boolText(store.useVodDb()) + u" hydrated=" + boolText(store.vodHydrated()));
        co_return;
    }
    LivenessToken alive = m_ctx.liveness.token();
    if (!store.vodHydrated()) {
        co_await store.ensureVodDiskHydrated(kIdleWarmDelay);
        if (!alive || m_lib.isDisposed()) co_return;
    }
    // Hydration can take long enough for playback to start or the queue to fill, so the idle
    // conditions are asked again before any network work. The need is asked again too, because
    // hydration may have been all that was missing.
    if (m_lib.allowIdleBackgroundWork() && !m_ctx.backgroundQueue.shouldDeferIdleWork()) {
        if (needsIdleVodWarm()) co_await ensureVodPrefetch();
        co_return;
    }
    logI(u"vod", u"idle-vod-warm stop after hydrate (idle no longer allowed) reason=" + reason);
}

// ---- loading state ----

bool VodPrefetch::isVodPrefetching() const {
    return !m_lib.vodFetchSourceIds().isEmpty();
}

// An empty set asks about any source; otherwise one fetching source among those asked is enough.
// Hydration counts as loading only without the database and once it is past its idle wait, so a
// merely scheduled hydration shows no spinner.
bool VodPrefetch::isVodCatalogLoading(const QSet<QString>& sourceIds) const {
    const VodStore& store = m_lib.vod().store();
    if (!store.useVodDb() && store.vodHydrateRunning() && !store.vodHydrateIdleWaiting()) return true;
    if (sourceIds.isEmpty()) return isVodPrefetching();
    for (const QString& id : sourceIds)
        if (m_lib.vodFetchSourceIds().contains(id)) return true;
    return false;
}

// The text names the first state that applies: active hydration, then hydration waiting for idle,
// then fetches. It is not a mirror of isVodCatalogLoading: "hydrate-sqlite-ready" and
// "hydrate-idle-wait" are reported although those states alone do not count as loading there.
QString VodPrefetch::vodCatalogLoadingReason(const std::optional<QSet<QString>>& sourceIds) const {
    const VodStore& store = m_lib.vod().store();
    if (store.vodHydrateRunning() && !store.vodHydrateIdleWaiting())
        return store.useVodDb() ? QStringLiteral("hydrate-sqlite-ready") : QStringLiteral("hydrate-active");
    if (store.vodHydrateIdleWaiting()) return QStringLiteral("hydrate-idle-wait");
    const QSet<QString>& running = m_lib.vodFetchSourceIds();
    // A missing set and an empty one mean the same: all sources. With fetches running for b and d,
    // this gives "prefetch n=2", while asking for a, b and c gives "prefetch sources=1", since
    // only b is in both.
    if (!sourceIds || sourceIds->isEmpty()) {
        if (!running.isEmpty()) return u"prefetch n=" + QString::number(running.size());
        return QStringLiteral("idle");
    }
    int n = 0;
    for (const QString& id : *sourceIds)
        n += running.contains(id) ? 1 : 0;
    if (n > 0) return u"prefetch sources=" + QString::number(n);
    return QStringLiteral("idle");
}

} // namespace zelv
