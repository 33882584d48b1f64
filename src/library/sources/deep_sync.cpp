// Paging in the remaining titles of media servers and custom catalogues, 200 at a time in the
// background, handed to the library in batches. A source whose paging ended is stored as
// deep-synced; one that was removed, disabled or disposed meanwhile stays pending, so its
// titles are paged again when it comes back.

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/ui_yield.h"
#include "foundation/background/background_action_queue.h"
#include "ingest/m3u/local_source_path.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include <algorithm>

namespace zelv {

namespace {

// A budget check every 16 titles: copying a title costs a heap block of its own.
constexpr int kDeepSyncSliceMask = 15;

QString n(int64_t v) {
    return QString::number(v);
}

// Rethrows the stored exception to get at its type, so it needs a non-null pointer. ZelvError is
// tried before the general std::exception handler, which would otherwise be the place for its text
// if it derives from it.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZelvError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The ids the library already holds (every catalogue item, and the source's stored titles), and
// how many of them are this source's.
struct KnownTitles {
    QSet<QString> ids{};
    int64_t count = 0;

    // Every title in the catalogue is known; those of this source count.
    KnownTitles(const QList<MediaItem>& catalog, const QString& sourceId) {
        for (const MediaItem& m : catalog) {
            ids.insert(m.id());
            if (m.sourceId() == sourceId) ++count;
        }
    }

    // Titles stored for the source but not in the catalogue count too.
    void addStored(const QSet<QString>& stored) {
        for (const QString& s : stored) {
            // Ids already seen are not counted twice: with 3 of the source's titles in the
            // catalogue and 5 stored, 2 of them the same, count ends at 6.
            if (ids.contains(s)) continue;
            ids.insert(s);
            ++count;
        }
    }
};

} // namespace

// The source is still listed and enabled: a source removed or disabled while its titles were
// paged is not paged further, its titles in hand are dropped, and it is not marked.
bool LibraryProvider::deepSyncStillWanted(const QString& sourceId) const {
    const std::optional<IptvSource> source = sourceById(sourceId);
    return source && source->enabled();
}

// The source's titles in the on-demand database; none when it can't be read (they are then
// upserted again, which changes nothing).
QCoro::Task<QSet<QString>> LibraryProvider::storedTitleIds(QString sourceId) {
    try {
        co_return co_await m_vodDb->idsForSource(sourceId);
    } catch (const std::exception& e) {
        logW(u"sync",
             u"deep-sync stored ids unreadable source=" + sourceId + u" err=" + QString::fromUtf8(e.what()));
    }
    co_return QSet<QString>{};
}

// For other types runDeepSyncSource pages nothing and sets no mark, and hasPendingDeepSync leaves
// them out, so they never keep a pass going.
bool LibraryProvider::supportsDeepSync(IptvSourceType type) {
    return type == IptvSourceType::custom || type == IptvSourceType::jellyfin ||
           type == IptvSourceType::emby || type == IptvSourceType::plex;
}

void LibraryProvider::deepSyncSource(const QString& sourceId) {
    if (isDisposed()) return;
    // Copied because the handler may run long after the caller's string is gone.
    const QString id = sourceId;
    m_scope.start(runDeepSyncSource(id, kDeepSyncDelay), [id](std::exception_ptr error) {
        logW(u"sync", u"deep-sync failed source=" + id + u" err=" + errorText(error));
    });
}

bool LibraryProvider::hasPendingDeepSync() const {
    return std::any_of(m_sources.begin(), m_sources.end(), [this](const IptvSource& s) {
        return s.enabled() && supportsDeepSync(s.type()) && !m_deepSyncedSourceIds.contains(s.id());
    });
}

// Queues one low-priority pass over the sources, and only when at least one is pending, so a fully
// paged library costs no job.
QCoro::Task<> LibraryProvider::deepSyncPendingSources() {
    if (isDisposed()) co_return;
    if (!hasPendingDeepSync()) {
        logI(u"sync", QStringLiteral("deep-sync-pending skip (none pending)"));
        co_return;
    }
    logI(u"sync", QStringLiteral("deep-sync-pending enqueue"));
    co_await m_backgroundQueue->enqueue([this] { return deepSyncPendingPass(); },
                                        QStringLiteral("deep-sync-pending"), BackgroundPriority::low,
                                        m_liveness.token());
}

QCoro::Task<> LibraryProvider::deepSyncPendingPass() {
    LivenessToken alive = m_liveness.token();
    // The pass walks a copy, since m_sources may change while a source is being paged.
    const QList<IptvSource> list = m_sources;
    for (const IptvSource& s : list) {
        if (!alive || isDisposed()) co_return;
        // The enabled flag comes from the copy and may be out of date; runDeepSyncSource looks the
        // source up again before it pages.
        if (!s.enabled() || !supportsDeepSync(s.type()) || m_deepSyncedSourceIds.contains(s.id())) continue;
        const bool clear = allowIdleBackgroundWork() && !m_backgroundQueue->shouldDeferIdleWork() &&
                           m_vodFetchSourceIds.isEmpty() && m_syncingSourceIds.isEmpty();
        // One busy condition ends the whole pass, not just this source. The sources left carry no
        // mark, so the retry finds them pending.
        if (!clear) {
            softDeferDeepSync();
            co_return;
        }
        co_await runDeepSyncSource(s.id(), kDeepSyncPendingDelay);
    }
}

void LibraryProvider::startDeepSyncPendingSources() {
    m_scope.start(deepSyncPendingSources(), [](std::exception_ptr error) {
        logW(u"sync", u"deep-sync-pending failed err=" + errorText(error));
    });
}

void LibraryProvider::softDeferDeepSync() {
    // One retry at a time: while the timer is running, further deferrals change nothing and do not
    // push it back.
    if (isDisposed() || deepSyncRetryArmed()) return;
    m_deepSyncDeferTimer = m_timers->newTimer([this] {
        if (isDisposed() || !allowIdleBackgroundWork()) return;
        startDeepSyncPendingSources();
    });
    m_deepSyncDeferTimer->start(kDeepSyncRetry, false);
}

void LibraryProvider::cancelDeepSyncDeferTimer() {
    // The timer does not exist until the first deferral.
    if (m_deepSyncDeferTimer) m_deepSyncDeferTimer->stop();
}

bool LibraryProvider::deepSyncRetryArmed() const {
    return m_deepSyncDeferTimer && m_deepSyncDeferTimer->isActive();
}

// Pages one source after a delay and marks it when the paging came to its end. It serves both the
// direct start and the pending pass; a failure reaches the caller after the clean-up.
QCoro::Task<> LibraryProvider::runDeepSyncSource(QString sourceId, std::chrono::milliseconds delay) {
    if (isDisposed() || m_deepSyncingSourceIds.contains(sourceId)) co_return;
    // No suspension lies between the check and this insert, so two runs for one source can't both
    // get through.
    m_deepSyncingSourceIds.insert(sourceId);
    setSourceSyncStatus(sourceId, uiL10n().sourceSyncPagingRemaining());
    LivenessToken alive = m_liveness.token();
    // Kept until the clean-up below is done. Without that, a failed source would stay in the
    // in-progress set and later runs for it would return at the first check.
    std::exception_ptr failure;
    try {
        co_await m_timers->sleep(delay);
        if (alive && !isDisposed()) co_await waitUntilHomeRevealSettled();
        // Looked up after the waits, so a source removed or disabled in the meantime is not paged.
        const std::optional<IptvSource> source =
            alive && !isDisposed() ? sourceById(sourceId) : std::optional<IptvSource>{};
        if (source && source->enabled()) {
            bool paged = false;
            if (source->type() == IptvSourceType::custom)
                paged = co_await deepSyncCustomCatalog(*source);
            else if (supportsDeepSync(source->type()))
                paged = co_await deepSyncMediaServer(*source);
            if (paged && alive && !isDisposed() && deepSyncStillWanted(sourceId)) {
                QSet<QString> marked = m_deepSyncedSourceIds;
                marked.insert(sourceId);
                // Set before the save is awaited, so a pass that runs during the save already
                // skips this source.
                m_deepSyncedSourceIds = marked;
                QStringList ids(marked.begin(), marked.end());
                // A QSet has no fixed order; sorting makes the stored list the same for the same
                // set.
                ids.sort();
                co_await m_store->saveDeepSyncedSourceIds(ids);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The library may be gone after the waits above, so its members are touched only while the
    // token holds.
    if (alive) {
        m_deepSyncingSourceIds.remove(sourceId);
        if (!isDisposed()) clearSourceSyncStatusIfIdle(sourceId);
    }
    if (failure) std::rethrow_exception(failure);
}

// Pages the video libraries one after the other by item offset. True lets the caller mark the
// source, and that includes a run ended by a cap; false means that the source is no longer wanted
// or the library is closing. Errors from the client pass through to the caller.
QCoro::Task<bool> LibraryProvider::deepSyncMediaServer(IptvSource source) {
    LivenessToken alive = m_liveness.token();
    const QString id = source.id();
    co_await m_vod->enableVodDb(QStringLiteral("deep-sync"));
    if (!alive || isDisposed()) co_return false;
    MediaServerClient& client = clientFor(source.type());
    if (source.type() == IptvSourceType::plex) client.setClientIdentifier(co_await plexClientIdentifier());
    if (!alive || isDisposed()) co_return false;
    const MediaServerSession session = co_await sessionFor(source);
    if (!alive || isDisposed()) co_return false;
    const QList<MediaServerLibrary> listed = co_await client.libraries(source, session);
    if (!alive || isDisposed()) co_return false;
    QList<MediaServerLibrary> libraries;
    for (const MediaServerLibrary& l : listed)
        if (isVideoMediaServerLibrary(l.collectionType)) libraries.append(l);

    // Grows with each new title, so one that is listed in two libraries is added once, under the
    // group of the first.
    KnownTitles known(m_catalog, id);
    const QSet<QString> stored = co_await storedTitleIds(id);
    if (!alive || isDisposed()) co_return false;
    known.addStored(stored);

    const AppLocalizations& l10n = uiL10n();
    // Counts entries received over all libraries, known titles included, while fetchedHere counts
    // those of one library.
    int64_t sum = 0;
    QList<MediaItem> batch;
    for (qsizetype i = 0; i < libraries.size(); ++i) {
        const MediaServerLibrary library = libraries[i];
        int64_t startIndex = kMediaServerFirstPage;
        int64_t fetchedHere = 0;
        // Both caps are checked before a request, so the last page may carry the counts past them.
        while (fetchedHere < kDeepSyncLibraryCap && sum < kDeepSyncTotalCap) {
            if (!deepSyncStillWanted(id)) co_return false;
            const MediaServerPage page =
                co_await client.browse(source, session, library.id, kDeepSyncPage, startIndex);
            if (!alive || isDisposed()) co_return false;
            // The offset must move by what the server sent, not by what became a title: with 200
            // entries sent and 180 titles kept, moving by 180 would ask for 20 entries again.
            const int64_t fetched = page.rawItemCount > 0 ? page.rawItemCount : page.items.size();
            // An empty page would not move the offset, so without this exit the same request would
            // repeat endlessly.
            if (page.rawItemCount < 1 && page.items.isEmpty()) break;
            SliceWatch watch;
            for (qsizetype k = 0; k < page.items.size(); ++k) {
                const MediaItem& m = page.items[k];
                if (!known.ids.contains(m.id())) {
                    known.ids.insert(m.id());
                    batch.append(withMediaServerLibraryGroup(m, library.title));
                    ++known.count;
                }
                co_await yieldUiSlice(watch, k, kDeepSyncSliceMask, QStringLiteral("deep-sync-page"));
                if (!alive || isDisposed()) co_return false;
            }
            setSourceSyncStatus(id, l10n.sourceSyncPagingLibrary(library.title.trimmed(), n(known.count),
                                                                 n(i + 1), n(libraries.size())));
            // A batch may span libraries: what is below the threshold at the end of one is carried
            // into the next.
            if (batch.size() >= kDeepSyncBatch) {
                if (!deepSyncStillWanted(id)) co_return false;
                // The exchange leaves an empty list behind, so the loop goes on filling a fresh
                // batch.
                co_await appendDeepSynced(std::exchange(batch, {}));
                if (!alive || isDisposed()) co_return false;
            }
            sum += fetched;
            // Both conditions must hold, so a short page in mid-library does not end it. With
            // pages of 200, offset 400, 150 entries and a total of 550 end here; 200 entries and a
            // total of 600 lead to one more request, whose empty page ends the loop.
            if (page.startIndex + fetched >= page.totalCount && fetched < kDeepSyncPage) break;
            co_await m_timers->sleep(kDeepSyncPagePause);
            if (!alive || isDisposed()) co_return false;
            co_await yieldToBrowse(QStringLiteral("deep-sync"));
            if (!alive || isDisposed()) co_return false;
            fetchedHere += fetched;
            startIndex += fetched;
        }
    }
    if (!deepSyncStillWanted(id)) co_return false;
    // Called even with an empty batch, because appendDeepSynced notifies the listeners in that
    // case too.
    co_await appendDeepSynced(std::move(batch));
    if (!alive || isDisposed()) co_return false;
    setSourceSyncStatus(id, l10n.sourceSyncPagedTitles(n(known.count)));
    co_return true;
}

// Pages a catalogue by page number, with no total to go by: an empty page, a short page or the cap
// ends it. The result has the same meaning as for media servers.
QCoro::Task<bool> LibraryProvider::deepSyncCustomCatalog(IptvSource source) {
    LivenessToken alive = m_liveness.token();
    const QString id = source.id();
    co_await m_vod->enableVodDb(QStringLiteral("deep-sync"));
    if (!alive || isDisposed()) co_return false;
    const QString location = source.playlistUrl().value_or(QString()).trimmed();
    // Packaged and local catalogues were read whole by the sync.
    if (location.isEmpty() || isAssetCatalogUrl(location) || LocalSourcePath::tryLocalFilePath(location))
        co_return true;

    KnownTitles known(m_catalog, id);
    const QSet<QString> stored = co_await storedTitleIds(id);
    if (!alive || isDisposed()) co_return false;
    known.addStored(stored);

    const AppLocalizations& l10n = uiL10n();
    // Page 1 is not asked for here; the number goes up by one after each full page.
    int page = 2;
    int64_t sum = 0;
    QList<MediaItem> batch;
    while (sum < kDeepSyncTotalCap) {
        if (!deepSyncStillWanted(id)) co_return false;
        // Read anew for each page, so changed headers apply to the next request, while the address
        // stays the one read at the start. The check just above, with no suspension between,
        // ensures that there is a source to dereference.
        const std::optional<IptvSource> current = sourceById(id);
        const CustomCatalogPage got = co_await m_customCatalogs->browse(
            location, customCatalogHeaders(*current).value_or(HttpHeaders{}), kDeepSyncPage,
            catalogLocaleParam(), id, page);
        if (!alive || isDisposed()) co_return false;
        if (got.items.isEmpty()) break;
        SliceWatch watch;
        for (qsizetype k = 0; k < got.items.size(); ++k) {
            const MediaItem& m = got.items[k];
            if (!known.ids.contains(m.id())) {
                known.ids.insert(m.id());
                batch.append(m);
                ++known.count;
            }
            co_await yieldUiSlice(watch, k, kDeepSyncSliceMask, QStringLiteral("deep-sync-page"));
            if (!alive || isDisposed()) co_return false;
        }
        if (!got.details.isEmpty()) {
            // Copy, merge and install run without a suspension, so no other change to the cache is
            // lost. New details replace old ones under the same key, also for titles already
            // known.
            QMap<QString, MediaDetails> cache = m_detailsCache;
            for (auto it = got.details.constBegin(); it != got.details.constEnd(); ++it)
                cache.insert(it.key(), it.value());
            setDetailsCache(std::move(cache));
            schedulePersist(PersistTarget::detailsCache);
        }
        // Known titles count towards the cap: a page of 200 with 150 known adds 200 here but 50 to
        // the batch.
        sum += got.items.size();
        setSourceSyncStatus(id, l10n.sourceSyncPagingCatalog(n(known.count), n(page)));
        if (batch.size() >= kDeepSyncBatch) {
            if (!deepSyncStillWanted(id)) co_return false;
            co_await appendDeepSynced(std::exchange(batch, {}));
            if (!alive || isDisposed()) co_return false;
        }
        // A page of 120 is the last one. A catalogue that ends on a full page takes one more
        // request, which comes back empty.
        if (got.items.size() < kDeepSyncPage) break;
        co_await m_timers->sleep(kDeepSyncPagePause);
        if (!alive || isDisposed()) co_return false;
        co_await yieldToBrowse(QStringLiteral("deep-sync"));
        if (!alive || isDisposed()) co_return false;
        ++page;
    }
    if (!deepSyncStillWanted(id)) co_return false;
    co_await appendDeepSynced(std::move(batch));
    // False when the library closed during the last append, so the source is not marked.
    co_return alive && !isDisposed();
}

// Hands a batch to the on-demand database first; what comes back in rest joins the catalogue in
// memory and is scheduled for saving. Listeners are notified even if nothing was left over.
QCoro::Task<> LibraryProvider::appendDeepSynced(QList<MediaItem> batch) {
    LivenessToken alive = m_liveness.token();
    if (!batch.isEmpty()) {
        // Read before the batch is moved away below. The first title's source stands for the whole
        // batch, so a batch must hold titles of one source.
        const QString sourceId = batch.first().sourceId().value_or(QString());
        VodTheme::ImportedVodTake take =
            co_await m_vod->takeImportedVodToSqlite(std::move(batch), false, sourceId);
        if (!alive || isDisposed()) co_return;
        if (!take.rest.isEmpty()) {
            // Taken over rather than copied: nothing runs between the take and the install.
            QList<MediaItem> next = std::move(m_catalog);
            next.append(take.rest);
            setCatalog(std::move(next));
            schedulePersist(PersistTarget::catalog);
        }
    }
    notifyListenersAfterIdle();
}

} // namespace zelv
