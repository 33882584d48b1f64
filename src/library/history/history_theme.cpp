/*
 * Holds the current history list and carries it, together with local media, to the store. Each
 * replacement installs a new list, while a generation counter tells writes already under way that
 * their copy is outdated. Queued writes take a snapshot through the two PersistWrite methods,
 * immediate ones go through the two PersistNow methods, and both paths end in the same checked
 * writers. The ForWrite methods change memory only and drop the queued write, so their caller has
 * to start a write afterwards. The remaining methods pass tracker and download work on to the
 * parts that do it.
 */
#include "library/history/history_theme.h"

#include "library/downloads/library_downloads.h"
#include "library/trackers/trackers_theme.h"
#include "services/trackers/tracker_scrobbler.h"

#include "base/log_hook.h"
#include "foundation/async/timer_source.h"
#include "library/core/library_context.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/core/not_built.h"
#include "models/trackers/tracker_list_shells.h"

namespace zelv {

// The history starts as an empty list and the scrobbler as the unavailable one, so neither pointer
// is null before start-up fills them.
HistoryTheme::HistoryTheme(LibraryContext& ctx, LibraryProvider& lib)
    : m_ctx(ctx), m_lib(lib), m_history(std::make_shared<const QList<MediaItem>>()),
      m_scrobbler(std::make_shared<UnavailableTrackerScrobbler>()) {}

// Defined here because the header only forward-declares LoopTimer, and destroying the unique_ptr
// to it needs the complete type.
HistoryTheme::~HistoryTheme() = default;

// Leaves the generation and any queued write alone, unlike replaceHistoryForWrite: the list comes
// from the store and need not be written back.
void HistoryTheme::setHistory(QList<MediaItem> items) {
    installHistory(std::move(items));
    invalidateContinueWatching();
}

void HistoryTheme::installHistory(QList<MediaItem> items) {
    // The old list is not altered. Whoever holds its shared pointer keeps it, but a plain
    // reference from history() may dangle after this line.
    m_history = std::make_shared<const QList<MediaItem>>(std::move(items));
    ++m_historyStamp;
    Q_EMIT historyChanged();
}

void HistoryTheme::dispose() {
    m_disposed = true;
    m_watchProgressNotifyTimer.reset();
}

// ---- write-behind ----

QCoro::Task<> HistoryTheme::writeHistoryChecked(LibraryPersistence* persistence, QList<MediaItem> items,
                                                int generation, QPointer<HistoryTheme> self) {
    // Example: the write starts at generation 4 and a removal raises it to 5 before it ends. The
    // store may then hold the removed entry again, so the current list is written after it.
    co_await persistence->saveHistory(std::move(items));
    // A removal or replacement during the write: the current list is the last one written.
    if (self && self->m_historyGeneration != generation) {
        // Copied before the await, because the list can be replaced and the object destroyed
        // during the second write. Nothing of self is used after this.
        QList<MediaItem> current = *self->m_history;
        co_await persistence->saveHistory(std::move(current));
    }
}

QCoro::Task<> HistoryTheme::writeLocalMediaChecked(LibraryPersistence* persistence, QList<MediaItem> items,
                                                   int generation, QPointer<HistoryTheme> self) {
    co_await persistence->saveLocalMedia(std::move(items));
    if (self && self->m_localMediaGeneration != generation) {
        // Local media is held by the library, not here; only its generation is counted in this
        // class.
        QList<MediaItem> current = self->m_lib.localMedia();
        co_await persistence->saveLocalMedia(std::move(current));
    }
}

std::function<QCoro::Task<>(LibraryPersistence&)> HistoryTheme::historyPersistWrite() const {
    // List and generation are captured together when the function is made, not when it runs. A
    // removal in between is therefore noticed by the check after the write. The cast is needed
    // because QPointer takes a non-const object and this method is const.
    return [items = *m_history, generation = m_historyGeneration,
            self = QPointer<HistoryTheme>(const_cast<HistoryTheme*>(this))](LibraryPersistence& p) {
        return writeHistoryChecked(&p, items, generation, self);
    };
}

std::function<QCoro::Task<>(LibraryPersistence&)> HistoryTheme::localMediaPersistWrite() const {
    return [items = m_lib.localMedia(), generation = m_localMediaGeneration,
            self = QPointer<HistoryTheme>(const_cast<HistoryTheme*>(this))](LibraryPersistence& p) {
        return writeLocalMediaChecked(&p, items, generation, self);
    };
}

QCoro::Task<> HistoryTheme::persistHistoryNow(QList<MediaItem> items) {
    // Held for the whole write, since the checked writer receives only a raw pointer.
    std::shared_ptr<LibraryPersistence> persistence = m_lib.persistence();
    // This object can go away while the write is suspended, so the failure path reaches the
    // library through the guarded pointer only.
    QPointer<HistoryTheme> self(this);
    try {
        co_await writeHistoryChecked(persistence.get(), std::move(items), m_historyGeneration, self);
    } catch (const std::exception& e) {
        // The write-behind tries again; the caller hears of the failure.
        logW(u"history", u"history write failed, left pending: " + QString::fromUtf8(e.what()));
        if (self) self->m_lib.schedulePersist(PersistTarget::history);
        throw;
    }
}

QCoro::Task<> HistoryTheme::persistLocalMediaNow(QList<MediaItem> items) {
    std::shared_ptr<LibraryPersistence> persistence = m_lib.persistence();
    // Same pattern as persistHistoryNow: guarded pointer, reschedule on failure, then rethrow.
    QPointer<HistoryTheme> self(this);
    try {
        co_await writeLocalMediaChecked(persistence.get(), std::move(items), m_localMediaGeneration, self);
    } catch (const std::exception& e) {
        logW(u"history", u"local media write failed, left pending: " + QString::fromUtf8(e.what()));
        if (self) self->m_lib.schedulePersist(PersistTarget::localMedia);
        throw;
    }
}

void HistoryTheme::cancelPendingHistoryPersist() {
    m_lib.cancelPendingPersist(PersistTarget::history);
}

void HistoryTheme::cancelPendingLocalMediaPersist() {
    m_lib.cancelPendingPersist(PersistTarget::localMedia);
}

void HistoryTheme::replaceLocalMediaForWrite(QList<MediaItem> items) {
    // The bump makes a running write of the old rows follow up with the new ones; the cancel stops
    // a queued snapshot of the old rows.
    ++m_localMediaGeneration;
    cancelPendingLocalMediaPersist();
    m_lib.setLocalMedia(std::move(items));
}

void HistoryTheme::replaceHistoryForWrite(QList<MediaItem> items) {
    ++m_historyGeneration;
    cancelPendingHistoryPersist();
    // Compared before the install, while m_history is still the old list. A replacement of equal
    // size, such as 40 entries for 40, leaves the progress notification state untouched.
    if (items.size() != m_history->size()) resetProgressNotify();
    installHistory(std::move(items));
    invalidateContinueWatching();
}

// ---- not built yet ----

void HistoryTheme::notBuilt(const QString& member, const QStringList& args) {
    noteNotBuilt(u"history", member);
    Q_EMIT notBuiltReached(member, args);
}

void HistoryTheme::scheduleTrackerRelinkOnCatalogGrowth(const QString& reason) {
    m_lib.trackers().scheduleTrackerRelinkOnCatalogGrowth(reason);
}

QCoro::Task<> HistoryTheme::runTrackerJob(StartupTrackerJob job) {
    co_await m_lib.trackers().runStartupJob(job);
}

void HistoryTheme::refreshWatchlistSeriesDownloads(const QString& sourceId) {
    // My List is kept here; the downloads side checks its series. Not awaited.
    m_lib.taskScope().start([](LibraryDownloads& downloads, QString source) -> QCoro::Task<> {
        // Both values are parameters rather than captures: parameters are kept in the coroutine
        // frame, while the lambda's captures would vanish with the temporary lambda once start
        // returns.
        co_await downloads.refreshWatchlistSeriesDownloads(std::move(source));
    }(m_lib.downloads(), sourceId));
}

// The queues go to whichever scrobbler is set at this moment; one set later does not receive them
// from here.
void HistoryTheme::restorePendingWork(StartupPendingWork work) {
    // The removals went to the download side already.
    trackerScrobbler().restorePending(std::move(work.simklScrobbles), std::move(work.serializdScrobbles));
}

bool HistoryTheme::isTrackerListShell(const MediaItem& item) {
    // The namespace qualifier is required: the bare name would find this member and call itself
    // without end.
    return zelv::isTrackerListShell(item);
}

void HistoryTheme::onNetworkRestored() {
    trackerScrobbler().flushPending();
}

} // namespace zelv
