// Paging in the remaining titles of media servers and custom catalogues, 200 at a time in the
// background, handed to the library in batches. A source whose paging ended is stored as
// deep-synced; one that was removed, disabled or disposed meanwhile stays pending, so its
// titles are paged again when it comes back.

#include "library/startup/startup_theme.h"

#include "base/log_hook.h"
#include "base/zelv_error.h"
#include "foundation/async/ui_yield.h"
#include "foundation/background/background_action_queue.h"
#include "ingest/m3u/local_source_path.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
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

// Rethrows the stored exception to learn its type, since an exception_ptr can't be looked into
// directly. ZelvError is caught first so that its own message is used and not what(). The pointer
// must not be null: rethrowing a null one is undefined.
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
    // Grows while pages come in: a title is added the moment it is put in a batch, so one met
    // again on a later page or in another library is not taken twice.
    QSet<QString> ids{};
    // What the status line shows as the number of titles, so it starts at what the source already
    // has rather than at 0.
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
        // Example: the catalogue holds three titles, two of them from this source, so the count is
        // 2. If the database holds one of those two and one more, the first is skipped and the
        // count becomes 3. A stored id that the catalogue lists under another source is skipped as
        // well.
        for (const QString& s : stored) {
            if (ids.contains(s)) continue;
            ids.insert(s);
            ++count;
        }
    }
};

} // namespace

// The source is still listed and enabled: a source removed or disabled while its titles were
// paged is not paged further, its titles in hand are dropped, and it is not marked.
bool StartupTheme::deepSyncStillWanted(const QString& sourceId) const {
    // Looked up afresh on each call, because the caller's copy of the source was taken before its
    // waits and says nothing about a removal or a switch-off since then.
    const std::optional<IptvSource> source = m_lib.sources().sourceById(sourceId);
    return source && source->enabled();
}

// The source's titles in the on-demand database; none when it can't be read (they are then
// upserted again, which changes nothing).
QCoro::Task<QSet<QString>> StartupTheme::storedTitleIds(QString sourceId) {
    // The failure is logged and the empty set returned after the handler, so an unreadable
    // database costs repeated work but does not end the paging.
    try {
        co_return co_await m_lib.vodDb().idsForSource(sourceId);
    } catch (const std::exception& e) {
        logW(u"sync",
             u"deep-sync stored ids unreadable source=" + sourceId + u" err=" + QString::fromUtf8(e.what()));
    }
    co_return QSet<QString>{};
}

// The one test for which sources can be pending at all. Other types, such as m3u and xmltv, are
// paged by neither branch of runDeepSyncSource and are never marked, so without this test they
// would look pending forever.
bool StartupTheme::supportsDeepSync(IptvSourceType type) {
    return type == IptvSourceType::custom || type == IptvSourceType::jellyfin ||
           type == IptvSourceType::emby || type == IptvSourceType::plex;
}

// Starts the paging and returns without waiting for it. The id is copied because the caller's
// reference may be gone by the time the task or its error handler uses it. After a failed paging
// the source is left unmarked and is picked up again by a later pending pass.
void StartupTheme::deepSyncSource(const QString& sourceId) {
    if (m_lib.isDisposed()) return;
    const QString id = sourceId;
    m_lib.taskScope().start(runDeepSyncSource(id, kDeepSyncDelay), [id](std::exception_ptr error) {
        logW(u"sync", u"deep-sync failed source=" + id + u" err=" + errorText(error));
    });
}

// Pending is not stored anywhere: it is worked out from the source list and the set of marked ids.
// An interrupted pass therefore needs no bookkeeping to be resumed.
bool StartupTheme::hasPendingDeepSync() const {
    return std::any_of(m_lib.sources().sources().begin(), m_lib.sources().sources().end(),
                       [this](const IptvSource& s) {
                           return s.enabled() && supportsDeepSync(s.type()) &&
                                  !m_lib.sources().deepSyncedSourceIds().contains(s.id());
                       });
}

QCoro::Task<> StartupTheme::deepSyncPendingSources() {
    if (m_lib.isDisposed()) co_return;
    if (!hasPendingDeepSync()) {
        logI(u"sync", QStringLiteral("deep-sync-pending skip (none pending)"));
        co_return;
    }
    logI(u"sync", QStringLiteral("deep-sync-pending enqueue"));
    co_await m_lib.backgroundQueue().enqueue([this] { return deepSyncPendingPass(); },
                                             QStringLiteral("deep-sync-pending"), BackgroundPriority::low,
                                             m_lib.livenessToken());
}

// Goes through the pending sources one after another. It walks a copy of the list, as the
// library's own list may change during the awaits. The set of marked ids is read live instead, so
// a source marked in the meantime is passed over, and runDeepSyncSource looks the source up again
// before paging.
QCoro::Task<> StartupTheme::deepSyncPendingPass() {
    LivenessToken alive = m_lib.livenessToken();
    const QList<IptvSource> list = m_lib.sources().sources();
    for (const IptvSource& s : list) {
        if (!alive || m_lib.isDisposed()) co_return;
        if (!s.enabled() || !supportsDeepSync(s.type()) ||
            m_lib.sources().deepSyncedSourceIds().contains(s.id()))
            continue;
        // Asked again before each source, because paging the previous one may have taken long.
        // Playback, waiting queue work, a running title fetch or a running source sync can each
        // have begun since.
        const bool clear = m_lib.allowIdleBackgroundWork() &&
                           !m_lib.backgroundQueue().shouldDeferIdleWork() &&
                           m_lib.vodFetchSourceIds().isEmpty() && m_lib.syncingSourceIds().isEmpty();
        if (!clear) {
            // The rest of the list is given up here. The retry builds a new list and finds the
            // same sources still unmarked.
            softDeferDeepSync();
            co_return;
        }
        co_await runDeepSyncSource(s.id(), kDeepSyncPendingDelay);
    }
}

void StartupTheme::startDeepSyncPendingSources() {
    m_lib.taskScope().start(deepSyncPendingSources(), [](std::exception_ptr error) {
        logW(u"sync", u"deep-sync-pending failed err=" + errorText(error));
    });
}

// Arms at most one retry: while a timer is active, further calls change nothing. If idle work is
// not allowed when the timer fires, it is not armed again; onIdleCoalesceQuiet starts the pending
// sources after the next resume.
void StartupTheme::softDeferDeepSync() {
    if (m_lib.isDisposed() || deepSyncRetryArmed()) return;
    m_deepSyncDeferTimer = m_lib.timers().newTimer([this] {
        if (m_lib.isDisposed() || !m_lib.allowIdleBackgroundWork()) return;
        startDeepSyncPendingSources();
    });
    m_deepSyncDeferTimer->start(kDeepSyncRetry, false);
}

// Called on resume, so that an old retry does not start the pass beside the one the quiet timer is
// about to plan.
void StartupTheme::cancelDeepSyncDeferTimer() {
    if (m_deepSyncDeferTimer) m_deepSyncDeferTimer->stop();
}

bool StartupTheme::deepSyncRetryArmed() const {
    return m_deepSyncDeferTimer && m_deepSyncDeferTimer->isActive();
}

// Pages one source and marks it when that ran to its end. The id enters deepSyncingSourceIds
// before the first suspension, so a second call for the same source, from deepSyncSource or from a
// pending pass, returns at once. The id is taken by value because the coroutine outlives its
// caller's arguments.
QCoro::Task<> StartupTheme::runDeepSyncSource(QString sourceId, std::chrono::milliseconds delay) {
    if (m_lib.isDisposed() || m_lib.deepSyncingSourceIds().contains(sourceId)) co_return;
    m_lib.deepSyncingSourceIds().insert(sourceId);
    m_lib.setSourceSyncStatus(sourceId, m_lib.uiL10n().sourceSyncPagingRemaining());
    LivenessToken alive = m_lib.livenessToken();
    std::exception_ptr failure;
    try {
        co_await m_lib.timers().sleep(delay);
        if (alive && !m_lib.isDisposed()) co_await m_lib.waitUntilHomeRevealSettled();
        // Read after the delay and the wait for the home screen, since the source may have been
        // removed or edited during either. An empty result skips the paging and goes straight to
        // the cleanup.
        const std::optional<IptvSource> source =
            alive && !m_lib.isDisposed() ? m_lib.sources().sourceById(sourceId) : std::optional<IptvSource>{};
        if (source && source->enabled()) {
            bool paged = false;
            if (source->type() == IptvSourceType::custom)
                paged = co_await deepSyncCustomCatalog(*source);
            else if (supportsDeepSync(source->type()))
                paged = co_await deepSyncMediaServer(*source);
            // The source is tested once more because it can be disabled between the last page and
            // this line. Marking it then would keep its titles from being paged when it is enabled
            // again.
            if (paged && alive && !m_lib.isDisposed() && deepSyncStillWanted(sourceId)) {
                // The set in memory is replaced before the write suspends, so a pending pass that
                // looks meanwhile already sees the source as done. The ids are sorted because a
                // QSet has no fixed order, and the stored list would otherwise change without a
                // change in content.
                QSet<QString> marked = m_lib.sources().deepSyncedSourceIds();
                marked.insert(sourceId);
                m_lib.sources().deepSyncedSourceIds() = marked;
                QStringList ids(marked.begin(), marked.end());
                ids.sort();
                co_await m_lib.store().saveDeepSyncedSourceIds(ids);
            }
        }
    } catch (...) {
        // Kept instead of passed on at once, so the cleanup below runs after a failure too.
        // Without it the id would stay in deepSyncingSourceIds and block later runs for this
        // source.
        failure = std::current_exception();
    }
    // Once the token is dead the library must not be touched at all. A library that is disposed
    // but still there gets its id removed, while its status is left alone.
    if (alive) {
        m_lib.deepSyncingSourceIds().remove(sourceId);
        if (!m_lib.isDisposed()) m_lib.clearSourceSyncStatusIfIdle(sourceId);
    }
    if (failure) std::rethrow_exception(failure);
}

// Owns the write that deepSyncMediaServerPages leaves running. That method returns or throws from
// many places, and awaiting the write here covers them all. The exception is carried in a variable
// because co_await is not allowed inside a catch handler.
QCoro::Task<bool> StartupTheme::deepSyncMediaServer(IptvSource source) {
    std::optional<QCoro::Task<>> writing;
    std::exception_ptr failure;
    bool paged = false;
    try {
        paged = co_await deepSyncMediaServerPages(std::move(source), writing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The write in flight ends before the sync does, whatever ended the paging.
    if (writing) {
        try {
            co_await std::move(*writing);
        } catch (...) {
            // The paging's own failure comes first; an error from the write is reported when there
            // was no other.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return paged;
}

// Returns true when the libraries were paged to their end or to a cap and the last batch was
// handed over, and false when the library or the source went away. After an await the token is
// tested before m_lib is used again, because the library may have been destroyed during the
// suspension.
QCoro::Task<bool> StartupTheme::deepSyncMediaServerPages(IptvSource source,
                                                         std::optional<QCoro::Task<>>& writing) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = source.id();
    co_await m_lib.vod().enableVodDb(QStringLiteral("deep-sync"));
    if (!alive || m_lib.isDisposed()) co_return false;
    MediaServerClient& client = m_lib.sources().clientFor(source.type());
    if (source.type() == IptvSourceType::plex)
        client.setClientIdentifier(co_await m_lib.sources().plexClientIdentifier());
    if (!alive || m_lib.isDisposed()) co_return false;
    const MediaServerSession session = co_await m_lib.sources().sessionFor(source);
    if (!alive || m_lib.isDisposed()) co_return false;
    const QList<MediaServerLibrary> listed = co_await client.libraries(source, session);
    if (!alive || m_lib.isDisposed()) co_return false;
    QList<MediaServerLibrary> libraries;
    // Dropped before the loop, so the "library i of n" status counts the video libraries alone.
    for (const MediaServerLibrary& l : listed)
        if (m_lib.sources().isVideoMediaServerLibrary(l.collectionType)) libraries.append(l);

    KnownTitles known(m_lib.catalog(), id);
    const QSet<QString> stored = co_await storedTitleIds(id);
    if (!alive || m_lib.isDisposed()) co_return false;
    known.addStored(stored);

    const AppLocalizations& l10n = m_lib.uiL10n();
    int64_t sum = 0;
    QList<MediaItem> batch;
    for (qsizetype i = 0; i < libraries.size(); ++i) {
        const MediaServerLibrary library = libraries[i];
        // Titles below this index are not asked for here; paging takes up from it in each library.
        int64_t startIndex = m_lib.sync().kMediaServerFirstPage;
        int64_t fetchedHere = 0;
        // The first cap holds per library, the second across all of them. Both count what was
        // fetched, known titles included. Reaching a cap is a normal end: the method still returns
        // true and the source is marked.
        while (fetchedHere < kDeepSyncLibraryCap && sum < kDeepSyncTotalCap) {
            if (!deepSyncStillWanted(id)) co_return false;
            const MediaServerPage page =
                co_await client.browse(source, session, library.id, kDeepSyncPage, startIndex);
            if (!alive || m_lib.isDisposed()) co_return false;
            // The raw count moves the index on, because the server may have sent entries that did
            // not become titles. With 200 raw entries and 180 titles the next page starts 200
            // further on; going by 180 would fetch 20 entries again. The number of titles stands
            // in when no raw count is given.
            const int64_t fetched = page.rawItemCount > 0 ? page.rawItemCount : page.items.size();
            if (page.rawItemCount < 1 && page.items.isEmpty()) break;
            SliceWatch watch;
            for (qsizetype k = 0; k < page.items.size(); ++k) {
                const MediaItem& m = page.items[k];
                // A title that sits in two libraries keeps the group of the one paged first.
                if (!known.ids.contains(m.id())) {
                    known.ids.insert(m.id());
                    batch.append(m_lib.sync().withMediaServerLibraryGroup(m, library.title));
                    ++known.count;
                }
                co_await yieldUiSlice(watch, k, kDeepSyncSliceMask, QStringLiteral("deep-sync-page"));
                if (!alive || m_lib.isDisposed()) co_return false;
            }
            m_lib.setSourceSyncStatus(id,
                                      l10n.sourceSyncPagingLibrary(library.title.trimmed(), n(known.count),
                                                                   n(i + 1), n(libraries.size())));
            // Tested after a whole page, so a batch can be larger than kDeepSyncBatch. The
            // previous write is awaited before the next begins, which keeps writes in order and
            // holds at most one batch in writing and one being filled.
            if (batch.size() >= kDeepSyncBatch) {
                if (writing) co_await std::move(*std::exchange(writing, std::nullopt));
                if (!alive || m_lib.isDisposed()) co_return false;
                if (!deepSyncStillWanted(id)) co_return false;
                // Written on the database's thread while the next pages are fetched.
                writing.emplace(appendDeepSynced(std::exchange(batch, {})));
            }
            sum += fetched;
            // Both tests must hold. With pages of 200 and a total of 450, the page at 400 brings
            // 50 and ends the library. A full last page, as with a total of 400, leads to one more
            // request, which comes back empty and breaks out above. A short page before the total
            // is reached goes on from the new index.
            if (page.startIndex + fetched >= page.totalCount && fetched < kDeepSyncPage) break;
            co_await m_lib.timers().sleep(kDeepSyncPagePause);
            if (!alive || m_lib.isDisposed()) co_return false;
            co_await m_lib.yieldToBrowse(QStringLiteral("deep-sync"));
            if (!alive || m_lib.isDisposed()) co_return false;
            fetchedHere += fetched;
            startIndex += fetched;
        }
    }
    // The optional is emptied before the await, so if this write throws, deepSyncMediaServer finds
    // nothing left to await a second time.
    if (writing) co_await std::move(*std::exchange(writing, std::nullopt));
    if (!alive || m_lib.isDisposed()) co_return false;
    if (!deepSyncStillWanted(id)) co_return false;
    // Called for an empty batch too, since appendDeepSynced also notifies the listeners.
    co_await appendDeepSynced(std::move(batch));
    if (!alive || m_lib.isDisposed()) co_return false;
    m_lib.setSourceSyncStatus(id, l10n.sourceSyncPagedTitles(n(known.count)));
    co_return true;
}

// Gives the same answer as the media server paging, but awaits each write on the spot, so no write
// can outlive it and no wrapper is needed.
QCoro::Task<bool> StartupTheme::deepSyncCustomCatalog(IptvSource source) {
    LivenessToken alive = m_lib.livenessToken();
    const QString id = source.id();
    co_await m_lib.vod().enableVodDb(QStringLiteral("deep-sync"));
    if (!alive || m_lib.isDisposed()) co_return false;
    const QString location = source.playlistUrl().value_or(QString()).trimmed();
    // Packaged and local catalogues were read whole by the sync.
    if (location.isEmpty() || m_lib.sync().isAssetCatalogUrl(location) ||
        LocalSourcePath::tryLocalFilePath(location))
        co_return true;

    KnownTitles known(m_lib.catalog(), id);
    const QSet<QString> stored = co_await storedTitleIds(id);
    if (!alive || m_lib.isDisposed()) co_return false;
    known.addStored(stored);

    const AppLocalizations& l10n = m_lib.uiL10n();
    // Page 1 is not requested here; the paging covers what follows it.
    int page = 2;
    int64_t sum = 0;
    QList<MediaItem> batch;
    while (sum < kDeepSyncTotalCap) {
        if (!deepSyncStillWanted(id)) co_return false;
        // Fetched for each page so that the headers come from the source as it is now. The
        // dereference below holds because deepSyncStillWanted has just found the source and
        // nothing suspends in between.
        const std::optional<IptvSource> current = m_lib.sources().sourceById(id);
        const CustomCatalogPage got = co_await m_lib.customCatalogClient().browse(
            location, m_lib.sync().customCatalogHeaders(*current).value_or(HttpHeaders{}), kDeepSyncPage,
            m_lib.sync().catalogLocaleParam(), id, page);
        if (!alive || m_lib.isDisposed()) co_return false;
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
            if (!alive || m_lib.isDisposed()) co_return false;
        }
        // Details are merged for the whole page, including titles that were already known. The
        // snapshot is read and the result set without a suspension between them, so no other
        // change to the cache is lost.
        if (!got.details.isEmpty()) {
            DetailsCache& details = m_lib.details().cache();
            details.setDetailsCache(DetailsCache::mergeCatalogDetails(details.snapshot(), got.details));
            m_lib.schedulePersist(PersistTarget::detailsCache);
        }
        // Counts known titles as well, so the cap limits what is fetched and not what is new.
        sum += got.items.size();
        m_lib.setSourceSyncStatus(id, l10n.sourceSyncPagingCatalog(n(known.count), n(page)));
        if (batch.size() >= kDeepSyncBatch) {
            if (!deepSyncStillWanted(id)) co_return false;
            co_await appendDeepSynced(std::exchange(batch, {}));
            if (!alive || m_lib.isDisposed()) co_return false;
        }
        // Pages of 200, 200 and 130 end after the third without another request. When the last
        // page is exactly full, one more is requested and its empty answer ends the loop.
        if (got.items.size() < kDeepSyncPage) break;
        co_await m_lib.timers().sleep(kDeepSyncPagePause);
        if (!alive || m_lib.isDisposed()) co_return false;
        co_await m_lib.yieldToBrowse(QStringLiteral("deep-sync"));
        if (!alive || m_lib.isDisposed()) co_return false;
        ++page;
    }
    if (!deepSyncStillWanted(id)) co_return false;
    co_await appendDeepSynced(std::move(batch));
    co_return alive && !m_lib.isDisposed();
}

// Hands a batch to the on-demand database and puts what comes back in take.rest into the catalogue
// in memory. When nothing comes back, the catalogue is neither replaced nor persisted. A batch
// must come from a single source, as the first title's source id is used for all of it.
QCoro::Task<> StartupTheme::appendDeepSynced(QList<MediaItem> batch) {
    LivenessToken alive = m_lib.livenessToken();
    if (!batch.isEmpty()) {
        // Read before the batch is moved into the call below; afterwards its first title is gone.
        const QString sourceId = batch.first().sourceId().value_or(QString());
        VodTheme::ImportedVodTake take =
            co_await m_lib.vod().takeImportedVodToSqlite(std::move(batch), false, sourceId);
        if (!alive || m_lib.isDisposed()) co_return;
        if (!take.rest.isEmpty()) {
            // Taken over rather than copied: nothing runs between the take and the install.
            QList<MediaItem> next = std::move(m_lib.catalog());
            next.append(take.rest);
            m_lib.setCatalog(std::move(next));
            m_lib.schedulePersist(PersistTarget::catalog);
        }
    }
    m_lib.notifyListenersAfterIdle();
}

} // namespace zelv
