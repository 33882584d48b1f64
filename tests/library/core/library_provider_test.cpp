/*
 * Drives library objects through construction, notifications, delayed writes, neighbour services
 * and disposal, on the environment's hand-driven timers, frame scheduler, recorded writes and
 * recorded HTTP clients. A mark made with schedulePersist or scheduleSoftPersist waits for a timer
 * or a flush, and the test reads the outcome from persistence. Notifications pass the frame
 * scheduler and the quiet gate, and countChanges counts what gets through. Some neighbour services
 * are installed for the whole process, so the test that sets them also resets them. Each library
 * is disposed, and the task awaited, before its pointer is released.
 */
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library_test_env.h"

#include "../sources/fake_media_library_server.h"
#include "library/sources/fake_catalog_client.h"

#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/agent_sync_trigger.h"
#include "foundation/network/network_connectivity.h"
#include "foundation/network/prioritized_http_client.h"
#include "ingest/xtream/xtream_client.h"
#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/history/history_theme.h"
#include "library/sync/source_sync_handle.h"
#include "services/app_services/discord_presence_service.h"
#include "services/app_services/external_player.h"
#include "services/app_services/update_settings.h"
#include "services/cast/cast_service.h"
#include "services/catalogs/custom_catalog_http_client.h"
#include "services/downloads/download_manager.h"
#include "services/media_servers/plex_client.h"
#include "services/metadata/local_recommender.h"
#include "services/profile_sync/profile_sync_service_settings.h"
#include "services/program_client_factory.h"
#include "services/torrents/torrent_stream_service.h"
#include "services/trackers/tracker_device_login.h"
#include "services/trackers/tracker_scrobbler.h"
#include "storage/epg/epg_program_db.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "storage/vod/vod_catalog_db.h"

#include "library/details/details_cache.h"
#include "library/details/library_details.h"
#include "library/sources/sources_theme.h"
#include "services/metadata/fake_metadata_provider.h"
#include "services/trackers/simkl/simkl_service_settings.h"
#include "support/log_capture.h"

#include <QFileInfo>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// A minimal item whose title equals its id; kind and origin keep their defaults.
MediaItem item(const QString& id) {
    return MediaItem(MediaItem::Data{.id = id, .title = id, .playUrl = u"http://127.0.0.1/" + id});
}

// Returns the client under the priority wrapper, or null if there is no such wrapper.
HttpClientPtr innerOf(const HttpClientPtr& scoped) {
    auto p = std::dynamic_pointer_cast<PrioritizedHttpClient>(scoped);
    return p ? p->inner() : nullptr;
}

// Counts cancellations, to show that the library cancels a running sync exactly once, or a late
// one as soon as it is attached.
class CountingSyncClient final : public SourceSyncHandle {
public:
    void cancel() override { ++cancels; }
    int cancels = 0;
};

QCoro::Task<> noSync(QString, AgentSyncOptions) {
    co_return;
}

// The unreachable co_return makes this a coroutine, so the exception is stored in the task and
// appears when it is awaited, not at the call.
QCoro::Task<QString> noFolder() {
    throw std::runtime_error("no folder");
    co_return QString();
}

// A trigger with no sources, an empty sync and a failing folder lookup. The tests only need an
// object that the library can hold and let go; the timers are used by reference and must outlive
// it.
std::unique_ptr<AgentSyncTrigger> agentTrigger(TimerSource& timers) {
    return std::make_unique<AgentSyncTrigger>([] { return QList<IptvSource>(); }, noSync, noFolder, timers);
}

// Sets the flag as soon as it is run. The flag is a raw pointer, so it has to outlive the task.
QCoro::Task<> recordRun(bool* ran) {
    *ran = true;
    co_return;
}

using LibraryCore = LibraryTestEnv;

// Checks what a library must not do before it is asked to load: read or write preferences, create
// the profile folder, or start a timer. It then follows the single direct client into each scope
// and from there into the service clients.
TEST_F(LibraryCore, ConstructionReadsNothingStartsNoTimerAndBuildsEveryClientOnTheDirectOne) {
    auto lib = makeLibrary();
    EXPECT_EQ(timers.pendingTimers(), 0);
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(profileFolder())); // no database was opened
    EXPECT_TRUE(images->startupThrottle());
    EXPECT_TRUE(lib->backgroundQueue().isColdStartMode());
    EXPECT_TRUE(UiStallWatchdog::desktopContextSuffix().endsWith(u" syncClients=0 syncWorkers=0 shell=fg"));

    ASSERT_EQ(directClients.size(), 1u);
    // One raw client serves all scopes. Those for iptv, catalogues and media servers wrap it for
    // priority, while metadata and downloads use it bare, which is why only some checks below go
    // through innerOf.
    const HttpClientPtr direct = directClients[0];
    EXPECT_EQ(lib->directHttpClient(), direct);
    EXPECT_EQ(lib->proxiedHttpClient(), nullptr);
    EXPECT_EQ(innerOf(lib->iptvHttp()), direct);
    EXPECT_EQ(innerOf(lib->catalogsHttp()), direct);
    EXPECT_EQ(innerOf(lib->mediaServersHttp()), direct);
    EXPECT_EQ(lib->metadataHttp(), direct);
    EXPECT_EQ(lib->downloadsHttp(), direct);
    EXPECT_EQ(images->httpClient(), direct);
    EXPECT_EQ(lib->clients().xtream->httpClient(), lib->iptvHttp());
    // The cast reaches the concrete class, whose HTTP client can be compared. The assertion stops
    // the test before a null pointer is used.
    auto* catalogs = dynamic_cast<HttpCustomCatalogClient*>(&lib->customCatalogClient());
    ASSERT_TRUE(catalogs) << "the program's own catalogue client";
    EXPECT_EQ(catalogs->http(), lib->catalogsHttp());
    EXPECT_EQ(lib->clients().plex->http(), lib->mediaServersHttp());
    auto* plex = dynamic_cast<PlexClient*>(lib->options().mediaServers.plex.get());
    ASSERT_NE(plex, nullptr) << "the program builds its own Plex client";
    // Both the account client and the server client of Plex must share the media-server scope, or
    // a rebuild would have to treat them differently.
    EXPECT_EQ(plex->http(), lib->mediaServersHttp());
    EXPECT_EQ(lib->clients().tmdb->http(), direct);
    runTask(lib->dispose());
}

// Each case drives the notifier and expects deliveries before and after the frame ends.
TEST_F(LibraryCore, NotificationRules) {
    struct Case {
        const char* name;
        std::function<void(LibraryProvider&, RecordingFrameScheduler&)> act;
        // Deliveries counted after the action, while a frame that was begun is still open.
        int beforeFrame;
        // The total after the frame, not the increase: 1 and 1 means delivered at once and not a
        // second time.
        int afterFrame;
    };
    const Case cases[] = {
        {"idle scheduler delivers at once", [](auto& l, auto&) { l.notifyListeners(); }, 1, 1},
        {"two requests while building give one after the frame",
         [](auto& l, auto& s) {
             // Requests made while a frame is being built are held until it is presented, and
             // several of them become one delivery.
             s.beginFrame();
             l.notifyListeners();
             l.notifyListeners();
         },
         0, 1},
        {"quiet gate drops, also later",
         [](auto& l, auto& s) {
             // The gate drops a request both when the scheduler is idle and when a frame is open.
             // Nobody leaves the quiet state here, so nothing makes up for it.
             l.enterQuiet();
             l.notifyListeners();
             s.beginFrame();
             l.notifyListeners();
         },
         0, 0},
        {"ignoring the gate delivers while quiet",
         [](auto& l, auto&) {
             l.enterQuiet();
             l.notifyListenersIgnoringGate();
         },
         1, 1},
        {"deferred request dropped when the gate closes before the frame ends",
         [](auto& l, auto& s) {
             // The gate is open when the request is made and closed when the frame ends. It is the
             // state at delivery that decides, so the request is lost.
             s.beginFrame();
             l.notifyListeners();
             l.enterQuiet();
         },
         0, 0},
        {"deferred request past the gate still delivered",
         [](auto& l, auto& s) {
             s.beginFrame();
             l.notifyListenersIgnoringGate();
             l.enterQuiet();
         },
         0, 1},
        {"a frame with both kinds delivers past the gate",
         [](auto& l, auto& s) {
             // Both requests share one delivery, and the one that ignores the gate carries it
             // through: the result is 1, not 0 or 2.
             s.beginFrame();
             l.notifyListeners();
             l.notifyListenersIgnoringGate();
             l.enterQuiet();
         },
         0, 1},
        {"nothing after dispose",
         [](auto& l, auto&) {
             // The task is kept but not awaited, so the case shows that notifications stop at the
             // call to dispose and not when the final flush ends.
             QCoro::Task<> flush = l.dispose();
             l.notifyListeners();
             l.notifyListenersIgnoringGate();
         },
         0, 0},
        {"deferred request dropped when disposed before the frame ends",
         [](auto& l, auto& s) {
             // A delivery already waiting for the frame has to check for disposal as well, or it
             // would call listeners of a library that is shutting down.
             s.beginFrame();
             l.notifyListeners();
             QCoro::Task<> flush = l.dispose();
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each case starts its counters at zero. The scheduler is shared, and
        // presentFrame below closes whatever frame the case opened.
        auto lib = makeLibrary();
        auto count = countChanges(*lib);
        c.act(*lib, scheduler);
        EXPECT_EQ(*count, c.beforeFrame);
        scheduler.presentFrame();
        EXPECT_EQ(*count, c.afterFrame);
        // The library's own counter must agree with what the listener saw.
        EXPECT_EQ(lib->deliveredNotifications(), c.afterFrame);
        runTask(lib->dispose());
    }
}

// Several idle requests share one idle task. If the shell is thawing when that task runs, the
// delivery is kept and made by endShellThaw.
TEST_F(LibraryCore, IdleNotificationCoalescesAndWaitsForTheShellThaw) {
    auto lib = makeLibrary();
    auto count = countChanges(*lib);
    lib->notifyListenersAfterIdle();
    lib->notifyListenersAfterIdle();
    lib->notifyListenersAfterIdle();
    EXPECT_EQ(scheduler.pendingIdle(), 1);
    EXPECT_EQ(*count, 0);
    scheduler.runIdle();
    EXPECT_EQ(*count, 1);

    lib->beginShellThaw();
    lib->notifyListenersAfterIdle();
    // The idle task does run here, but it leaves the delivery pending because the thaw has not
    // ended.
    scheduler.runIdle();
    EXPECT_EQ(*count, 1);
    lib->endShellThaw();
    EXPECT_EQ(*count, 2);
    // The pending delivery was used up by the first endShellThaw, so a further call has nothing to
    // send.
    lib->endShellThaw(); // no second delivery
    EXPECT_EQ(*count, 2);

    // A thaw that starts while the idle task waits holds it back too.
    lib->notifyListenersAfterIdle();
    // The state of the thaw is looked at when the idle task runs, not when the notification was
    // requested.
    lib->beginShellThaw();
    scheduler.runIdle();
    EXPECT_EQ(*count, 2);
    lib->endShellThaw();
    EXPECT_EQ(*count, 3);
    runTask(lib->dispose());
}

// A background sync inside the idle sync's quiet window: the gate opens only when both end.
TEST_F(LibraryCore, OverlappingBulkWorkKeepsTheGateUntilTheLastEndsThenNotifiesOnce) {
    auto lib = makeLibrary();
    auto count = countChanges(*lib);
    {
        // Enters the quiet state when built and leaves it when destroyed, so the braces set the
        // length of each window.
        LibraryProvider::QuietScope idleSync(*lib);
        lib->notifyListeners();
        {
            LibraryProvider::QuietScope backgroundSync(*lib);
            lib->notifyListeners();
        }
        // The inner scope has ended and the depth has gone from 2 to 1, so the gate is still
        // closed.
        EXPECT_TRUE(lib->uiQuiet());
        lib->notifyListeners();
        EXPECT_EQ(*count, 0);
    }
    EXPECT_FALSE(lib->uiQuiet());
    // The three requests made inside the window were dropped, and leaving the last scope sends a
    // single notification for them.
    EXPECT_EQ(*count, 1);
    lib->notifyListeners();
    EXPECT_EQ(*count, 2);
    lib->leaveQuiet(); // an extra leave does not go below zero
    EXPECT_EQ(lib->quietDepth(), 0);
    runTask(lib->dispose());
}

// The first mark sets the deadline and later marks do not move it. Marks at 0, 2000 and 4000 ms
// therefore give one write at 5000 ms, so steady activity cannot put off saving for ever.
TEST_F(LibraryCore, ThreeHistoryMarksWithinFiveSecondsWriteOnceAtFiveSeconds) {
    auto lib = makeLibrary();
    int syncable = 0;
    lib->onSyncableChange = [&](bool urgent) {
        EXPECT_FALSE(urgent);
        ++syncable;
    };
    lib->history().setHistory({item(QStringLiteral("a"))});
    lib->schedulePersist(PersistTarget::history);
    timers.advance(std::chrono::milliseconds(2000));
    lib->history().setHistory({item(QStringLiteral("a")), item(QStringLiteral("b"))});
    lib->schedulePersist(PersistTarget::history);
    timers.advance(std::chrono::milliseconds(2000));
    lib->schedulePersist(PersistTarget::history);
    // 2000 + 2000 + 999 is 4999 ms, one short of the deadline.
    timers.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(persistence->writes.empty());
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(persistence->writes.size(), 1u);
    // The size is 2 although only one item existed at the first mark: a write takes the data as it
    // is when the flush runs.
    EXPECT_EQ(persistence->writes[0], (RecordingPersistence::Write{PersistTarget::history, 2}));
    // The history write raises the syncable hook once, as not urgent, however many marks led to
    // it.
    EXPECT_EQ(syncable, 1);
    timers.advance(std::chrono::milliseconds(60000)); // nothing more is due
    EXPECT_EQ(persistence->writes.size(), 1u);
    runTask(lib->dispose());
}

// A soft mark waits 45 seconds and a normal one 5, but either timer flushes whatever is marked. A
// soft section can so be written early, and its own timer must then stop.
TEST_F(LibraryCore, SoftAndNormalMarksShareOneFlushWhicheverTimerFiresFirst) {
    auto lib = makeLibrary();
    // As after the start-up's read: the write needs no read of its own first.
    lib->details().cache().installStored({});
    lib->scheduleSoftPersist(PersistTarget::detailsCache);
    timers.advance(std::chrono::milliseconds(44999));
    EXPECT_TRUE(persistence->writes.empty());
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(persistence->writes.size(), 1u);
    EXPECT_EQ(persistence->writes[0].target, PersistTarget::detailsCache);

    persistence->writes.clear();
    lib->scheduleSoftPersist(PersistTarget::segmentCache);
    // The soft mark is made at 0 and the normal one at 1000 ms, so the normal timer is due at 6000
    // ms, well ahead of the soft one at 45000.
    timers.advance(std::chrono::milliseconds(1000));
    lib->schedulePersist(PersistTarget::localMedia);
    timers.advance(std::chrono::milliseconds(5000));
    ASSERT_EQ(persistence->writes.size(), 2u);
    // The soft section was marked first and is written first, even though the other section's
    // timer caused the flush.
    EXPECT_EQ(persistence->writes[0].target, PersistTarget::segmentCache);
    EXPECT_EQ(persistence->writes[1].target, PersistTarget::localMedia);
    // With nothing left to write, the soft timer is stopped as well; the long advance below
    // confirms that it does not write again.
    EXPECT_FALSE(lib->softPersistTimerRunning());
    timers.advance(std::chrono::milliseconds(60000));
    EXPECT_EQ(persistence->writes.size(), 2u);
    runTask(lib->dispose());
}

// Covers a flush with one failing section, then a flush during playback. In both, the section that
// could not be written stays due while the others go through.
TEST_F(LibraryCore, FlushWritesInMarkingOrderSkipsAFailingSectionAndHoldsTheCatalogueDuringPlayback) {
    auto lib = makeLibrary();
    int syncable = 0;
    lib->onSyncableChange = [&](bool) { ++syncable; };
    lib->setCatalog({item(QStringLiteral("c1")), item(QStringLiteral("c2"))});
    // The recorder lists the attempt before it fails, so the catalogue appears among the writes
    // below with its two items.
    persistence->failing = {PersistTarget::catalog};
    LogCapture log;
    lib->schedulePersist(PersistTarget::segmentCache);
    lib->schedulePersist(PersistTarget::catalog);
    lib->schedulePersist(PersistTarget::history);
    lib->schedulePersist(PersistTarget::segmentCache); // already marked: keeps its place
    runTask(lib->flushPendingWrites());
    // The order is that of the first mark for each section. History comes after the failing
    // catalogue, which shows that one error does not end the flush.
    const std::vector<RecordingPersistence::Write> expected = {
        {PersistTarget::segmentCache, 0}, {PersistTarget::catalog, 2}, {PersistTarget::history, 0}};
    EXPECT_EQ(persistence->writes, expected);
    EXPECT_NE(log.find(QStringLiteral("persist catalog failed: disk full")), nullptr);
    // The history was written despite the failure, so the hook fired once.
    EXPECT_EQ(syncable, 1);
    // The failed section stays pending for the next timer (and the final flush).
    EXPECT_EQ(lib->dirtyPersistTargets(), QList<PersistTarget>{PersistTarget::catalog});
    // A failed section is retried on the slow soft timer and not on the five-second one, so a full
    // disk is not tried again every few seconds.
    EXPECT_TRUE(lib->softPersistTimerRunning());
    EXPECT_FALSE(lib->persistTimerRunning());

    // While a stream plays the catalogue waits for the next flush after playback.
    persistence->writes.clear();
    persistence->failing.clear();
    // During playback the catalogue mark is accepted but its write is held back, while local media
    // marked after it is written as usual.
    lib->setPlaybackActive(true);
    lib->schedulePersist(PersistTarget::catalog);
    lib->schedulePersist(PersistTarget::localMedia);
    runTask(lib->flushPendingWrites());
    ASSERT_EQ(persistence->writes.size(), 1u);
    EXPECT_EQ(persistence->writes[0].target, PersistTarget::localMedia);
    EXPECT_TRUE(lib->catalogPersistHeld());
    EXPECT_EQ(syncable, 1); // no history this time
    lib->setPlaybackActive(false);
    EXPECT_TRUE(lib->persistTimerRunning()); // the held catalogue is due again
    timers.advance(std::chrono::milliseconds(5000));
    // The recorder was not emptied in between: the first entry is still local media, the second is
    // the catalogue that had been held.
    ASSERT_EQ(persistence->writes.size(), 2u);
    EXPECT_EQ(persistence->writes[1].target, PersistTarget::catalog);
    EXPECT_FALSE(lib->catalogPersistHeld());
    runTask(lib->dispose());
}

// The home shelf snapshot is not marked like the sections. Each flush compares notes on whether it
// changed, so a restored but untouched snapshot costs no write.
TEST_F(LibraryCore, HomeShelfSnapshotIsSavedAfterTheSectionsOnlyWhenItChanged) {
    HomeShelfSnapshot::Data data;
    data.continueWatching = {item(QStringLiteral("cw"))};
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), HomeShelfSnapshot(data), options());
    ASSERT_TRUE(lib->home().snapshot().homeShelfSnapshot().has_value()); // shown before anything loads
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(persistence->snapshots, 0); // restored, not changed
    // Painting a different item is what makes the snapshot due. The flush after it saves once, and
    // a further flush with no new paint saves nothing.
    lib->home().snapshot().noteHomeShelfPaint({.continueWatching = {item(QStringLiteral("other"))}});
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(persistence->snapshots, 1);
    runTask(lib->flushPendingWrites());
    EXPECT_EQ(persistence->snapshots, 1);
    runTask(lib->dispose());

    // A snapshot without content is ignored.
    auto empty = std::make_unique<LibraryProvider>(QStringLiteral("p2"), HomeShelfSnapshot(), options());
    // An empty snapshot must not count as something to show, so the library behaves as if none had
    // been passed.
    EXPECT_FALSE(empty->home().snapshot().homeShelfSnapshot().has_value());
    runTask(empty->dispose());
}

// Sets up one pending piece of each kind of work, disposes, and checks that all of them ended,
// that waiters were released and that later calls have no effect. A new member with work or
// waiters of its own has to be released by dispose in the same way.
TEST_F(LibraryCore, DisposeEndsEverythingInOrderAndAnswersTheFinalFlush) {
    auto lib = makeLibrary();
    int syncable = 0;
    lib->onSyncableChange = [&](bool) { ++syncable; };
    auto count = countChanges(*lib);
    auto ticks = countChanges(lib->syncStatusTick());
    auto sync = std::make_shared<CountingSyncClient>();
    lib->attachSyncClient(QStringLiteral("s1"), sync);
    bool jobRan = false;
    // The paused queue keeps the job waiting, so dispose meets a job that was accepted but has not
    // started.
    lib->backgroundQueue().setPaused(true); // the application went to the background
    QCoro::Task<> queued =
        lib->backgroundQueue().enqueue([&jobRan] { return recordRun(&jobRan); },
                                       QStringLiteral("idle-source-sync"), BackgroundPriority::low);
    QCoro::Task<> revealWaiter = lib->waitUntilHomeRevealSettled();
    ASSERT_TRUE(runTask(lib->acquireSoftSourceSyncSlot(QStringLiteral("a"))));
    // The first caller holds the slot, so this one has to wait. Dispose must answer it, or its
    // coroutine would stay suspended.
    QCoro::Task<bool> slotWaiter = lib->acquireSoftSourceSyncSlot(QStringLiteral("b"));
    EXPECT_FALSE(slotWaiter.isReady());
    lib->history().setHistory({item(QStringLiteral("h"))});
    lib->schedulePersist(PersistTarget::history);
    // Reset so that the count below covers only what dispose closes.
    directClients[0]->closes = 0;
    // The library owns the trigger from here on and drops it in dispose.
    lib->startAgentSyncTrigger(agentTrigger(timers));
    ASSERT_TRUE(lib->hasAgentSyncTrigger());

    QCoro::Task<> flush = lib->dispose();
    runTask(std::move(flush));
    ASSERT_EQ(persistence->writes.size(), 1u); // what was marked before is written
    EXPECT_EQ(persistence->writes[0].target, PersistTarget::history);
    EXPECT_TRUE(revealWaiter.isReady());
    EXPECT_TRUE(slotWaiter.isReady());
    // A waiter that is released by dispose gets false, so it knows that it holds no slot and must
    // not start its sync.
    EXPECT_FALSE(runTask(std::move(slotWaiter)));
    EXPECT_EQ(sync->cancels, 1);
    EXPECT_FALSE(lib->hasAgentSyncTrigger());
    lib->startAgentSyncTrigger(agentTrigger(timers));
    // After dispose a trigger handed in is not kept, so no new timer work can begin on a finished
    // library.
    EXPECT_FALSE(lib->hasAgentSyncTrigger());
    EXPECT_EQ(directClients[0]->closes, 1);
    EXPECT_FALSE(images->startupThrottle());
    EXPECT_TRUE(lib->backgroundQueue().isDisposed());
    EXPECT_TRUE(lib->vodDb().isDisposed());
    // The databases refuse to open once disposed. A late caller gets an exception and does not
    // reopen a file of a profile that has been left.
    EXPECT_THROW(runTask(lib->liveDb().ensureOpen()), std::exception);
    EXPECT_THROW(runTask(lib->vodDb().ensureOpen()), std::exception);
    EXPECT_THROW(runTask(lib->epgDb().ensureOpen()), std::exception);
    EXPECT_FALSE(UiStallWatchdog::desktopContextSuffix().contains(u"fg=true"));

    // Marks, notifications, syncable changes and waits do nothing now.
    lib->schedulePersist(PersistTarget::catalog);
    EXPECT_TRUE(lib->dirtyPersistTargets().isEmpty());
    EXPECT_FALSE(lib->persistTimerRunning());
    // The count stays 0 for two reasons: this call is ignored, and the history written by the
    // final flush did not raise the hook either.
    lib->noteSyncableChange(true);
    EXPECT_EQ(syncable, 0);
    lib->notifyListeners();
    lib->setSourceSyncStatus(QStringLiteral("s1"), QStringLiteral("Busy"));
    scheduler.runIdle();
    EXPECT_EQ(*count, 0);
    EXPECT_EQ(*ticks, 0);
    runTask(lib->waitUntilHomeRevealSettled());
    EXPECT_FALSE(runTask(lib->acquireSoftSourceSyncSlot(QStringLiteral("c"))));
    // Unpausing the queue and running the timers gives the old job every chance to start. Its task
    // still completes, so nobody waits on it for ever.
    lib->backgroundQueue().setPaused(false);
    timers.runAll();
    runTask(std::move(queued));
    EXPECT_FALSE(jobRan); // the queued job never ran
    auto late = std::make_shared<CountingSyncClient>();
    lib->attachSyncClient(QStringLiteral("s2"), late);
    // A sync that is attached too late is cancelled at once, as nothing else would stop it later.
    EXPECT_EQ(late->cancels, 1);
    runTask(lib->dispose()); // a second dispose is harmless
}

// Keeps the listener and its owner so that a test can fire a cast change by hand and see whether
// dispose removed it and disposed the service.
class RecordingCast final : public CastService {
public:
    void setListener(const void* owner, std::function<void()> l) override {
        this->owner = owner;
        listener = std::move(l);
    }
    void removeListener(const void* o) override {
        // Only the owner that set the listener can remove it, so one library cannot disconnect
        // another that registered later.
        if (o == owner) listener = {};
    }
    void dispose() override { ++disposals; }
    bool castingActive() const override { return false; }
    bool receiverPlaying() const override { return false; }
    bool receiverBuffering() const override { return false; }
    std::chrono::milliseconds receiverPosition() const override { return {}; }
    std::chrono::milliseconds receiverDuration() const override { return {}; }
    double receiverRate() const override { return 1.0; }
    std::optional<CastTarget> activeTarget() const override { return std::nullopt; }
    std::optional<CastTarget> preferredTarget() const override { return std::nullopt; }
    std::optional<QString> lastError() const override { return std::nullopt; }
    QCoro::Task<bool> castMedia(CastRequest, std::optional<CastTarget>) override { co_return false; }
    QCoro::Task<> playOrPause() override { co_return; }
    QCoro::Task<> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<> setPlaybackRate(double) override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    const void* owner = nullptr;
    std::function<void()> listener;
    int disposals = 0;
};

// Counts the stops, to show that dispose ends an active torrent.
class RecordingTorrents final : public TorrentStreamService {
public:
    bool applyProxySettings(const ProxySettings&) override { return true; }
    void stopActive() override { ++stops; }
    QCoro::Task<TorrentPlayback> resolveToStream(QString, std::optional<int64_t>, std::optional<QString>,
                                                 std::optional<int64_t>) override {
        co_return TorrentPlayback{};
    }
    bool hasActiveStream() const override { return false; }
    std::optional<TorrentStreamHealth> activeHealth() const override { return std::nullopt; }
    int stops = 0;
};

// The services reach the library through its options. The constructor connects them, and dispose
// must undo this, since the services are shared pointers and can outlive the library.
TEST_F(LibraryCore, NeighboursAreWiredAtConstructionAndReleasedByDispose) {
    LibraryProviderOptions o = options();
    auto cast = std::make_shared<RecordingCast>();
    auto torrents = std::make_shared<RecordingTorrents>();
    auto downloads = std::make_shared<UnavailableDownloadManager>();
    o.cast = cast;
    o.torrents = torrents;
    o.downloads = downloads;
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
    auto count = countChanges(*lib);
    EXPECT_EQ(downloads->httpClient(), lib->downloadsHttp()); // the downloads scope
    ASSERT_TRUE(cast->listener);
    // Plays the part of the cast service reporting a change, which the library passes on to its
    // own listeners.
    cast->listener(); // a cast change rebuilds the screens
    EXPECT_EQ(*count, 1);
    runTask(lib->dispose());
    // A listener left behind would call into a destroyed library at the next cast change.
    EXPECT_FALSE(cast->listener);
    EXPECT_EQ(cast->disposals, 1);
    EXPECT_EQ(torrents->stops, 1);
}

// A Plex account client that never signs in, but is a real one as far as wiring goes.
class IdlePlexAccount final : public PlexAccountClient {
public:
    QCoro::Task<QList<PlexServerResource>> listServers(QString, QString) override {
        co_return QList<PlexServerResource>{};
    }
    QCoro::Task<std::optional<QString>> resolveReachableUrl(PlexServerResource, QString) override {
        co_return std::nullopt;
    }
};

// Makes every client as if its subsystem were built.
class ProvidedClientFactory final : public ServiceClientFactory {
public:
    // One generic client serves every kind, since these tests look at whether a service exists and
    // not at what it answers.
    std::shared_ptr<ServiceClient> makeClient(ServiceClientKind kind, HttpClientPtr http) override {
        return std::make_shared<ServiceClient>(kind, std::move(http));
    }
    std::shared_ptr<TmdbClient> makeTmdb(HttpClientPtr http) override {
        return std::make_shared<FakeTmdb>(std::move(http), m_recording);
    }
    std::shared_ptr<TmdbLocalDiscovery> makeDiscovery(std::shared_ptr<TmdbClient>) override {
        return std::make_shared<FakeDiscovery>(m_recording);
    }
    std::shared_ptr<ForYouRemoteEnricher> makeForYou(std::shared_ptr<TmdbClient>,
                                                     std::shared_ptr<ServiceClient>,
                                                     std::shared_ptr<ServiceClient>) override {
        return std::make_shared<ForYouRemoteEnricher>();
    }
    std::shared_ptr<SegmentResolver> makeSegmentResolver(HttpClientPtr) override {
        return std::make_shared<NoSegments>();
    }
    std::shared_ptr<TmdbEnricher> makeTmdbEnricher(std::shared_ptr<TmdbClient>,
                                                   std::function<TmdbCredentials()>) override {
        return std::make_shared<FakeTmdbEnricher>(m_metadata);
    }
    std::shared_ptr<SimklEnricher> makeSimklEnricher(std::shared_ptr<ServiceClient>) override {
        return std::make_shared<FakeSimklEnricher>(m_metadata);
    }
    std::shared_ptr<TraktEnricher> makeTraktEnricher(std::shared_ptr<ServiceClient>) override {
        return std::make_shared<FakeTraktEnricher>(m_metadata);
    }

private:
    // Resolves every item to an empty result.
    class NoSegments final : public SegmentResolver {
        QCoro::Task<SegmentResolution> resolve(MediaItem) override { co_return SegmentResolution{}; }
    };
    // Shared by the TMDB client and the discovery made here; its own factory methods are not what
    // the tests call.
    RecordingClientFactory m_recording;
    // One provider stands behind the three enrichers, so they work on the same fake data.
    std::shared_ptr<FakeMetadataProvider> m_metadata = std::make_shared<FakeMetadataProvider>();
};

// Counts as a real download service for the summary but ignores its wiring and refuses every
// download.
class IdleDownloads final : public DownloadManager {
public:
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override {}
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    QCoro::Task<DownloadTask> enqueue(MediaItem, QString) override {
        // Thrown inside a coroutine, so the refusal reaches whoever awaits the task. The co_return
        // after it is needed to make this a coroutine.
        throw ZelvError(QStringLiteral("refused"));
        co_return DownloadTask{};
    }
};

// Reports itself as available, which is what takes the trackers off the list; it sends nothing.
class AvailableScrobbler final : public TrackerScrobbler {
public:
    bool available() const override { return true; }
    void scrobble(const MediaItem&, bool) override {}
    void restorePending(QList<JsonMap>, QList<PendingSerializdScrobble>) override {}
    void flushPending() override {}
};

class LaunchingPlayer final : public ExternalPlayer {
public:
    QCoro::Task<> open(QString, QString) override { co_return; }
};

// Claims to be available without connecting to anything, so the presence service is not listed.
class ConnectedPresence final : public DiscordPresenceService {
public:
    bool available() const override { return true; }
    void bindLocale(LocaleController*) override {}
    QCoro::Task<> start() override { co_return; }
    void sync(PlaybackProvider*) override {}
    QCoro::Task<> dispose() override { co_return; }
};

// The summary line names the services this build holds only as stand-ins; each subsystem that
// lands takes its name off the pinned list of the program's own set.
TEST_F(LibraryCore, TheSummaryListsTheServicesTheBuildLacks) {
    // The program's own catalogue, media-server and metadata clients are built: only the others
    // are missing. The library's basic client factory has no tracker clients (the composition's
    // has), so "trackers" stays here.
    // A build given no SIMKL client id names SIMKL until the user gives one of their own.
    const QStringList production = {u"trackers"_s,        u"simkl"_s,   u"externalPlayer"_s,
                                    u"discordPresence"_s, u"updates"_s, u"googleDrive"_s};
    // A factory whose metadata clients are stand-ins.
    const QStringList withoutMetadata = {u"metadata"_s,       u"trackers"_s,        u"simkl"_s,
                                         u"externalPlayer"_s, u"discordPresence"_s, u"updates"_s,
                                         u"googleDrive"_s};
    // Fills in the three servers but not the Plex account, so one case can show that the library
    // supplies that client itself.
    auto allMediaServers = [](LibraryProviderOptions& o) {
        o.mediaServers.jellyfin = std::make_shared<FakeMediaLibraryServer>();
        o.mediaServers.emby = std::make_shared<FakeMediaLibraryServer>();
        o.mediaServers.plex = std::make_shared<FakeMediaLibraryServer>();
    };
    const struct {
        const char* name;
        // Applied to fresh options just before the library is built, so each case changes only
        // what it names.
        std::function<void(LibraryProviderOptions&)> provide;
        QStringList expected;
        // The scrobbler is not one of the options and is set on the history after construction, so
        // the case needs a flag for it.
        bool scrobbler = false; // a tracker scrobbler that is available
    } cases[] = {
        {"the program's own set", [](LibraryProviderOptions&) {}, production},
        {"a catalogue client and a cast service",
         [](LibraryProviderOptions& o) {
             o.customCatalogs = std::make_shared<FakeCatalogClient>();
             o.cast = std::make_shared<RecordingCast>();
         },
         {u"trackers"_s, u"simkl"_s, u"externalPlayer"_s, u"discordPresence"_s, u"updates"_s,
          u"googleDrive"_s}},
        {"server clients without the Plex account: the program's own account client",
         allMediaServers,
         {u"trackers"_s, u"simkl"_s, u"externalPlayer"_s, u"discordPresence"_s, u"updates"_s,
          u"googleDrive"_s}},
        {"a stand-in torrent service",
         [](LibraryProviderOptions& o) { o.torrents = std::make_shared<UnavailableTorrentStreamService>(); },
         {u"trackers"_s, u"simkl"_s, u"torrents"_s, u"externalPlayer"_s, u"discordPresence"_s, u"updates"_s,
          u"googleDrive"_s}},
        {"a TMDB client alone leaves metadata out of reach",
         [](LibraryProviderOptions& o) { o.clientFactory = std::make_shared<RecordingClientFactory>(); },
         withoutMetadata},
        {"every neighbour",
         [&](LibraryProviderOptions& o) {
             o.customCatalogs = std::make_shared<FakeCatalogClient>();
             allMediaServers(o);
             o.mediaServers.plexAccount = std::make_shared<IdlePlexAccount>();
             o.clientFactory = std::make_shared<ProvidedClientFactory>();
             o.recommender = std::make_shared<LocalRecommender>();
             o.cast = std::make_shared<RecordingCast>();
             o.downloads = std::make_shared<IdleDownloads>();
             o.torrents = std::make_shared<RecordingTorrents>();
             // This and the settings below are installed for the whole process and not in the
             // options, so they are undone at the end of the loop.
             ExternalPlayer::setCurrent(std::make_shared<LaunchingPlayer>());
             DiscordPresenceService::setInstance(std::make_shared<ConnectedPresence>());
             SimklServiceSettings simkl;
             simkl.builtInClientId = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
             SimklServiceSettings::install(simkl);
             UpdateServiceSettings updates;
             updates.manifestUrl = u"https://127.0.0.1:9/latest.json"_s;
             updates.publicKey = u"key"_s;
             UpdateServiceSettings::install(updates);
             ProfileSyncServiceSettings drive;
             drive.googleClientId = u"id"_s;
             drive.googleClientSecret = u"secret"_s;
             ProfileSyncServiceSettings::install(drive);
         },
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryProviderOptions o = options();
        // Cleared before provide runs, so a case that sets its own factory keeps it.
        o.clientFactory = nullptr; // the program's own factory
        c.provide(o);
        auto lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        if (c.scrobbler) lib->history().setTrackerScrobbler(std::make_shared<AvailableScrobbler>());
        // The order counts as well as the names, because the log line prints the list as it is.
        EXPECT_EQ(lib->unavailableServices(), c.expected);
        LogCapture log;
        lib->logSourcesFeatureSummary(u"bootstrap"_s);
        const QStringList lines = log.messages(u"sources");
        ASSERT_EQ(lines.size(), 1);
        // An empty list is logged as a dash, so the field always has a value; otherwise the names
        // are joined by commas without blanks.
        const QString field = c.expected.isEmpty() ? u"-"_s : c.expected.join(u',');
        EXPECT_TRUE(lines[0].endsWith(u" parentalPin=unknown unavailable="_s + field))
            << lines[0].toStdString();
        runTask(lib->dispose());
        // Without these resets the services of one case would hide missing names in the next one,
        // or in another test.
        ExternalPlayer::setCurrent(nullptr);
        SimklServiceSettings::restoreDefaults();
        DiscordPresenceService::setInstance(nullptr);
        UpdateServiceSettings::restoreDefaults();
        ProfileSyncServiceSettings::restoreDefaults();
    }
}

// The set-up offer of the trackers asks this: with every tracker service a stand-in, nothing
// can be set up; the device sign-in over the real clients, or Serializd's client, is enough.
TEST_F(LibraryCore, ATrackerCanBeSetUpOnlyWhenASignInServiceExists) {
    const struct {
        const char* name;
        std::shared_ptr<ServiceClientFactory> factory;
        bool expected;
    } cases[] = {
        {"stand-ins only", std::make_shared<BasicServiceClientFactory>(), false},
        {"the program's own tracker clients",
         std::make_shared<ProgramServiceClientFactory>(Clock::system(), TimerSource::system()), true},
        {"every client available but no real sign-in", std::make_shared<ProvidedClientFactory>(), true},
    };
    for (const auto& c : cases) {
        // The cases differ only in the factory; the other options are the same, so the answer
        // depends on the clients alone.
        SCOPED_TRACE(c.name);
        LibraryProviderOptions o = options();
        o.clientFactory = c.factory;
        auto lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        EXPECT_EQ(lib->trackerSetupAvailable(), c.expected);
        runTask(lib->dispose());
    }
}

// Holds a single listener, which the test calls directly to report a change of link. Unsubscribing
// empties it, so the test can see that dispose let go.
class FakeConnectivity final : public NetworkConnectivity {
public:
    void subscribe(const void*, Listener l) override { listener = std::move(l); }
    void unsubscribe(const void*) override { listener = {}; }
    Listener listener;
};

// Counts how many network changes get past the library's filter, and ignores or refuses the rest.
class CountingDownloads final : public DownloadManager {
public:
    void setHttpClient(HttpClientPtr) override {}
    void onNetworkChanged() override { ++networkChanges; }
    void setUnmeteredNetworkTest(std::function<bool()>) override {}
    void setTorrentService(std::shared_ptr<TorrentStreamService>) override {}
    void setListener(const void*, std::function<void()>) override {}
    void removeListener(const void*) override {}
    QCoro::Task<DownloadTask> enqueue(MediaItem, QString) override {
        throw ZelvError(QStringLiteral("refused"));
        co_return DownloadTask{};
    }
    int networkChanges = 0;
};

TEST_F(LibraryCore, ConnectivityChangesReachTheDownloadsOnceEachAndARealLinkFlushesThePendingWork) {
    LibraryProviderOptions o = options();
    auto connectivity = std::make_shared<FakeConnectivity>();
    auto downloads = std::make_shared<CountingDownloads>();
    o.connectivity = connectivity;
    o.downloads = downloads;
    auto lib = std::make_unique<LibraryProvider>(QStringLiteral("p1"), std::nullopt, std::move(o));
    // A counting scrobbler in place of the tracker sync's.
    const auto counting = std::make_shared<UnavailableTrackerScrobbler>();
    // Set after construction, so that it replaces the scrobbler the library installed for itself
    // and the flushes can be counted.
    lib->history().setTrackerScrobbler(counting);
    const UnavailableTrackerScrobbler* scrobbler = counting.get();
    ASSERT_TRUE(connectivity->listener);
    using L = ConnectivityLink;
    connectivity->listener({L::none});
    connectivity->listener({L::none}); // equal to the last: filtered
    connectivity->listener({L::wifi});
    connectivity->listener({L::wifi});
    connectivity->listener({L::wifi, L::vpn});
    // Five reports contain three different states in a row: none, wifi, and wifi with vpn. The
    // repeats are filtered, so the downloads hear of three changes, while the scrobbles are
    // flushed only for the two with a link.
    EXPECT_EQ(downloads->networkChanges, 3);
    // Each link that returns flushes the queued scrobbles.
    EXPECT_EQ(scrobbler->flushes(), 2);
    runTask(lib->dispose());
    EXPECT_FALSE(connectivity->listener);
}

// The hook may be empty, in which case a change is simply not reported. The flag defaults to not
// urgent, as the second value recorded shows.
TEST_F(LibraryCore, SyncableChangeNeedsAnAttachedHook) {
    auto lib = makeLibrary();
    lib->noteSyncableChange(true); // nothing attached: nothing happens
    std::vector<bool> calls;
    lib->onSyncableChange = [&](bool urgent) { calls.push_back(urgent); };
    lib->noteSyncableChange(true);
    lib->noteSyncableChange();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    runTask(lib->dispose());
}

// Calls with an unchanged summary are dropped unless the reason is "bootstrap". Four calls give
// three lines here: the first "add" says nothing new, and the second follows a new source.
TEST_F(LibraryCore, TheSourcesSummaryIsLoggedWhenItChangesAndAlwaysAtStartup) {
    auto lib = makeLibrary();
    LogCapture log;
    lib->logSourcesFeatureSummary(QStringLiteral("bootstrap"));
    lib->logSourcesFeatureSummary(QStringLiteral("add"));
    lib->logSourcesFeatureSummary(QStringLiteral("bootstrap"));
    IptvSource::Fields f;
    f.id = QStringLiteral("s1");
    f.name = QStringLiteral("S");
    f.type = IptvSourceType::m3u;
    lib->sources().setSources({IptvSource(f)});
    lib->logSourcesFeatureSummary(QStringLiteral("add"));
    const QStringList lines = log.messages(u"sources");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(u"summary reason=bootstrap "));
    EXPECT_TRUE(lines[1].startsWith(u"summary reason=bootstrap "));
    EXPECT_TRUE(lines[2].startsWith(u"summary reason=add "));
    // The text after the reason is compared: "summary reason=add " has 19 characters and "summary
    // reason=bootstrap " has 25. Without the cut, the lines would differ by their reason alone.
    EXPECT_NE(lines[2].mid(19), lines[1].mid(25)); // a new source changed the line
    runTask(lib->dispose());
}

// The second call finds the flag already set and sends no notification. The flag is also stored,
// so a later start can read it.
TEST_F(LibraryCore, OnboardingIsCompletedOnce) {
    auto lib = makeLibrary();
    auto count = countChanges(*lib);
    runTask(lib->completeOnboarding());
    runTask(lib->completeOnboarding());
    EXPECT_TRUE(lib->onboardingCompleted());
    EXPECT_EQ(*count, 1);
    EXPECT_TRUE(runTask(lib->store().loadOnboardingCompleted()));
    runTask(lib->dispose());
}

} // namespace
} // namespace zelv::test
