// The start-up of a library object: the stored home shelves first, then the small records the
// home screen and the router need (all read at once), then, 48 ms later, the rest in phases
// with a frame between them. Work that would compete with the first screen waits for the
// home reveal. A damaged section keeps its default and is reported; the start-up goes on. An
// unreadable source list is reported too, and then nothing is pruned and no sync starts: an
// empty list would mean "every source is gone".

#include "library/startup/startup_theme.h"

#include "base/log_hook.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/when_all.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/agent_sync_trigger.h"
#include "foundation/host/desktop_ui.h"
#include "foundation/host/tv_platform.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_persistence.h"
#include "library/core/library_provider.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/downloads/library_downloads.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/home/recommendations.h"
#include "library/live/live_theme.h"
#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/vod/vod_theme.h"
#include "models/iptv/sync_reasons.h"
#include "services/torrents/torrent_stream_service.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store.h"
#include "storage/stores/profile_snapshot_files.h"
#include "storage/vod/catalog_side_file.h"

#include <algorithm>
#include <vector>

namespace zelv {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot bend the result. The cast
// cuts fractions off: 1.9 ms gives 1, and anything under a millisecond gives 0.
int64_t msSince(SteadyClock::time_point started) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started).count();
}

QString ms(SteadyClock::time_point started) {
    return QString::number(msSince(started)) + u"ms";
}

QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Awaits a started read and hands its value over while the owner is there.
template <typename T, typename Assign>
QCoro::Task<> loadInto(LivenessToken alive, QCoro::Task<T> read, Assign assign) {
    // A read that throws leaves here before `assign` runs, so the target field keeps what it held.
    // The exception goes on to timedLoad() or guardedLoad(), which records it under the section's
    // label.
    T value = co_await std::move(read);
    // The callers' lambdas hold `this` or raw pointers into the owner. This test after the await
    // is what keeps them from being used once the owner is gone; the value is then dropped.
    if (alive) assign(std::move(value));
}

// The callable is taken by value, so its captures live in this coroutine's frame through both the
// sleep and the deferred work. A reference would dangle, because the caller passes a temporary and
// returns at once.
QCoro::Task<> startDeferredAfter(TimerSource* timers, LivenessToken alive,
                                 std::function<QCoro::Task<>()> deferred) {
    co_await timers->sleep(std::chrono::milliseconds(48));
    if (alive) co_await deferred();
}

// Live channels that an older release kept in the catalogue move into the live database.
QCoro::Task<> handOverLegacyLive(LibraryProvider* lib, LivenessToken alive, QList<MediaItem> channels) {
    // A live database that is already on wins: the old channels are then left out and not mixed
    // into it. An empty list does not switch the database on either.
    if (!alive || channels.isEmpty() || lib->live().hasLiveDb()) co_return;
    co_await lib->live().enableLiveDbFromChannels(std::move(channels));
}

// The match is on the start of the id and is case-sensitive: "demo-7" counts as a sample, "Demo-7"
// and "my-demo-7" do not.
bool isDemoSample(const MediaItem& item) {
    return item.id().startsWith(u"demo-");
}

// Copies the list without the samples and keeps the order. `changed` is set to true on a hit and
// never set back, so the caller must pass it in as false. With the ids demo-1, a, demo-2 the
// result is just a, and `changed` is true; without samples the flag stays as it was and the caller
// can skip a save.
QList<MediaItem> withoutDemoSamples(const QList<MediaItem>& items, bool& changed) {
    QList<MediaItem> out;
    out.reserve(items.size());
    for (const MediaItem& i : items) {
        if (isDemoSample(i))
            changed = true;
        else
            out.append(i);
    }
    return out;
}

} // namespace

// ---- critical path ----

void StartupTheme::noteStartupFailure(const QString& label, const QString& text) {
    // The label is kept as a key for later steps: restoreStoredDownloads(), saveMergedSections()
    // and restoreStoredPendingWork() look up "downloads", "localMedia" and
    // "pendingRemoveAfterWatch" here before they write or restore. Renaming a label at the read
    // without renaming it there would switch that protection off.
    m_failedSectionReads.insert(label);
    logE(u"bootstrap", u"read " + label + u" failed, keeping its default: " + text);
    // The source list's failure is the one the user must see; others only fill an empty slot.
    if (label == u"sources" || !m_error) m_error = text;
}

// Wraps one critical read so that its failure ends here and does not reach whenAll() in
// readCriticalSections(); one broken section therefore cannot end the critical path. `started` is
// the common start of the whole batch, so the recorded time says when the section was ready,
// counted from that point, and not how long this read took by itself.
QCoro::Task<> StartupTheme::timedLoad(QString label, QCoro::Task<> load, SteadyClock::time_point started) {
    // Taken before the await, because m_lib may not be touched afterwards until the token has been
    // tested.
    LivenessToken alive = m_lib.livenessToken();
    std::optional<QString> failure;
    try {
        co_await std::move(load);
    } catch (const std::exception& e) {
        // The text is only stored here. Reporting it changes members, which has to wait for the
        // liveness test below.
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!alive) co_return;
    // Failed reads get a timing too, so a section that was slow to fail can still show up as the
    // slowest one in the log.
    m_startupTimings.append({label, msSince(started)});
    if (failure) noteStartupFailure(label, *failure);
}

// The counterpart of timedLoad() for the deferred stage: it turns a failed read into a recorded
// failure in the same way, but leaves the timings of the critical path alone.
QCoro::Task<> StartupTheme::guardedLoad(QString label, QCoro::Task<> load) {
    LivenessToken alive = m_lib.livenessToken();
    std::optional<QString> failure;
    try {
        co_await std::move(load);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (alive && failure) noteStartupFailure(label, *failure);
}

QCoro::Task<> StartupTheme::bootstrap() {
    // Runs once per object. The flag is set before the first await, so a second call that arrives
    // while the first is suspended returns at once instead of starting the reads again.
    if (m_bootstrapStarted || m_lib.isDisposed()) co_return;
    m_bootstrapStarted = true;
    LivenessToken alive = m_lib.livenessToken();
    setLoading(true);
    m_error.reset();
    // The stored shelves come before everything else, and listeners are told right after them, so
    // the home can show something while the section reads are still to come.
    co_await m_lib.home().snapshot().loadHomeShelfSnapshotEarly();
    if (!alive) co_return;
    m_lib.notifyListeners();

    // The clock starts after the shelf snapshot, so the times in the log cover the section reads
    // and what follows them, not the snapshot.
    const SteadyClock::time_point started = SteadyClock::now();
    try {
        // Held by shared pointer because both this coroutine and the lambda of the "downloads"
        // read need the list. It stays apart from the library until restoreStoredDownloads() can
        // merge it with the local media, which is read at the same time and may arrive later.
        auto storedDownloads = std::make_shared<QList<MediaItem>>();
        co_await readCriticalSections(storedDownloads, started);
        if (!alive) co_return;
        logCriticalReads(*storedDownloads, started);

        // The proxy settings are one of the sections just read, so the clients can be rebuilt only
        // now. This is awaited before the critical path ends, so the deferred stage starts after
        // the rebuild.
        if (m_lib.proxySettings().isActive()) {
            co_await m_lib.rebuildNetworkClients();
            if (!alive) co_return;
        }
        // Not tied to an active proxy: the torrent service gets the settings in either case,
        // including the default ones when their read failed.
        m_lib.torrentStreamService().applyProxySettings(m_lib.proxySettings());
        // The answer has to be kept from this moment, because finishDeferredStart() uses it much
        // later to decide on onboarding, and by then the list itself may have changed.
        const bool hadSources = takeStoredSourceList();
        restoreStoredDownloads(*storedDownloads);
        endCriticalPath(hadSources, started, alive);
    } catch (const std::exception& e) {
        if (!alive) co_return;
        logE(u"bootstrap", u"failed after " + ms(started) + u": " + errorText(e));
        // Replaces an earlier section message without asking, unlike noteStartupFailure(): here
        // the start-up itself stopped.
        m_error = errorText(e);
        setLoading(false);
        m_lib.notifyListeners();
        // The deferred stage is started as the last act of endCriticalPath() and does not follow a
        // failure, so the promise is completed here. Otherwise a caller suspended in
        // bootstrapDeferredFinished() would go on waiting.
        m_bootstrapDeferredDone.complete();
    }
}

QCoro::Task<> StartupTheme::readCriticalSections(std::shared_ptr<QList<MediaItem>> storedDownloads,
                                                 SteadyClock::time_point started) {
    // The token is copied into each loadInto() call below, so a read that completes after the
    // library is gone assigns nothing.
    LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    // Plain pointers into this object, short enough to capture in the many lambdas below. They are
    // followed only inside `assign`, which loadInto() runs after its liveness test.
    LibrarySectionState* st = &m_sectionState;
    LibraryTrackerState* tr = &m_sectionState.trackers;
    std::vector<QCoro::Task<>> reads;
    auto add = [&](const char* label, QCoro::Task<> read) {
        // `label` serves both the timing log and the set of failed reads. The lambda captures by
        // reference, which works because it is called only while this function builds the list.
        reads.push_back(timedLoad(QString::fromLatin1(label), std::move(read), started));
    };
    // Every read starts here, at once; each assigns its field as it completes.
    add("proxy", loadInto(alive, store->loadProxySettings(),
                          [this](ProxySettings v) { m_lib.setProxySettings(std::move(v)); }));
    add("onboarding", loadInto(alive, store->loadOnboardingCompleted(),
                               [this](bool v) { m_lib.setOnboardingCompleted(v); }));
    add("torrentVpnTip",
        loadInto(alive, store->loadTorrentVpnTipSeen(), [st](bool v) { st->torrentVpnTipSeen = v; }));
    // Goes without loadInto(): loadSourcesChecked() fills the library by itself and has a third
    // outcome to report besides a value and an error, a list marked as unreadable.
    add("sources", loadSourcesChecked());
    add("history", loadInto(alive, store->loadHistory(),
                            [this](QList<MediaItem> v) { m_lib.history().setHistory(std::move(v)); }));
    // Read together with the history but assigned on its own, in no fixed order. What needs both,
    // the purge at the end of restoreStoredDownloads(), therefore runs after the whole batch.
    add("historyDeleted", loadInto(alive, store->loadHistoryDeleted(), [st](QMap<QString, DateTime> v) {
            st->historyTombstones = std::move(v);
        }));
    add("watchlist", loadInto(alive, store->loadWatchlist(),
                              [this](QList<MediaItem> v) { m_lib.setWatchlist(std::move(v)); }));
    add("localMedia", loadInto(alive, store->loadLocalMedia(),
                               [this](QList<MediaItem> v) { m_lib.setLocalMedia(std::move(v)); }));
    LivePins* pins = &m_lib.live().pins();
    // The stored ids pass through the pins' own readStored(), told which list they belong to,
    // before they are set. The two reads after this one do the same for categories and recent
    // channels.
    add("favoriteChannels",
        loadInto(alive,
                 pins->readStored(LivePins::PinList::favoriteChannels, store->loadFavoriteChannelIds()),
                 [pins](QStringList v) { pins->setFavoriteChannelIds(std::move(v)); }));
    add("favoriteCategories",
        loadInto(alive,
                 pins->readStored(LivePins::PinList::favoriteCategories, store->loadFavoriteCategoryIds()),
                 [pins](QStringList v) { pins->setFavoriteCategoryIds(std::move(v)); }));
    add("recentChannels",
        loadInto(alive, pins->readStored(LivePins::PinList::recentChannels, store->loadRecentChannelIds()),
                 [pins](QStringList v) { pins->setRecentChannelIds(std::move(v)); }));
    // Tracker credentials and lists are read here, and some are read again in
    // loadDeferredCredentials(). That later phase skips the lists that were filled here.
    add("simkl", loadInto(alive, store->loadSimkl(), [tr](SimklCredentials v) { tr->simkl = std::move(v); }));
    add("simklWatching", loadInto(alive, store->loadSimklWatching(),
                                  [tr](QList<MediaItem> v) { tr->simklWatching = std::move(v); }));
    add("simklPlanToWatch", loadInto(alive, store->loadSimklPlanToWatch(),
                                     [tr](QList<MediaItem> v) { tr->simklPlanToWatch = std::move(v); }));
    add("traktWatchlist", loadInto(alive, store->loadTraktWatchlist(),
                                   [tr](QList<MediaItem> v) { tr->traktWatchlist = std::move(v); }));
    add("plexWatchlist", loadInto(alive, store->loadPlexWatchlist(),
                                  [tr](QList<MediaItem> v) { tr->plexWatchlist = std::move(v); }));
    add("letterboxdWatchlist", loadInto(alive, store->loadLetterboxdWatchlist(), [tr](QList<MediaItem> v) {
            tr->letterboxdWatchlist = std::move(v);
        }));
    add("serializd", loadInto(alive, store->loadSerializd(),
                              [tr](SerializdCredentials v) { tr->serializd = std::move(v); }));
    add("serializdWatching", loadInto(alive, store->loadSerializdWatching(),
                                      [tr](QList<MediaItem> v) { tr->serializdWatching = std::move(v); }));
    add("serializdWatchlist", loadInto(alive, store->loadSerializdWatchlist(),
                                       [tr](QList<MediaItem> v) { tr->serializdWatchlist = std::move(v); }));
    add("serializdLastSync", loadInto(alive, store->loadSerializdLastSyncAt(),
                                      [tr](std::optional<DateTime> v) { tr->serializdLastSyncAt = v; }));
    add("betaseries", loadInto(alive, store->loadBetaseries(),
                               [tr](BetaseriesCredentials v) { tr->betaseries = std::move(v); }));
    add("betaseriesWatching", loadInto(alive, store->loadBetaseriesWatching(),
                                       [tr](QList<MediaItem> v) { tr->betaseriesWatching = std::move(v); }));
    add("betaseriesPlan", loadInto(alive, store->loadBetaseriesPlan(),
                                   [tr](QList<MediaItem> v) { tr->betaseriesPlan = std::move(v); }));
    add("betaseriesLastSync", loadInto(alive, store->loadBetaseriesLastSyncAt(),
                                       [tr](std::optional<DateTime> v) { tr->betaseriesLastSyncAt = v; }));
    add("trackerStatuses", loadInto(alive, store->loadTrackerStatuses(),
                                    [tr](QList<TrackerStatusEntry> v) { tr->statuses = std::move(v); }));
    add("letterboxdLastImport",
        loadInto(alive, store->loadLetterboxdLastImportAt(),
                 [tr](std::optional<DateTime> v) { tr->letterboxdLastImportAt = v; }));
    add("simklLastSync", loadInto(alive, store->loadSimklLastSyncAt(),
                                  [tr](std::optional<DateTime> v) { tr->simklLastSyncAt = v; }));
    // The list lands in the shared holder and not in the library, since turning it into finished
    // downloads also needs the local media.
    add("downloads", loadInto(alive, store->loadDownloads(),
                              [storedDownloads](QList<MediaItem> v) { *storedDownloads = std::move(v); }));
    // After this line each section either has its stored value or is listed in
    // m_failedSectionReads with its default in place. The steps after it rely on that and do not
    // wait for single sections.
    co_await whenAll(std::move(reads));
}

void StartupTheme::logCriticalReads(const QList<MediaItem>& storedDownloads,
                                    SteadyClock::time_point started) {
    // The slowest read, the earlier one on equal times.
    QString slowest;
    // Starts below zero so that a read recorded at 0 ms can still become the slowest; with 0 as
    // the start, a batch of instant reads would leave the label empty.
    int64_t slowestMs = -1;
    // The entries lie in order of completion. For proxy 40, history 120 and sources 120 the strict
    // comparison keeps history, and the log line ends in " slowest=history:120ms". With 99 ms as
    // the highest time that ending is left out.
    for (const auto& [label, time] : std::as_const(m_startupTimings)) {
        if (time > slowestMs) {
            slowestMs = time;
            slowest = label;
        }
    }
    const QString suffix =
        slowestMs >= 100 ? u" slowest=" + slowest + u':' + QString::number(slowestMs) + u"ms" : QString();
    logI(u"bootstrap", u"storage read in " + ms(started) + u" sources=" +
                           QString::number(m_lib.sources().sources().size()) + u" history=" +
                           QString::number(m_lib.history().history().size()) + u" watchlist=" +
                           QString::number(m_lib.watchlist().size()) + u" downloads=" +
                           QString::number(storedDownloads.size()) + suffix);
}

// Three outcomes. An unreadable list gives false, leaves m_sourcesLoaded false and prunes nothing.
// A readable but empty list also gives false, yet counts as loaded and does prune the shelves. A
// readable list with entries gives true and prunes as well.
bool StartupTheme::takeStoredSourceList() {
    // An unreadable list says nothing about which sources exist.
    const bool hadSources = !m_lib.sources().sourcesUnreadable() && !m_lib.sources().sources().isEmpty();
    m_sourcesLoaded = !m_lib.sources().sourcesUnreadable();
    if (m_sourcesLoaded) m_lib.home().snapshot().pruneHomeShelfSnapshotToVisibleSources();
    return hadSources;
}

// Merges the stored downloads into the download state and into local media. Example: the stored
// list is d1, d2, d3 and local media already holds d2. The loop collects d1, d3, the reversal
// makes it d3, d1, and these go in front of the existing local media.
void StartupTheme::restoreStoredDownloads(const QList<MediaItem>& storedDownloads) {
    // An unreadable stored list is not an empty one: nothing saves over it this run.
    const bool downloadsReadable = !m_failedSectionReads.contains(QStringLiteral("downloads"));
    // Comes before markDownloadsLoaded() further down, so the downloads are declared loaded only
    // once the stored ones are in place.
    if (downloadsReadable) m_lib.downloads().restoreCompletedDownloads(storedDownloads);

    // Finished downloads show in local media, newest first, each once.
    QSet<QString> seen;
    // Starting from the ids already in local media keeps an item saved there by an earlier run
    // from being added a second time.
    for (const MediaItem& m : std::as_const(m_lib.localMedia()))
        seen.insert(m.id());
    QList<MediaItem> collected;
    for (const MediaItem& d : storedDownloads) {
        // Entries of another origin are passed over: they stay part of the download state but do
        // not become local media.
        if (d.origin() != MediaOrigin::download || seen.contains(d.id())) continue;
        // The id is noted at once, so a duplicate within the stored list itself is dropped too;
        // the first one stays.
        seen.insert(d.id());
        collected.append(d);
    }
    if (!collected.isEmpty()) {
        std::reverse(collected.begin(), collected.end());
        m_lib.setLocalMedia(collected + m_lib.localMedia());
    }
    // Set even when the list could not be read: the step is over either way. Whether the stored
    // list was really taken in is what markDownloadsLoaded() on the next line tells.
    m_downloadsRestored = true;
    if (downloadsReadable) m_lib.downloads().markDownloadsLoaded();
    // Comes last, when history, its tombstones and the merged local media are all in place.
    m_lib.history().purgeTombstonedOwnedLibraryRows();
}

void StartupTheme::endCriticalPath(bool hadSources, SteadyClock::time_point started, LivenessToken alive) {
    // Loading is switched off before listeners are told, so that they see the finished state in
    // the same notification that brings the sections.
    setLoading(false);
    m_lib.notifyListeners();
    logI(u"bootstrap", u"critical path done in " + ms(started));
    // Started in the task scope and not awaited: bootstrap() returns now, and the pause and the
    // deferred stage run by themselves. Who needs their end awaits bootstrapDeferredFinished().
    m_lib.taskScope().start(startDeferredAfter(&m_lib.timers(), alive,
                                               [this, hadSources] { return bootstrapDeferred(hadSources); }));
}

QCoro::Task<> StartupTheme::loadSourcesChecked() {
    try {
        // The read can go wrong in two ways: it throws, or it returns with the list flagged as
        // unreadable. Both leave this function as an exception, so that timedLoad() records
        // "sources" as failed in either case.
        co_await m_lib.sources().loadSourcesFromStore();
    } catch (...) {
        // Whatever failed, the list was not read.
        m_lib.sources().markSourcesUnreadable();
        // Passed on after the marking, because the flag alone would stop pruning and syncing but
        // give the user no message.
        throw;
    }
    if (m_lib.sources().sourcesUnreadable())
        throw UnreadableSectionError(QStringLiteral("The source list could not be read"));
}

QCoro::Task<> StartupTheme::bootstrapDeferredFinished() {
    // Returns at once for a disposed library instead of waiting for a stage that may not start any
    // more.
    if (m_lib.isDisposed()) co_return;
    // A copy in this coroutine's frame, so the wait does not go through a member of an object that
    // may be destroyed meanwhile. This counts on copies of a Promise sharing one completion.
    Promise<> done = m_bootstrapDeferredDone;
    co_await done;
}

// ---- deferred stage ----

QCoro::Task<> StartupTheme::bootstrapDeferred(bool hadSources) {
    LivenessToken alive = m_lib.livenessToken();
    // Copied at the start for the end of the function, where the promise is completed even if this
    // object is gone by then.
    Promise<> done = m_bootstrapDeferredDone;
    const SteadyClock::time_point started = SteadyClock::now();
    std::optional<QString> failure;
    try {
        co_await runDeferredPhases(hadSources, started);
    } catch (const std::exception& e) {
        // Most reads catch their own failures, so what arrives here came from a step without such
        // a guard. The phases after that step do not run in this start-up.
        failure = errorText(e);
    }
    if (alive && failure) {
        logE(u"bootstrap", u"deferred failed after " + ms(started) + u": " + *failure);
        m_error = *failure;
        m_lib.notifyListeners();
    }
    // Outside the liveness test on purpose: waiters have to be released after success, after
    // failure and when the library went away.
    done.complete();
}

// Runs the phases strictly one after another, and the order carries meaning. The wishes in the
// credentials phase need the stored metadata settings. The catalogue phase asks whether the live
// database is on, which the two database phases decide. The pinned channels come after the
// catalogue and prune by the source list.
QCoro::Task<> StartupTheme::runDeferredPhases(bool hadSources, SteadyClock::time_point started) {
    LivenessToken alive = m_lib.livenessToken();
    // Each step ends early when the library goes away; so does the whole.
    for (QCoro::Task<> (StartupTheme::*step)() : {
             &StartupTheme::saveMergedSections,
             &StartupTheme::loadDeferredPreferences,
             &StartupTheme::enableLiveDbEarly,
             &StartupTheme::loadDeferredCredentials,
             &StartupTheme::loadDeferredCaches,
             &StartupTheme::loadDeferredSettings,
             &StartupTheme::restoreStoredPendingWork,
             &StartupTheme::enableStoredDatabases,
         }) {
        co_await (this->*step)();
        // A step that ended early returns normally, without a sign of its own. Without this test
        // the loop would call the next step on an object that no longer exists.
        if (!alive) co_return;
    }
    // The remaining phases stand outside the loop because they need their own alive tests and, in
    // two cases, arguments that the common step signature has no room for.
    co_await loadDeferredCatalog(started);
    if (!alive) co_return;
    co_await restorePinnedChannels();
    if (!alive) co_return;
    co_await finishDeferredStart(hadSources, started);
}

QCoro::Task<> StartupTheme::saveMergedSections() {
    // 1. Saves of what the critical path merged; a section whose read failed is not written over.
    m_lib.taskScope().start(m_lib.downloads().persistDownloads());
    // Local media may have grown by the finished downloads merged on the critical path, so it is
    // written back. After a failed read the list in memory holds little or nothing of the stored
    // one, and saving it would destroy that.
    if (!m_failedSectionReads.contains(QStringLiteral("localMedia")))
        m_lib.taskScope().start(m_lib.persistence()->saveLocalMedia(m_lib.localMedia()));
    // Nothing is awaited here; this statement makes the function a coroutine, so that it fits the
    // list of steps in runDeferredPhases(). The saves go on in the task scope.
    co_return;
}

QCoro::Task<> StartupTheme::loadDeferredPreferences() {
    LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    LibrarySectionState* st = &m_sectionState;
    // 2. Preferences.
    const SteadyClock::time_point phase = SteadyClock::now();
    // Awaited alone, before the other preferences, with a frame after it; the smaller reads then
    // run together.
    co_await guardedLoad(QStringLiteral("categories"),
                         loadInto(alive, store->loadCategories(), [this](QList<IptvCategory> v) {
                             m_lib.live().categories().setList(std::move(v));
                         }));
    if (!alive) co_return;
    co_await pumpUi();
    if (!alive) co_return;
    {
        // The default for a profile without a stored scrub mode depends on the device: program on
        // a TV shell, timeline elsewhere. It is passed into the read, so the store can answer with
        // it.
        const LiveScrubMode scrubFallback =
            TvPlatform::isTvShell() ? LiveScrubMode::program : LiveScrubMode::timeline;
        std::vector<QCoro::Task<>> reads;
        reads.push_back(
            guardedLoad(QStringLiteral("preferredLiveQualities"),
                        loadInto(alive, store->loadPreferredLiveQualities(), [st](QMap<QString, QString> v) {
                            st->preferredLiveQualities = std::move(v);
                        })));
        reads.push_back(
            guardedLoad(QStringLiteral("preferredVodVariants"),
                        loadInto(alive, store->loadPreferredVodVariants(), [st](QMap<QString, QString> v) {
                            st->preferredVodVariants = std::move(v);
                        })));
        reads.push_back(guardedLoad(QStringLiteral("liveScrubMode"),
                                    loadInto(alive, store->loadLiveScrubMode(scrubFallback),
                                             [st](LiveScrubMode v) { st->liveScrubMode = v; })));
        reads.push_back(
            guardedLoad(QStringLiteral("cyclePlaybackSpeeds"),
                        loadInto(alive, store->loadCyclePlaybackSpeeds(), [this](QList<double> v) {
                            // Handed to the library instead of being written into the section
                            // state as its neighbours are, because the speeds are applied there.
                            m_lib.applyStoredCyclePlaybackSpeeds(std::move(v));
                        })));
        reads.push_back(guardedLoad(QStringLiteral("liveQualityMode"),
                                    loadInto(alive, store->loadLiveQualityMode(),
                                             [st](LiveQualityMode v) { st->liveQualityMode = v; })));
        co_await whenAll(std::move(reads));
        if (!alive) co_return;
    }
    // Counted for the log and for the decision after it: the revision is raised only when at least
    // one stored category is a live one. With 12 categories of which none is live, nothing is
    // raised.
    int liveCats = 0;
    for (const IptvCategory& c : std::as_const(m_lib.live().categories().list()))
        liveCats += c.kind() == IptvCategoryKind::live ? 1 : 0;
    logI(u"bootstrap", u"phase=prefs in " + ms(phase) + u" categories=" +
                           QString::number(m_lib.live().categories().list().size()) + u" liveCats=" +
                           QString::number(liveCats));
    // 3.
    if (liveCats > 0) m_lib.live().bumpLiveDbRevision();
}

QCoro::Task<> StartupTheme::enableLiveDbEarly() {
    LivenessToken alive = m_lib.livenessToken();
    // 4. The live database as soon as it has listings.
    if (!m_lib.live().hasLiveDb()) {
        // A failure here costs only the head start: it is logged as a warning and does not set
        // m_error. enableStoredDatabases() asks for listings again later.
        std::optional<QString> liveFailure;
        try {
            const bool has = co_await m_lib.liveDb().hasListings();
            if (!alive) co_return;
            if (has) {
                // Marked as on before the source ids are refreshed; listeners are told only after
                // both, so they do not see the database on with an outdated set of ids.
                m_lib.live().markLiveDbOn();
                co_await m_lib.live().refreshLiveDbSourceIds();
                if (!alive) co_return;
                logI(u"bootstrap", u"live db early-enable listings=true sources=" +
                                       QString::number(m_lib.live().liveDbSourceIds().size()));
                m_lib.notifyListeners();
            }
        } catch (const std::exception& e) {
            liveFailure = errorText(e);
        }
        if (!alive) co_return;
        if (liveFailure) logW(u"bootstrap", u"live db early-enable failed: " + *liveFailure);
    }
    co_await pumpUi();
    if (!alive) co_return;
}

// Reads what the critical path left out, such as the Trakt account and the metadata and display
// settings, and gives tracker lists that are still empty a second read. An empty list may mean
// nothing stored or a failed first read; reading again covers both. All reads run together, and
// the sign-in wishes are worked out after them.
QCoro::Task<> StartupTheme::loadDeferredCredentials() {
    LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    LibraryTrackerState* tr = &m_sectionState.trackers;
    // 5. Credentials and tracker marks.
    const SteadyClock::time_point phase = SteadyClock::now();
    {
        std::vector<QCoro::Task<>> reads;
        auto add = [&](const char* label, QCoro::Task<> read) {
            reads.push_back(guardedLoad(QString::fromLatin1(label), std::move(read)));
        };
        add("simkl",
            loadInto(alive, store->loadSimkl(), [tr](SimklCredentials v) { tr->simkl = std::move(v); }));
        // Each of these tests looks only at the field its own read would fill, so the order in
        // which the reads complete does not matter.
        if (tr->simklWatching.isEmpty())
            add("simklWatching", loadInto(alive, store->loadSimklWatching(),
                                          [tr](QList<MediaItem> v) { tr->simklWatching = std::move(v); }));
        if (tr->simklPlanToWatch.isEmpty())
            add("simklPlanToWatch", loadInto(alive, store->loadSimklPlanToWatch(), [tr](QList<MediaItem> v) {
                    tr->simklPlanToWatch = std::move(v);
                }));
        if (tr->traktWatchlist.isEmpty())
            add("traktWatchlist", loadInto(alive, store->loadTraktWatchlist(),
                                           [tr](QList<MediaItem> v) { tr->traktWatchlist = std::move(v); }));
        if (tr->plexWatchlist.isEmpty())
            add("plexWatchlist", loadInto(alive, store->loadPlexWatchlist(),
                                          [tr](QList<MediaItem> v) { tr->plexWatchlist = std::move(v); }));
        if (tr->letterboxdWatchlist.isEmpty())
            add("letterboxdWatchlist",
                loadInto(alive, store->loadLetterboxdWatchlist(),
                         [tr](QList<MediaItem> v) { tr->letterboxdWatchlist = std::move(v); }));
        if (tr->statuses.isEmpty())
            add("trackerStatuses",
                loadInto(alive, store->loadTrackerStatuses(),
                         [tr](QList<TrackerStatusEntry> v) { tr->statuses = std::move(v); }));
        add("simklLastSync", loadInto(alive, store->loadSimklLastSyncAt(),
                                      [tr](std::optional<DateTime> v) { tr->simklLastSyncAt = v; }));
        add("simklActivities", loadInto(alive, store->loadSimklActivities(), [tr](std::optional<JsonMap> v) {
                tr->simklActivities = std::move(v);
            }));
        add("simklSyncDateFrom",
            loadInto(alive, store->loadSimklSyncDateFrom(),
                     [tr](std::optional<QString> v) { tr->simklSyncDateFrom = std::move(v); }));
        add("traktLastSync", loadInto(alive, store->loadTraktLastSyncAt(),
                                      [tr](std::optional<DateTime> v) { tr->traktLastSyncAt = v; }));
        add("traktLastActivities",
            loadInto(alive, store->loadTraktLastActivities(),
                     [tr](std::optional<TraktLastActivities> v) { tr->traktLastActivities = std::move(v); }));
        add("letterboxdLastImport",
            loadInto(alive, store->loadLetterboxdLastImportAt(),
                     [tr](std::optional<DateTime> v) { tr->letterboxdLastImportAt = v; }));
        // The settings that go through the applyStored calls belong to the library object and not
        // to the tracker state, hence the different capture.
        add("tmdb", loadInto(alive, store->loadTmdb(),
                             [this](TmdbCredentials v) { m_lib.applyStoredTmdbCredentials(std::move(v)); }));
        add("trakt",
            loadInto(alive, store->loadTrakt(), [tr](TraktCredentials v) { tr->trakt = std::move(v); }));
        add("metadataSettings", loadInto(alive, store->loadMetadataSettings(), [this](MetadataSettings v) {
                m_lib.applyStoredMetadataSettings(std::move(v));
            }));
        add("displaySettings", loadInto(alive, store->loadDisplaySettings(), [this](DisplaySettings v) {
                m_lib.applyStoredDisplaySettings(std::move(v));
            }));
        // The block below compares accounts with wishes and is right only when both are loaded, so
        // it cannot move above this line.
        co_await whenAll(std::move(reads));
        if (!alive) co_return;
    }
    // 6. A tracker already signed in counts as wished for.
    {
        // Only fields set here change in the copy made below. With Simkl signed in and not yet
        // wished for, and the other trackers signed out, just wantSimklLink becomes true. A wish
        // is never taken back here: being signed out leaves it as it is.
        MetadataSettings::Changes wishes;
        const MetadataSettings& m = m_lib.metadataSettings();
        if (!m.wantSimklLink() && tr->simkl.isAuthenticated()) wishes.wantSimklLink = true;
        if (!m.wantTraktLink() && tr->trakt.isAuthenticated()) wishes.wantTraktLink = true;
        if (!m.wantSerializdLink() && tr->serializd.isAuthenticated()) wishes.wantSerializdLink = true;
        if (!m.wantBetaseriesLink() && tr->betaseries.isAuthenticated()) wishes.wantBetaseriesLink = true;
        if (wishes.wantSimklLink || wishes.wantTraktLink || wishes.wantSerializdLink ||
            wishes.wantBetaseriesLink) {
            m_lib.applyStoredMetadataSettings(m_lib.metadataSettings().copyWith(wishes));
            // Saved only when at least one wish was added, so an ordinary start writes nothing.
            // The change is announced for syncing after the save has finished.
            co_await store->saveMetadataSettings(m_lib.metadataSettings());
            if (!alive) co_return;
            m_lib.noteSyncableChange();
        }
    }
    logI(u"bootstrap", u"phase=credentials in " + ms(phase));
    co_await pumpUi();
    if (!alive) co_return;
}

QCoro::Task<> StartupTheme::loadDeferredCaches() {
    LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    LibrarySectionState* st = &m_sectionState;
    // 7. Caches, one after another.
    const SteadyClock::time_point phase = SteadyClock::now();
    // Each cache is awaited by itself with a frame after it, instead of all together as in the
    // other phases, so that several large results are not installed in one go.
    co_await guardedLoad(QStringLiteral("detailsCache"),
                         loadInto(alive, store->loadDetailsCache(), [this](QMap<QString, MediaDetails> v) {
                             m_lib.details().cache().installStored(std::move(v));
                         }));
    if (!alive) co_return;
    co_await pumpUi();
    if (!alive) co_return;
    // A failed read keeps the empty default and does not hold up the caches after it, since
    // guardedLoad() lets no read error through.
    co_await guardedLoad(QStringLiteral("collections"),
                         loadInto(alive, store->loadCollections(),
                                  [st](QList<LibraryCollection> v) { st->collections = std::move(v); }));
    if (!alive) co_return;
    co_await pumpUi();
    if (!alive) co_return;
    co_await guardedLoad(QStringLiteral("playlists"),
                         loadInto(alive, store->loadPlaylists(),
                                  [st](QList<LibraryPlaylist> v) { st->playlists = std::move(v); }));
    if (!alive) co_return;
    co_await pumpUi();
    if (!alive) co_return;
    co_await guardedLoad(
        QStringLiteral("segmentCache"),
        loadInto(alive, store->loadSegmentCache(),
                 [this](QMap<QString, MediaSegmentBundle> v) { m_lib.setSegmentCache(std::move(v)); }));
    if (!alive) co_return;
    logI(u"bootstrap", u"phase=caches in " + ms(phase));
    co_await pumpUi();
    if (!alive) co_return;
}

QCoro::Task<> StartupTheme::loadDeferredSettings() {
    LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    LibrarySectionState* st = &m_sectionState;
    // 8. Settings.
    const SteadyClock::time_point phase = SteadyClock::now();
    {
        std::vector<QCoro::Task<>> reads;
        auto add = [&](const char* label, QCoro::Task<> read) {
            reads.push_back(guardedLoad(QString::fromLatin1(label), std::move(read)));
        };
        add("skipSettings", loadInto(alive, store->loadSkipSettings(), [this](SkipSegmentSettings v) {
                m_lib.applyStoredSkipSettings(std::move(v));
            }));
        add("trackLanguages",
            loadInto(alive, store->loadTrackLanguageSettings(), [this](TrackLanguageSettings v) {
                m_lib.applyStoredTrackLanguageSettings(std::move(v));
            }));
        add("mediaServerQuality",
            loadInto(alive, store->loadMediaServerStreamQuality(),
                     [this](MediaServerStreamQuality v) { m_lib.applyStoredMediaServerStreamQuality(v); }));
        // Goes into the section state, where the Wi-Fi rule after this block reads it. That rule
        // must stay behind the whenAll() below, or it would work with the default settings.
        add("downloadSettings", loadInto(alive, store->loadDownloadSettings(),
                                         [st](DownloadSettings v) { st->downloadSettings = std::move(v); }));
        add("softwareVideoDecoder", loadInto(alive, store->loadSoftwareVideoDecoder(),
                                             [this](bool v) { m_lib.applyStoredSoftwareVideoDecoder(v); }));
        add("castServerTranscodeFallback",
            loadInto(alive, store->loadCastServerTranscodeFallback(),
                     [this](bool v) { m_lib.applyStoredCastServerTranscodeFallback(v); }));
        add("knownEpisodeIds",
            loadInto(alive, store->loadKnownEpisodeIds(),
                     [st](QMap<QString, QStringList> v) { st->knownEpisodeIds = std::move(v); }));
        co_await whenAll(std::move(reads));
        if (!alive) co_return;
    }
    logI(u"bootstrap", u"phase=settings in " + ms(phase));
    // 9. The desktop has no metered link to spare.
    m_lib.downloads().setDownloadsWifiOnly(DesktopUi::enabled() ? false : st->downloadSettings.wifiOnly());
    // One notification for the whole phase, after the Wi-Fi rule is set as well.
    m_lib.notifyListeners();
}

QCoro::Task<> StartupTheme::restoreStoredPendingWork() {
    LivenessToken alive = m_lib.livenessToken();
    std::shared_ptr<LibraryStore> store = m_lib.storePtr();
    // 10. Pending work restored (its flushes are not awaited).
    {
        // Collects the three kinds of unfinished work so that the history gets them in a single
        // call.
        StartupPendingWork pending;
        // The lambdas below write into these locals by reference, so each read has to be awaited
        // before the block ends. Moving the reads into the task scope would leave the references
        // dangling.
        QList<MediaItem> removals;
        QList<JsonMap> simkl;
        QList<PendingSerializdScrobble> serializd;
        co_await guardedLoad(QStringLiteral("pendingRemoveAfterWatch"),
                             loadInto(alive, store->loadPendingRemoveAfterWatch(),
                                      [&removals](QList<MediaItem> v) { removals = std::move(v); }));
        if (!alive) co_return;
        co_await guardedLoad(QStringLiteral("pendingSimklScrobbles"),
                             loadInto(alive, store->loadPendingSimklScrobbles(),
                                      [&simkl](QList<JsonMap> v) { simkl = std::move(v); }));
        if (!alive) co_return;
        co_await guardedLoad(
            QStringLiteral("pendingSerializdScrobbles"),
            loadInto(alive, store->loadPendingSerializdScrobbles(),
                     [&serializd](QList<PendingSerializdScrobble> v) { serializd = std::move(v); }));
        if (!alive) co_return;
        // Keyed by the completed task when there is one, else by the item's own id.
        for (const MediaItem& item : std::as_const(removals))
            pending.removeAfterWatch.insert(
                m_lib.downloads().removeScheduleKey(m_lib.downloads().completedDownloadTaskFor(item), item),
                item);
        // After a failed read the collected map is empty for want of data, not because nothing is
        // pending, so the downloads are not given it. The call also has to come before the history
        // takes `pending` over by move.
        if (!m_failedSectionReads.contains(QStringLiteral("pendingRemoveAfterWatch")))
            m_lib.downloads().restorePendingRemovals(pending.removeAfterWatch);
        pending.simklScrobbles = std::move(simkl);
        pending.serializdScrobbles = std::move(serializd);
        m_lib.history().restorePendingWork(std::move(pending));
        m_lib.epg().hydrateEpgReminders();
    }
    co_await pumpUi();
    if (!alive) co_return;
}

QCoro::Task<> StartupTheme::enableStoredDatabases() {
    LivenessToken alive = m_lib.livenessToken();
    // 11.
    if (co_await m_lib.liveDb().hasListings()) {
        // The condition above has suspended, so the library may be gone even though the answer was
        // yes.
        if (!alive) co_return;
        // Runs also when enableLiveDbEarly() has already switched the database on. The repeat
        // picks up listings that the early attempt missed, and this time the pinned channels are
        // reloaded too.
        m_lib.live().markLiveDbOn();
        co_await m_lib.live().refreshLiveDbSourceIds();
        if (!alive) co_return;
        co_await m_lib.live().reloadPinnedLiveChannels();
        if (!alive) co_return;
        m_lib.notifyListeners();
    }
    if (!alive) co_return;
    // 12.
    co_await m_lib.vod().maybeMigrateVodJsonToDb();
    if (!alive) co_return;
    // 13. The guide database.
    {
        // As with the early live database, a failing guide database is a warning in the log and
        // not the user's error message; the phases after it go on.
        std::optional<QString> epgFailure;
        try {
            const bool has = co_await m_lib.epgDb().hasPrograms();
            // Liveness is tested inside the condition and not by returning, since both ways out of
            // the block meet at the common test below.
            if (alive && has) {
                co_await m_lib.epg().enableEpgDb();
                if (alive) m_lib.notifyListeners();
            }
        } catch (const std::exception& e) {
            epgFailure = errorText(e);
        }
        if (!alive) co_return;
        if (epgFailure) logW(u"epg", u"bootstrap db failed: " + *epgFailure);
    }
}

QCoro::Task<> StartupTheme::loadDeferredCatalog(SteadyClock::time_point started) {
    LivenessToken alive = m_lib.livenessToken();
    // 14. The catalogue, without the items of sources that are gone.
    const SteadyClock::time_point phase = SteadyClock::now();
    {
        // The folder is fetched once and stored in the lambda, so the side file keeps working on
        // the same profile folder for the whole load.
        CatalogSideFile side([folder = m_lib.profileFolder()] { return folder; },
                             CatalogPreferenceFallback{});
        // Tells a failed load from an empty catalogue: without a value the library's catalogue is
        // left untouched, while an empty list is installed like any other.
        std::optional<QList<MediaItem>> loaded;
        std::optional<QString> catalogFailure;
        try {
            loaded = co_await side.loadCatalog(
                [this, alive](QList<MediaItem> channels) {
                    // The work is passed to a free coroutine that takes its arguments by value. A
                    // coroutine lambda would read its captures through the lambda object, which
                    // may not live as long as the work.
                    return handOverLegacyLive(&m_lib, alive, std::move(channels));
                },
                m_lib.live().hasLiveDb());
        } catch (const std::exception& e) {
            catalogFailure = errorText(e);
        }
        if (!alive) co_return;
        if (catalogFailure) noteStartupFailure(QStringLiteral("catalog"), *catalogFailure);
        if (loaded) {
            if (m_lib.sources().sourcesUnreadable()) {
                // Without a readable source list nobody can tell which items are orphans, so the
                // catalogue is taken whole.
                m_lib.setCatalog(std::move(*loaded));
            } else {
                QSet<QString> known;
                for (const IptvSource& s : std::as_const(m_lib.sources().sources()))
                    known.insert(s.id());
                // Noted before the list is moved into the filter, after which its size says
                // nothing.
                const qsizetype before = loaded->size();
                QList<MediaItem> kept = co_await filterYielding(
                    std::move(*loaded),
                    [known](const MediaItem& item) {
                        // Items without a source id belong to no source and stay. Example: with
                        // the known source a and three items from a, from b and without a source,
                        // the first and the last are kept; 3 became 2, so the catalogue is saved
                        // again.
                        return !item.sourceId() || known.contains(*item.sourceId());
                    },
                    QStringLiteral("bootstrap-catalog-drop"));
                loaded.reset();
                if (!alive) co_return;
                // Comparing sizes is enough, because the filter can only remove items.
                const bool dropped = kept.size() != before;
                m_lib.setCatalog(kept);
                if (dropped) {
                    // The shortened catalogue is written back so that the next start does not have
                    // to drop the same items again. When nothing was dropped, this write is
                    // spared.
                    co_await m_lib.persistence()->saveCatalog(kept);
                    if (!alive) co_return;
                }
            }
        }
    }
    logI(u"bootstrap", u"phase=catalog in " + ms(phase) + u" items=" +
                           QString::number(m_lib.catalog().size()) + u" liveDb=" +
                           boolText(m_lib.live().hasLiveDb()) + u" at=" + ms(started));
    co_await pumpUi();
    if (!alive) co_return;
}

// Three cases. With the live database on, caches of unknown sources are pruned. With it off but
// listings present by now, it is switched on first and its source ids are refreshed as well. With
// neither, both steps fall away. The pins are reloaded and the old ones collapsed in each case.
QCoro::Task<> StartupTheme::restorePinnedChannels() {
    LivenessToken alive = m_lib.livenessToken();
    // 15. Pinned channels (pruning refuses by itself while the source list is unreadable).
    const SteadyClock::time_point phase = SteadyClock::now();
    if (m_lib.live().hasLiveDb()) {
        co_await m_lib.sources().pruneUnknownSourceCaches();
        if (!alive) co_return;
    } else if (co_await m_lib.liveDb().hasListings()) {
        if (!alive) co_return;
        m_lib.live().markLiveDbOn();
        co_await m_lib.sources().pruneUnknownSourceCaches();
        if (!alive) co_return;
        // After the pruning, so that the ids are read from what is left and not from sources just
        // removed.
        co_await m_lib.live().refreshLiveDbSourceIds();
        if (!alive) co_return;
    }
    if (!alive) co_return;
    co_await m_lib.live().reloadPinnedLiveChannels();
    if (!alive) co_return;
    // Works after the reload, on the pins as they now stand; listeners hear of both changes
    // together at the end.
    co_await m_lib.live().collapseLegacyLivePins();
    if (!alive) co_return;
    logI(u"bootstrap", u"phase=livePins in " + ms(phase));
    m_lib.notifyListeners();
}

QCoro::Task<> StartupTheme::finishDeferredStart(bool hadSources, SteadyClock::time_point started) {
    LivenessToken alive = m_lib.livenessToken();
    // 16. The on-demand cache is read when idle or when a screen asks for it.
    logI(u"bootstrap", QStringLiteral("phase=vodDisk deferred (idle/demand)"));
    // 17.
    QList<MediaItem> cleaned = co_await purgeDemoSamples(m_lib.localMedia());
    if (!alive) co_return;
    // Only local media is set here: purgeDemoSamples() returns that list, but puts the cleaned
    // history and watchlist into the library by itself.
    m_lib.setLocalMedia(std::move(cleaned));
    m_lib.notifyListeners();
    // 18.
    if (!m_lib.live().hasLiveDb()) m_lib.live().ensureLiveIndex(std::chrono::milliseconds(400));
    // 19. A profile that already had sources counts as onboarded.
    if (!m_lib.onboardingCompleted() && hadSources) {
        // Uses the answer from the critical path. An unreadable list gave false there, so a read
        // error alone does not mark a profile as onboarded.
        co_await m_lib.completeOnboarding();
        if (!alive) co_return;
    }
    // A first sync cut off at the last run goes first, as soon as the home is revealed; the
    // idle schedule comes after it.
    if (!m_lib.sources().sourcesUnreadable()) resumeFirstSyncs();
    // 20.-22.
    armPostRevealBootstrapWork();
    // Follows the arming of the post-reveal work and is not awaited, so the deferred stage can end
    // before the home is revealed.
    m_lib.live().reindexLiveFamiliesAfterReveal();
    if (!m_lib.hasAgentSyncTrigger() && !m_lib.sources().sourcesUnreadable()) startSourcesAgentSyncTrigger();
    // 23.
    logI(u"bootstrap", u"deferred done in " + ms(started));
    m_lib.logSourcesFeatureSummary(QStringLiteral("bootstrap"));
}

// Removes the samples from three lists and saves only those that really changed, so a profile
// without samples causes no write. The parameter is a copy, which keeps the list valid across the
// awaits.
QCoro::Task<QList<MediaItem>> StartupTheme::purgeDemoSamples(QList<MediaItem> localMedia) {
    LivenessToken alive = m_lib.livenessToken();
    bool localChanged = false;
    QList<MediaItem> cleaned = withoutDemoSamples(localMedia, localChanged);
    if (localChanged) {
        co_await m_lib.persistence()->saveLocalMedia(cleaned);
        // The cleaned list is returned even when the library is gone; the caller tests its own
        // token before using it.
        if (!alive) co_return cleaned;
    }
    bool historyChanged = false;
    QList<MediaItem> history = withoutDemoSamples(m_lib.history().history(), historyChanged);
    if (historyChanged) {
        // The list in memory is replaced before the save is awaited, so no screen shows the
        // samples while the write is running.
        m_lib.history().setHistory(history);
        co_await m_lib.persistence()->saveHistory(history);
        if (!alive) co_return cleaned;
    }
    bool watchlistChanged = false;
    QList<MediaItem> watchlist = withoutDemoSamples(m_lib.watchlist(), watchlistChanged);
    if (watchlistChanged) {
        m_lib.setWatchlist(watchlist);
        co_await m_lib.store().saveWatchlist(watchlist);
    }
    co_return cleaned;
}

// ---- after the home reveal ----

void StartupTheme::armPostRevealBootstrapWork() {
    // Only hands over a callback. The work starts in the task scope when the library calls it with
    // a reason, and nothing runs before that.
    m_lib.armPostRevealWork(
        [this](const QString& reason) { m_lib.taskScope().start(runPostRevealBootstrapWork(reason)); });
}

QCoro::Task<> StartupTheme::runPostRevealBootstrapWork(QString reason) {
    LivenessToken alive = m_lib.livenessToken();
    // A further 700 ms after the reveal, so that the jobs below do not start at the same moment as
    // the first drawn screen.
    co_await m_lib.timers().sleep(std::chrono::milliseconds(700));
    if (!alive || m_lib.isDisposed()) co_return;
    logI(u"bootstrap", u"post-reveal work start reason=" + reason);
    // A reference to the live state, not a copy: the account tests below see the credentials as
    // they are after the pause, including a sign-in made meanwhile.
    const LibraryTrackerState& tr = m_sectionState.trackers;
    for (const StartupTrackerJobSpec& spec : kStartupTrackerJobs) {
        // The syncs need an account; the relinks work on what is stored.
        bool wanted = true;
        // Jobs not named in this switch stay wanted through the default branch, so a new sync job
        // that needs an account must get its own case.
        switch (spec.job) {
        case StartupTrackerJob::simklSync:
            wanted = tr.simkl.isAuthenticated();
            break;
        case StartupTrackerJob::traktWatchlistSync:
            wanted = tr.trakt.isAuthenticated();
            break;
        case StartupTrackerJob::serializdSync:
            wanted = tr.serializd.isAuthenticated();
            break;
        case StartupTrackerJob::betaseriesSync:
            wanted = tr.betaseries.isAuthenticated();
            break;
        default:
            break;
        }
        // The second test asks the history whether it runs tracker jobs at all; if not, each entry
        // is passed over and the loop ends without queueing.
        if (!wanted || !m_lib.history().runsTrackerJobs()) continue;
        // The queued lambda may run long after this loop has moved on, so it gets a pointer to the
        // history and a copy of the job instead of references to loop variables. The token goes to
        // the queue along with it.
        HistoryTheme* history = &m_lib.history();
        const StartupTrackerJob job = spec.job;
        m_lib.taskScope().start(
            m_lib.backgroundQueue().enqueue([history, job] { return history->runTrackerJob(job); },
                                            QString::fromLatin1(spec.tag), spec.priority, alive));
    }
    try {
        // Awaited before startDeepSyncPendingSources() below, so that sources already synced in
        // depth are known by then. If the ids cannot be read, the set stays as it was and the
        // start goes on with a warning.
        const QStringList ids = co_await m_lib.store().loadDeepSyncedSourceIds();
        if (!alive) co_return;
        m_lib.sources().deepSyncedSourceIds() = QSet<QString>(ids.begin(), ids.end());
    } catch (const std::exception& e) {
        if (!alive) co_return;
        logW(u"bootstrap", u"deep-synced ids unreadable: " + errorText(e));
    }
    // No background sync while the source list could not be read.
    if (!m_lib.sources().sourcesUnreadable()) {
        startDeepSyncPendingSources();
        // The idle schedule and the retry of pending deletes run side by side in the task scope.
        // The retry has its own error handler, which turns a failure into a warning.
        m_lib.taskScope().start(scheduleIdleSourceSync(kSyncReasonBootstrap));
        m_lib.taskScope().start(m_lib.sources().retryPendingSecretDeletes(), [](std::exception_ptr error) {
            logW(u"sources", u"secret delete retry failed: " + errorText(error));
        });
    }
    // Outside the test above: recommendations are fetched even when the source list could not be
    // read.
    m_lib.taskScope().start(m_lib.home().recommendations().ensureRemoteRecommendations());
}

void StartupTheme::resumeFirstSyncs() {
    for (const IptvSource& s : m_lib.sources().sources()) {
        // Picks sources that are enabled, have never finished a sync and are not syncing now. Of a
        // disabled source, one with a last sync time and a new one without, only the last is
        // started. The third test keeps a sync already under way from being started twice.
        if (!s.enabled() || s.lastSyncedAt() || m_lib.syncingSourceIds().contains(s.id())) continue;
        logI(u"source", u"first sync resumed id=" + s.id() + u" type=" + toName(s.type()));
        m_lib.sources().kickSoftSyncAfterHomeReady(s.id(), kSyncReasonResumeFirstSync);
    }
}

void StartupTheme::startSourcesAgentSyncTrigger() {
    // The callbacks ask the library on each call, so the trigger works with the current source
    // list and not with the one from the start-up.
    auto trigger = std::make_unique<AgentSyncTrigger>(
        [this] { return m_lib.sources().sources(); },
        [this](QString sourceId, AgentSyncOptions) {
            return m_lib.sync().syncSource(std::move(sourceId), false, kSyncReasonManual, true);
        },
        [] { return AppDocuments::directory(); }, m_lib.timers());
    // Ownership passes to the library. finishDeferredStart() asks hasAgentSyncTrigger() first, so
    // an existing trigger is not replaced by this one.
    m_lib.startAgentSyncTrigger(std::move(trigger));
}

} // namespace zelv
