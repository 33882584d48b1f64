// The start-up of a library object on a temporary profile seeded through the real stores.

#include "library/core/library_test_env.h"
#include "library/history/history_theme.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/startup/startup_fixtures.h"
#include "library/vod/vod_theme.h"

#include "foundation/background/background_action_queue.h"
#include "storage/live/live_channel_db.h"
#include "storage/stores/library_store.h"
#include "storage/vod/catalog_side_file.h"

#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "support/log_capture.h"

#include <QCoreApplication>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

// Eight passes instead of one, because an event handled in one pass can post another that only a
// later pass delivers. The fake timers do not move here, so a test advances them first and then
// calls this to let the woken work run.
void spin() {
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// What the neighbours of the start-up were asked to do.
struct HookLog {
    // Kept in the order the signal arrived. The test of the work after the reveal compares the
    // whole vector, so both a repeated job and a swapped pair fail it.
    std::vector<StartupTrackerJob> trackerJobs;
};

class LibraryBootstrap : public LibraryTestEnv {
protected:
    static inline const QString kProfile = QStringLiteral("p1");

    // Two sources, history, my list and local media with demo samples, a catalogue with items
    // of a source that is gone, live rows of both.
    void seedProfile() {
        // The folder has to exist first, since the catalogue side file and the live database below
        // are both given it as their place.
        ASSERT_TRUE(QDir().mkpath(profileFolder()));
        LibraryStore store(kProfile, clock);
        // Only "a" and "b" are ever listed here. Rows below that name "gone" are orphans for that
        // reason alone.
        runTask(
            store.saveSources({sourceOf(QStringLiteral("a"), IptvSourceType::m3u, QStringLiteral("Alpha")),
                               sourceOf(QStringLiteral("b"), IptvSourceType::m3u, QStringLiteral("Beta"))}));
        runTask(store.saveHistory({itemOf(QStringLiteral("h1"), MediaOrigin::iptvM3u, QStringLiteral("a")),
                                   itemOf(QStringLiteral("demo-h"), MediaOrigin::localFile, std::nullopt)}));
        runTask(
            store.saveWatchlist({itemOf(QStringLiteral("w1"), MediaOrigin::iptvM3u, QStringLiteral("b")),
                                 itemOf(QStringLiteral("demo-w"), MediaOrigin::localFile, std::nullopt)}));
        runTask(
            store.saveLocalMedia({itemOf(QStringLiteral("l1"), MediaOrigin::localFile, std::nullopt),
                                  itemOf(QStringLiteral("demo-l"), MediaOrigin::localFile, std::nullopt)}));
        // With "b" marked as done, "a" is the one source still to page, which gives the later
        // deep-sync pass something to look at.
        runTask(store.saveDeepSyncedSourceIds({QStringLiteral("b")}));
        // The two pin lists hold the same ids in opposite order, so the orphan stands first in one
        // and last in the other. Both must shrink to "ch-a".
        runTask(store.saveFavoriteChannelIds({QStringLiteral("ch-gone"), QStringLiteral("ch-a")}));
        runTask(store.saveRecentChannelIds({QStringLiteral("ch-a"), QStringLiteral("ch-gone")}));
        CatalogSideFile side([folder = profileFolder()] { return folder; }, CatalogPreferenceFallback{});
        // Three kinds of owner: "c1" has a listed source, "c2" one that is not listed, "c3" none
        // at all. Having no source is not the same as having lost it, so a prune must drop "c2"
        // and keep "c3".
        runTask(side.saveCatalog(
            {itemOf(QStringLiteral("c1"), MediaOrigin::customCatalog, QStringLiteral("a")),
             itemOf(QStringLiteral("c2"), MediaOrigin::customCatalog, QStringLiteral("gone")),
             itemOf(QStringLiteral("c3"), MediaOrigin::customCatalog, std::nullopt)}));
        LiveChannelDb live(kProfile, profileFolder(), &clock);
        runTask(live.replaceSourceLive({liveChannel(QStringLiteral("ch-a"), QStringLiteral("a"))}, {}, {},
                                       QStringLiteral("a")));
        runTask(live.replaceSourceLive({liveChannel(QStringLiteral("ch-gone"), QStringLiteral("gone"))}, {},
                                       {}, QStringLiteral("gone")));
        // This handle is closed before a test builds the library, which opens the live rows of the
        // same profile itself.
        live.close();
    }

    // Overwrites the stored list with text that does not parse, so it has to run after
    // seedProfile(), whose saveSources() would otherwise put a readable list back.
    void damageSources() { runTask(prefs->setString(u"profile.p1.iptv_sources"_s, u"{not a list"_s)); }
    // Credentials live in the secret store and not in the preferences, so the damage goes there.
    // The test then sees one section fail while the source list stays readable.
    void damageSimkl() {
        runTask(SecretStore::instance()->write(u"profile.p1.simkl_credentials"_s, u"{broken"_s));
    }

    std::unique_ptr<LibraryProvider> makeHookedLibrary() {
        auto lib = makeLibrary(kProfile);
        lib->history().setRunsTrackerJobs(true);
        // The connection has no receiver object and captures the fixture, so it lasts as long as
        // the library's trackers do. The library must therefore go before the fixture, which holds
        // for one owned by a test body.
        QObject::connect(&lib->trackers(), &TrackersTheme::startupJobStarted,
                         [this](StartupTrackerJob job) { hooks.trackerJobs.push_back(job); });
        return lib;
    }

    // The reasons of the idle source syncs queued, from their log lines.
    static QStringList idleSyncReasons(const LogCapture& log) {
        QStringList reasons;
        // The reason is the text from the end of this head up to the next space, so a line that
        // goes on with "bootstrap" and further fields yields just "bootstrap".
        const QString head = u"idle-source-sync enqueue reason="_s;
        for (const QString& line : log.messages(u"source"))
            if (line.startsWith(head)) reasons.append(line.mid(head.size()).section(u' ', 0, 0));
        return reasons;
    }
    // Passes over the sources still to page, whether or not one was pending.
    static int deepSyncPasses(const LogCapture& log) {
        // Each line adds at most one, since the two prefixes are joined by a logical or before the
        // sum.
        int n = 0;
        for (const QString& line : log.messages(u"sync"))
            n += line.startsWith(u"deep-sync-pending enqueue"_s) ||
                 line.startsWith(u"deep-sync-pending skip"_s);
        return n;
    }

    // Runs the start-up up to the end of its deferred stage.
    void bootstrapToDeferredDone(LibraryProvider& lib) {
        // The three steps depend on their order. The critical path ends first, then the fake clock
        // must cover the 48 ms delay of the deferred stage, and only then can its end be awaited:
        // without the advance nothing would start the stage.
        runTask(lib.startup().bootstrap());
        timers.advance(std::chrono::milliseconds(48));
        runTask(lib.startup().bootstrapDeferredFinished());
    }

    // Counts what the recording writer has gathered since the list was last cleared. A test that
    // builds several libraries in a loop has to clear the list itself to get a count per case.
    int catalogWrites() const {
        int n = 0;
        for (const auto& w : persistence->writes)
            n += w.target == PersistTarget::catalog ? 1 : 0;
        return n;
    }

    // Lives as long as the fixture, so a test that loops over cases resets it at the top of each
    // round.
    HookLog hooks;
};

// Follows one start-up from the critical path to the end of the deferred stage, and checks the
// result both in memory and in the stores. A prune that only changed memory would let the orphans
// return at the next start.
TEST_F(LibraryBootstrap, ASeededProfileStartsInPhasesAndDropsWhatBelongsToNoSource) {
    seedProfile();
    auto lib = makeHookedLibrary();
    auto changes = countChanges(*lib);
    // Installed after the library is built and before bootstrap(), so the first start-up line is
    // captured too.
    LogCapture log;
    EXPECT_TRUE(lib->startup().loading());
    runTask(lib->startup().bootstrap());
    // The first notification before any read, the second at the end of the critical path.
    EXPECT_FALSE(lib->startup().loading());
    EXPECT_EQ(*changes, 2);
    // The number of timed steps is exact: a step added to the start-up or taken out of it has to
    // be matched here.
    EXPECT_EQ(lib->startup().startupTimings().size(), 29);
    EXPECT_EQ(lib->sources().sources().size(), 2);
    EXPECT_FALSE(lib->startup().bootstrapDeferredDone());
    // The delay is tested at its edge: after 47 ms nothing has finished, and the one further
    // millisecond makes 48 and releases the stage.
    timers.advance(std::chrono::milliseconds(47));
    EXPECT_FALSE(lib->startup().bootstrapDeferredDone());
    timers.advance(std::chrono::milliseconds(1));
    // The timer only starts the stage. Its reads and prunes go on after that, so the end is
    // awaited before any result is checked.
    runTask(lib->startup().bootstrapDeferredFinished());
    EXPECT_FALSE(lib->sync().error().has_value()) << lib->sync().error().value_or(QString()).toStdString();

    const QStringList phases = {
        u"storage read in "_s,
        u"critical path done in "_s,
        u"phase=prefs in "_s,
        u"live db early-enable listings=true sources=2"_s,
        u"phase=credentials in "_s,
        u"phase=caches in "_s,
        u"phase=settings in "_s,
        u"phase=catalog in "_s,
        u"phase=livePins in "_s,
        u"phase=vodDisk deferred (idle/demand)"_s,
        u"post-reveal work armed (waiting Accueil settle)"_s,
        u"deferred done in "_s,
    };
    // Only lines that begin with a listed prefix are gathered, so other start-up lines may come
    // and go. A listed phase that is missing, repeated or out of order still makes the lists
    // differ. No prefix begins another one, so a line adds one entry at most.
    QStringList seen;
    for (const QString& line : log.messages(u"bootstrap")) {
        for (const QString& p : phases)
            if (line.startsWith(p)) seen.append(p);
    }
    EXPECT_EQ(seen, phases);
    const QStringList lines = log.messages(u"bootstrap");
    // Three catalogue items were seeded, and the line must report two. The prune of "c2" therefore
    // happens before the phase is logged, and the live database is already open by then.
    const auto catalogLine = std::find_if(lines.begin(), lines.end(),
                                          [](const QString& l) { return l.startsWith(u"phase=catalog"); });
    ASSERT_NE(catalogLine, lines.end());
    EXPECT_TRUE(catalogLine->contains(u" items=2 liveDb=true at="_s)) << catalogLine->toStdString();

    // The catalogue lost the item of the vanished source and was saved once; its live rows went.
    EXPECT_EQ(idsOf(lib->catalog()), (QStringList{u"c1"_s, u"c3"_s}));
    // Exactly one write: the prune saves its result, and no later phase saves the catalogue again.
    EXPECT_EQ(catalogWrites(), 1);
    EXPECT_TRUE(lib->live().hasLiveDb());
    EXPECT_EQ(sorted(runTask(lib->liveDb().listSourceIds())), QStringList{u"a"_s});
    // Its pinned channels went too; the others are read back as channels.
    EXPECT_EQ(lib->live().pins().favoriteChannelIds(), QStringList{u"ch-a"_s});
    EXPECT_EQ(lib->live().pins().recentChannelIds(), QStringList{u"ch-a"_s});
    // Read back through the store, which shows that the shortened pin list was saved and not just
    // held in memory.
    EXPECT_EQ(runTask(lib->store().loadFavoriteChannelIds()), QStringList{u"ch-a"_s});
    EXPECT_EQ(idsOf(lib->live().pins().favoriteChannels()), QStringList{u"ch-a"_s});
    EXPECT_EQ(idsOf(lib->live().pins().recentChannels()), QStringList{u"ch-a"_s});
    // Demo samples are gone from memory and from the store.
    EXPECT_EQ(idsOf(lib->localMedia()), QStringList{u"l1"_s});
    EXPECT_EQ(idsOf(lib->history().history()), QStringList{u"h1"_s});
    EXPECT_EQ(idsOf(lib->watchlist()), QStringList{u"w1"_s});
    EXPECT_EQ(idsOf(runTask(lib->store().loadWatchlist())), QStringList{u"w1"_s});
    // A profile with sources counts as onboarded; the trigger file watcher runs.
    EXPECT_TRUE(lib->onboardingCompleted());
    // The seed never stores this flag, so a stored true can only come from the start-up having
    // found sources.
    EXPECT_TRUE(runTask(lib->store().loadOnboardingCompleted()));
    EXPECT_TRUE(lib->hasAgentSyncTrigger());
    EXPECT_TRUE(lib->startup().sourcesLoaded());
    // The live database is in use: no in-memory index is built.
    timers.advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(lib->live().hasLiveDb());
    EXPECT_EQ(lib->live().store().liveIndexRevision(), 0);
    runTask(lib->dispose());
}

// A source whose first sync never ended (the program was killed during it) has no sync time:
// the next start syncs it first thing, before the idle schedule's first wave, and leaves the
// synced and the disabled ones to that schedule.
TEST_F(LibraryBootstrap, AFirstSyncCutOffIsSyncedFirstAtTheNextStart) {
    ASSERT_TRUE(QDir().mkpath(profileFolder()));
    {
        LibraryStore store(kProfile, clock);
        // The three sources differ in one respect each: "cut" has no sync time, "done" has one,
        // and "off" is disabled and has none. The last shows that a missing time alone is not
        // enough to be resumed.
        IptvSource::Fields synced;
        synced.lastSyncedAt = clock.now();
        synced.channelCount = 3;
        IptvSource::Fields off;
        off.enabled = false;
        runTask(store.saveSources({sourceOf(u"cut"_s, IptvSourceType::m3u, u"Cut"_s),
                                   sourceOf(u"done"_s, IptvSourceType::m3u, u"Done"_s, synced),
                                   sourceOf(u"off"_s, IptvSourceType::m3u, u"Off"_s, off)}));
    }
    auto lib = makeLibrary(kProfile);
    // Filled by both the sync hook and the log callback, so the order between a sync and an idle
    // wave can be read from one list.
    QStringList events;
    // Stands in for the real sync. The lambda is itself a coroutine that reaches its captures
    // through the stored hook, and it ends without suspending, so those captures are used only
    // during the call. The id and the reason are taken by value.
    lib->sync().syncSourceHook = [&](QString id, bool, bool, QString reason) -> QCoro::Task<> {
        events.append(u"sync " + id + u' ' + reason);
        co_return;
    };
    LogCapture log([&](const CapturedLine& line) {
        if (line.tag == u"bg" && line.message.startsWith(u"idle-source-sync start"_s))
            events.append(u"idle wave"_s);
    });
    // Reported before the start-up, so the work after the reveal does not first wait for its long
    // cap.
    lib->markHomeRevealSettled(u"test"_s);
    bootstrapToDeferredDone(*lib);
    spin();
    EXPECT_EQ(events, QStringList{u"sync cut resume-first-sync"_s});
    // The idle schedule comes after, on its own delay.
    for (int second = 0; second < 60 && !events.contains(u"idle wave"_s); ++second) {
        timers.advance(std::chrono::seconds(1));
        spin();
    }
    // Checked with an assertion, since at(1) below needs a second entry.
    ASSERT_GE(events.size(), 2) << events.join(u", "_s).toStdString();
    EXPECT_EQ(events.first(), u"sync cut resume-first-sync"_s);
    EXPECT_EQ(events.at(1), u"idle wave"_s);
    runTask(lib->dispose());
}

// Nothing is seeded, and the profile folder is not created either, so every section is read from a
// store without values. That must end as a normal start with zero counts and no error.
TEST_F(LibraryBootstrap, AnEmptyProfileCompletesWithoutASlowestSuffix) {
    auto lib = makeHookedLibrary();
    LogCapture log;
    bootstrapToDeferredDone(*lib);
    EXPECT_FALSE(lib->startup().loading());
    EXPECT_FALSE(lib->sync().error().has_value());
    const QStringList lines = log.messages(u"bootstrap");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(u"storage read in "_s));
    EXPECT_FALSE(lines.first().contains(u"slowest="_s)) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith(u"sources=0 history=0 watchlist=0 downloads=0"_s))
        << lines.first().toStdString();
    // No sources: not onboarded, and no channel to index.
    EXPECT_FALSE(lib->onboardingCompleted());
    // The same 400 ms as in the seeded test, with the opposite setting: here the fingerprint
    // becomes "0" for zero channels, and still no index exists.
    timers.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(lib->live().store().liveIndexFingerprint(), u"0"_s);
    EXPECT_FALSE(lib->live().store().hasLiveIndex());
    runTask(lib->dispose());
}

TEST_F(LibraryBootstrap, PostRevealWorkWaitsForTheRevealOrItsCap) {
    struct Case {
        const char* name;
        bool revealFirst; // the home screen reports before the deferred stage arms the work
        // With no report from the home screen the cap of 14000 ms runs out first and 700 ms
        // follow, 14700 ms in all. With an early report only the 700 ms remain.
        int64_t waitMs;   // from the end of the deferred stage to the start of the work
        QString reason;
    };
    const Case cases[] = {
        {"the cap runs out", false, 14000 + 700, u"timeout"_s},
        {"the reveal came first", true, 700, u"already-settled"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks = {};
        // Seeded again for each case, because the library of the case before has already pruned
        // and saved this same profile.
        seedProfile();
        auto lib = makeHookedLibrary();
        if (c.revealFirst) lib->markHomeRevealSettled(u"reveal"_s);
        LogCapture log;
        bootstrapToDeferredDone(*lib);
        const QString startLine = u"post-reveal work start reason="_s + c.reason;
        // Stops one millisecond short, at 14699 or 699 ms, so that work starting too early is
        // caught as well as work starting too late.
        timers.advance(std::chrono::milliseconds(c.waitMs - 1));
        EXPECT_EQ(log.find(startLine), nullptr);
        EXPECT_TRUE(idleSyncReasons(log).isEmpty());
        timers.advance(std::chrono::milliseconds(1));
        spin();
        EXPECT_NE(log.find(startLine), nullptr);
        EXPECT_EQ(idleSyncReasons(log), QStringList{u"bootstrap"_s});
        // A single pass, and "b" is still the only source marked as paged after it.
        EXPECT_EQ(deepSyncPasses(log), 1);
        EXPECT_EQ(sorted(lib->sources().deepSyncedSourceIds()), QStringList{u"b"_s});
        // No account is signed in: only the relinks are queued, normal ones before low ones.
        timers.advance(std::chrono::milliseconds(60000));
        spin();
        const std::vector<StartupTrackerJob> ranked = hooks.trackerJobs;
        // The high one first, then the normal ones, then the low ones, each group in start order.
        EXPECT_EQ(ranked, (std::vector<StartupTrackerJob>{
                              StartupTrackerJob::plexWatchlistSync,
                              StartupTrackerJob::traktWatchlistRelink,
                              StartupTrackerJob::plexWatchlistRelink,
                              StartupTrackerJob::letterboxdWatchlistRelink,
                              StartupTrackerJob::serializdRelink,
                              StartupTrackerJob::betaseriesRelink,
                              StartupTrackerJob::simklRelink,
                              StartupTrackerJob::simklPlanRelink,
                          }));
        runTask(lib->dispose());
    }
}

// Only the Simkl credentials are broken. The error must show both on the sync theme and in the
// log, while the other sections and the prunes behave as in an undamaged start.
TEST_F(LibraryBootstrap, ADamagedSectionIsReportedAndTheStartupGoesOn) {
    seedProfile();
    damageSimkl();
    auto lib = makeHookedLibrary();
    LogCapture log;
    bootstrapToDeferredDone(*lib);
    EXPECT_FALSE(lib->startup().loading());
    ASSERT_TRUE(lib->sync().error().has_value());
    bool reported = false;
    // Matched by its beginning among the error lines alone, so the detail that follows the section
    // name is left open.
    for (const QString& line : log.messages(LogLevel::Error))
        reported = reported || line.startsWith(u"read simkl failed"_s);
    EXPECT_TRUE(reported);
    // The rest was read and the deferred stage went through to its end.
    EXPECT_FALSE(lib->startup().sectionState().trackers.simkl.isAuthenticated());
    EXPECT_EQ(idsOf(lib->history().history()), QStringList{u"h1"_s});
    EXPECT_EQ(idsOf(lib->catalog()), (QStringList{u"c1"_s, u"c3"_s}));
    EXPECT_NE(log.find(u"post-reveal work armed (waiting Accueil settle)"_s), nullptr);
    EXPECT_TRUE(lib->hasAgentSyncTrigger());
    runTask(lib->dispose());
}

// An unreadable list is not an empty one. It leaves open which sources exist, so no row can be
// called an orphan: "c2" and the live rows of "gone" stay, unlike in the readable start.
TEST_F(LibraryBootstrap, AnUnreadableSourceListPrunesNothingAndStartsNoSync) {
    seedProfile();
    damageSources();
    auto lib = makeHookedLibrary();
    LogCapture log;
    bootstrapToDeferredDone(*lib);
    EXPECT_FALSE(lib->startup().loading());
    ASSERT_TRUE(lib->sync().error().has_value());
    EXPECT_TRUE(lib->sources().sourcesUnreadable());
    EXPECT_FALSE(lib->startup().sourcesLoaded());
    // The catalogue and the live rows stay as stored; nothing was written over.
    EXPECT_EQ(idsOf(lib->catalog()), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s}));
    EXPECT_EQ(catalogWrites(), 0);
    EXPECT_EQ(sorted(runTask(lib->liveDb().listSourceIds())), (QStringList{u"a"_s, u"gone"_s}));
    EXPECT_EQ(runTask(lib->store().loadDeepSyncedSourceIds()), QStringList{u"b"_s});
    // Not taken for a profile without sources either.
    EXPECT_FALSE(lib->onboardingCompleted());
    // A start that read its sources has the watcher by this point, so its absence belongs to the
    // unreadable list and not to the timing.
    EXPECT_FALSE(lib->hasAgentSyncTrigger());
    // 14000 plus 700 ms, the full wait without a reveal. The work does start then, yet it queues
    // no idle sync and logs no deep-sync pass, not even a skipped one.
    timers.advance(std::chrono::milliseconds(14700));
    spin();
    EXPECT_NE(log.find(u"post-reveal work start reason=timeout"_s), nullptr);
    EXPECT_TRUE(idleSyncReasons(log).isEmpty());
    EXPECT_EQ(deepSyncPasses(log), 0);
    runTask(lib->dispose());
}

TEST_F(LibraryBootstrap, DemoSamplesArePurgedAndCleanListsAreNotSaved) {
    struct Case {
        const char* name;
        QList<MediaItem> local, history, watchlist;
        std::vector<PersistTarget> writes; // through the write-behind writer
        bool watchlistSaved;
    };
    // Both items are local files and differ only in their id, so the purge has to go by the
    // "demo-" id and not by the origin.
    const MediaItem demo = itemOf(u"demo-1"_s, MediaOrigin::localFile, std::nullopt);
    const MediaItem kept = itemOf(u"x"_s, MediaOrigin::localFile, std::nullopt);
    // The local media and the history are saved through the writer, in that order. My list goes
    // straight to the store, which is why it has a flag of its own and never shows in the expected
    // writes.
    const Case cases[] = {
        {"nothing to purge", {kept}, {kept}, {kept}, {}, false},
        {"samples everywhere",
         {demo, kept},
         {kept, demo},
         {demo},
         {PersistTarget::localMedia, PersistTarget::history},
         true},
        {"only my list", {kept}, {kept}, {demo, kept}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persistence->writes.clear();
        auto lib = makeLibrary(kProfile);
        lib->history().setRunsTrackerJobs(true);
        // Two copies serve as a marker. If the purge saves nothing, the store still holds 2; if it
        // saves, the count becomes that of the list in memory, 0 for a list of just the sample and
        // 1 for the mixed one. Neither can be mistaken for 2.
        runTask(lib->store().saveWatchlist({kept, kept}));
        lib->history().setHistory(c.history);
        lib->setWatchlist(c.watchlist);
        const QList<MediaItem> cleaned = runTask(lib->startup().purgeDemoSamples(c.local));
        EXPECT_EQ(idsOf(cleaned), QStringList{u"x"_s});
        EXPECT_FALSE(idsOf(lib->history().history()).contains(u"demo-1"_s));
        EXPECT_FALSE(idsOf(lib->watchlist()).contains(u"demo-1"_s));
        std::vector<PersistTarget> writes;
        for (const auto& w : persistence->writes)
            writes.push_back(w.target);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(runTask(lib->store().loadWatchlist()).size(),
                  c.watchlistSaved ? idsOf(lib->watchlist()).size() : 2);
        runTask(lib->dispose());
    }
}

// Disposes of the library at two points of the start-up, then lets far more time pass than the
// start-up needs. A timer or a coroutine that outlived the disposal would show in the log.
TEST_F(LibraryBootstrap, ADisposalDuringTheStartupStopsItQuietly) {
    struct Case {
        const char* name;
        bool insideDeferred; // disposed at the deferred stage's first yield, else before its delay ran out
    };
    const Case cases[] = {
        {"before the deferred stage", false},
        {"inside the deferred stage", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedProfile();
        auto lib = makeHookedLibrary();
        LogCapture log;
        runTask(lib->startup().bootstrap());
        // The disposal can begin inside a callback that cannot await it, so its task is parked
        // here and awaited later, outside the callback.
        std::optional<QCoro::Task<>> flush;
        if (c.insideDeferred) {
            // No database work is under way at that yield, so nothing outlives the object.
            scheduler.onYield = [&](const RecordingFrameScheduler::Yield&) {
                // The stage may yield more than once, and the check keeps the disposal to the
                // first yield.
                if (!flush) flush.emplace(lib->dispose());
            };
            timers.advance(std::chrono::milliseconds(48));
            // The end of the stage must be signalled even when it was cut short, or this wait
            // would not return.
            runTask(lib->startup().bootstrapDeferredFinished());
        } else {
            flush.emplace(lib->dispose());
            // The delay runs out on a library already being disposed of, and must not start the
            // stage.
            timers.advance(std::chrono::milliseconds(48));
        }
        // The callback refers to locals of this round, so it is removed before they go.
        scheduler.onYield = {};
        ASSERT_TRUE(flush.has_value());
        runTask(std::move(*flush));
        spin();
        lib.reset();
        // Twenty seconds exceed the longest wait of the start-up, 48 ms plus 14700 ms, so anything
        // still armed would have fired by now, with the library already destroyed.
        timers.advance(std::chrono::milliseconds(20000));
        spin();
        for (const QString& line : log.messages(u"bootstrap")) {
            EXPECT_FALSE(line.startsWith(u"phase=prefs"_s)) << line.toStdString();
            EXPECT_FALSE(line.startsWith(u"deferred done"_s)) << line.toStdString();
            EXPECT_FALSE(line.startsWith(u"post-reveal work start"_s)) << line.toStdString();
        }
        EXPECT_TRUE(idleSyncReasons(log).isEmpty());
    }
}

} // namespace
} // namespace zelv::test
