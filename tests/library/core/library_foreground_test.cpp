/*
 * Takes a library through window blur and focus, app background and foreground, a UI stall, memory
 * pressure and disposal, and checks which work it drops, holds back or resumes. The tests move
 * time by hand through timers and clock and run idle work with scheduler.runIdle(), so delays are
 * checked without waiting. Results are read from the library's state and from log lines. A
 * LogCapture is usually created after the setup, so that it sees only the step under test. Log
 * texts are compared literally, so rewording a message in the library means changing it here too.
 */
#include "library_test_env.h"

#include "foundation/async/promise.h"
#include "foundation/background/background_action_queue.h"
#include "foundation/diagnostics/zelv_log.h"
#include "ingest/sync_worker/sync_scheduler.h"
#include "library/core/not_built_calls.h"
#include "library/guide/library_epg.h"
#include "library/history/history_theme.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/sync/source_sync_handle.h"
#include "library/vod/vod_theme.h"

#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

using LibraryForeground = LibraryTestEnv;
using std::chrono::milliseconds;

// A job body that finishes at once, for tests where only a job's tag and its place in the queue
// matter.
QCoro::Task<> nothing() {
    co_return;
}

// Returns the tag's messages that begin with start, in the order logged, or an empty list if there
// are none.
QStringList linesWith(const LogCapture& log, QStringView tag, QStringView start) {
    QStringList out;
    for (const QString& m : log.messages(tag))
        if (m.startsWith(start)) out << m;
    return out;
}

IptvSource xtream(const QString& id) {
    return sourceOf(id, IptvSourceType::xtream, id);
}

// Reports a worker as running or not just as the test chose. cancel does nothing, so cancelling
// does not change the answer.
class FakeSyncClient final : public SourceSyncHandle {
public:
    explicit FakeSyncClient(bool running) : running(running) {}
    void cancel() override {}
    bool workerRunning() const override { return running; }
    bool running;
};

// The thaw after a focus lasts 400 ms. The first one is cut off by a blur at 150 ms and must leave
// nothing behind, while the second runs to its end and releases the notification.
TEST_F(LibraryForeground, FocusBlurFocusWithinTheThawWritesOneThawDoneAndDeliversTheHeldNotification) {
    auto lib = makeLibrary();
    auto changes = countChanges(*lib);
    lib->setDesktopShellActive(false);
    LogCapture log;
    lib->setDesktopShellActive(true);
    EXPECT_TRUE(lib->shellThawing());
    EXPECT_FALSE(lib->allowIdleBackgroundWork());
    lib->notifyListenersAfterIdle(); // held by the thaw
    timers.advance(milliseconds(150));
    lib->setDesktopShellActive(false); // cancels the thaw; the notification stays held
    EXPECT_FALSE(lib->shellThawing());
    // 150 + 300 = 450 ms since the first focus, so an end of thaw that was still scheduled would
    // have fired by now.
    timers.advance(milliseconds(300)); // past the first thaw's end
    // Running the idle work first shows that the library itself holds the notification, and that
    // it is not just waiting in the idle scheduler.
    scheduler.runIdle();
    EXPECT_EQ(*changes, 0);
    EXPECT_TRUE(linesWith(log, u"lifecycle", u"shell thaw done").isEmpty());
    lib->setDesktopShellActive(true);
    // 399 ms and then 1 ms pin the end to exactly 400 ms after the second focus.
    timers.advance(milliseconds(399));
    EXPECT_TRUE(lib->shellThawing());
    EXPECT_TRUE(linesWith(log, u"lifecycle", u"shell thaw done").isEmpty());
    timers.advance(milliseconds(1));
    EXPECT_FALSE(lib->shellThawing());
    EXPECT_TRUE(lib->allowIdleBackgroundWork());
    EXPECT_EQ(linesWith(log, u"lifecycle", u"shell thaw start"),
              QStringList({QStringLiteral("shell thaw start reason=focus"),
                           QStringLiteral("shell thaw start reason=focus")}));
    EXPECT_EQ(linesWith(log, u"lifecycle", u"shell thaw done"),
              QStringList{QStringLiteral("shell thaw done reason=focus")});
    // The end of the thaw leaves delivery to idle work, which the test has to run. Two thaws still
    // give a single change, because only one notification was held.
    scheduler.runIdle();
    EXPECT_EQ(*changes, 1);
    timers.advance(milliseconds(2000)); // no stray thaw end later
    EXPECT_EQ(linesWith(log, u"lifecycle", u"shell thaw done").size(), 1);
    runTask(lib->dispose());
}

// The same blur with and without a manual-sync hold. Without it, the two idle jobs go and
// simkl-sync stays; with it, the blur is ignored and the shell remains active.
TEST_F(LibraryForeground, ABlurDropsOpportunisticJobsUnlessAManualSyncHoldsTheFocus) {
    struct Case {
        const char* name;
        bool hold;
        bool shellAfter;
        QStringList pendingAfter;
        int generationAfter;
        const char* line;
    };
    const Case cases[] = {
        {"a plain blur",
         false,
         false,
         {QStringLiteral("simkl-sync")},
         1,
         "shell blur deferredIndex=false droppedIdle=2 queuePending=1 idleGen=1"},
        {"a blur during a manual-sync hold",
         true,
         true,
         {QStringLiteral("simkl-sync"), QStringLiteral("idle-source-sync"), QStringLiteral("idle-vod-warm")},
         0,
         "ignore shell blur during manual sync hold n=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lib = makeLibrary();
        // A paused queue keeps the jobs pending, so their tags can be read after the blur.
        lib->backgroundQueue().setPaused(true);
        std::vector<QCoro::Task<>> jobs;
        jobs.push_back(lib->backgroundQueue().enqueue([] { return nothing(); }, QStringLiteral("simkl-sync"),
                                                      BackgroundPriority::high));
        for (const char* tag : {"idle-source-sync", "idle-vod-warm"})
            jobs.push_back(lib->backgroundQueue().enqueue([] { return nothing(); }, QString::fromLatin1(tag),
                                                          BackgroundPriority::low));
        // The jobs were queued directly, so the flags that go with them are set by hand. A blur
        // that takes effect clears them together with the jobs.
        lib->setIdleSourceSyncQueued(true);
        lib->setIdleVodWarmQueued(true);
        if (c.hold) lib->beginManualSyncFocusHold(QStringLiteral("s"));
        LogCapture log;
        lib->setDesktopShellActive(false);
        EXPECT_EQ(lib->desktopShellActive(), c.shellAfter);
        EXPECT_EQ(lib->backgroundQueue().pendingTags(), c.pendingAfter);
        EXPECT_EQ(lib->idleGeneration(), c.generationAfter);
        // hold doubles as the expected value: the flags survive exactly when the blur is ignored.
        EXPECT_EQ(lib->idleSourceSyncQueued(), c.hold);
        EXPECT_EQ(lib->idleVodWarmQueued(), c.hold);
        EXPECT_TRUE(log.messages(u"desktop").contains(QString::fromLatin1(c.line)))
            << log.messages(u"desktop").join(u'\n').toStdString();
        runTask(lib->dispose());
    }
}

// Going to the background must save pending changes and pause the queue at once. Coming back must
// also repair a shell still marked inactive because its focus event was lost.
TEST_F(LibraryForeground, BackgroundPausesAndFlushesForegroundRecoversTheShellAndResumes) {
    auto lib = makeLibrary();
    lib->history().setHistory({itemOf(QStringLiteral("h"), MediaOrigin::localFile, std::nullopt)});
    // Leaves a write waiting on the write-behind timer. No timer is advanced before the check, so
    // a write found there can only come from the flush.
    lib->schedulePersist(PersistTarget::history);
    lib->setDesktopShellActive(false); // the focus event that would undo this gets lost
    LogCapture log;
    lib->setAppForeground(false);
    EXPECT_TRUE(lib->backgroundQueue().isPaused());
    // Written at once, not when the write-behind timer fires.
    ASSERT_EQ(persistence->writes.size(), 1u);
    EXPECT_EQ(persistence->writes[0].target, PersistTarget::history);
    EXPECT_FALSE(lib->allowIdleBackgroundWork());
    EXPECT_EQ(lib->idleGeneration(), 2); // blur, then background
    EXPECT_TRUE(log.messages(u"lifecycle")
                    .contains(QStringLiteral("background queuePending=0 deferredIndex=false idleGen=2")));

    // Drops the blur and background lines, so the exact comparisons below see only what the
    // foreground writes.
    log.clear();
    lib->setAppForeground(true);
    EXPECT_TRUE(lib->desktopShellActive());
    EXPECT_FALSE(lib->backgroundQueue().isPaused());
    // The shell was still inactive, so the foreground activates it itself and logs a warning. This
    // is the only warning expected.
    EXPECT_EQ(log.messages(LogLevel::Warning),
              QStringList{QStringLiteral("recover shell on foreground (missed onWindowFocus)")});
    // The repair starts a thaw as a focus would, then the foreground starts its own. The later one
    // replaces the first, so only reason=foreground gets a done line.
    EXPECT_EQ(linesWith(log, u"lifecycle", u"shell thaw start"),
              QStringList({QStringLiteral("shell thaw start reason=focus"),
                           QStringLiteral("shell thaw start reason=foreground")}));
    EXPECT_TRUE(
        log.messages(u"bg").contains(QStringLiteral("coalesce idle after foreground dropped=0 quiet=18s")));
    EXPECT_TRUE(
        log.messages(u"lifecycle").contains(QStringLiteral("foreground queuePending=0 deferredIndex=false")));
    timers.advance(milliseconds(400));
    EXPECT_EQ(linesWith(log, u"lifecycle", u"shell thaw done"),
              QStringList{QStringLiteral("shell thaw done reason=foreground")});
    runTask(lib->dispose());
}

TEST_F(LibraryForeground, DisposeEndsTheThawAndTheQuietPeriod) {
    auto lib = makeLibrary();
    lib->setDesktopShellActive(false);
    // This focus leaves a thaw and an idle quiet period pending, which dispose has to end.
    lib->setDesktopShellActive(true);
    LogCapture log;
    runTask(lib->dispose());
    EXPECT_FALSE(lib->shellThawing());
    EXPECT_FALSE(lib->startup().idleCoalescePending());
    // 20 seconds are longer than the 400 ms thaw and the 18 s quiet period that the foreground
    // logs, so a timer left behind would have written its line.
    timers.advance(milliseconds(20000));
    EXPECT_TRUE(linesWith(log, u"lifecycle", u"shell thaw done").isEmpty());
    EXPECT_TRUE(linesWith(log, u"bg", u"coalesce idle quiet").isEmpty());
    lib->setDesktopShellActive(false); // ignored once disposed
    EXPECT_TRUE(log.messages(u"desktop").isEmpty());
}

// Leaving the window or the app moves the running prefetches to a paused list. They restart only
// after eight unbroken seconds of focus, and only for sources that are still there and still of
// the xtream type.
TEST_F(LibraryForeground, PausedLiveCategoryPrefetchesRestartInOrderAfterEightSecondsOfFocus) {
    struct Case {
        const char* name;
        bool viaBackground;  // else a window blur
        bool blurAgainAt4s;  // the user leaves again before the restart
        bool editSources;    // x2 removed, x3 turned into a playlist meanwhile
        QStringList started; // prefetches restarted, in order
        QStringList pausedAfter;
    };
    const QStringList all{QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3")};
    const Case cases[] = {
        {"after a blur", false, false, false, all, {}},
        {"after the background", true, false, false, all, {}},
        {"not while the window is away again", false, true, false, {}, all},
        {"gone or changed sources are forgotten", false, false, true, {QStringLiteral("x1")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lib = makeLibrary();
        lib->sources().setSources(
            {xtream(QStringLiteral("x1")), xtream(QStringLiteral("x2")), xtream(QStringLiteral("x3"))});
        QStringList startedIds;
        QObject::connect(&lib->live(), &LiveTheme::livePrefetchStarted,
                         [&startedIds](const QString& id, qint64) { startedIds << id; });
        auto started = [&] { return startedIds; };
        // Inserted out of order on purpose: the paused list and the restarts are expected as x1,
        // x2, x3 all the same.
        for (const char* id : {"x3", "x1", "x2"})
            lib->liveCategoryPrefetchIds().insert(QString::fromLatin1(id));
        LogCapture log;
        if (c.viaBackground)
            lib->setAppForeground(false);
        else
            lib->setDesktopShellActive(false);
        EXPECT_TRUE(lib->liveCategoryPrefetchIds().isEmpty());
        EXPECT_EQ(lib->pausedLiveCategoryPrefetchIds(), all);
        const QString cancel = c.viaBackground
                                   ? QStringLiteral("prefetch live categories cancel on background n=3")
                                   : QStringLiteral("prefetch live categories cancel on blur n=3");
        // The whole list is compared, so the three prefetches must share one cancel line.
        EXPECT_EQ(log.messages(u"tv"), QStringList{cancel});

        if (c.viaBackground)
            lib->setAppForeground(true);
        else
            lib->setDesktopShellActive(true);
        // The sources change while the restart is waiting, so it has to look at them as they are
        // when it fires. x1 alone restarts, and the other two ids leave the paused list without a
        // start.
        if (c.editSources)
            lib->sources().setSources(
                {xtream(QStringLiteral("x1")),
                 sourceOf(QStringLiteral("x3"), IptvSourceType::m3u, QStringLiteral("x3"))});
        if (c.blurAgainAt4s) {
            timers.advance(milliseconds(4000));
            lib->setDesktopShellActive(false);
        }
        // Both ways make 7999 ms since the return: 4000 + 3999 with the second blur, 7999 without.
        // The next step reaches 8000 ms, where a restart is due unless the window has been left
        // again.
        timers.advance(milliseconds(c.blurAgainAt4s ? 3999 : 7999));
        EXPECT_TRUE(started().isEmpty());
        timers.advance(milliseconds(c.viaBackground ? 9000 : 1)); // the queue holds low work after a resume
        EXPECT_EQ(started(), c.started);
        EXPECT_EQ(lib->pausedLiveCategoryPrefetchIds(), c.pausedAfter);
        runTask(lib->dispose());
    }
}

// Two heartbeats too far apart count as a stall. The library then drops opportunistic jobs and
// logs its state in one line, with source ids cut to eight characters.
TEST_F(LibraryForeground, AStallDropsOpportunisticJobsAndWritesOneLineWithShortIds) {
    auto lib = makeLibrary();
    lib->backgroundQueue().setPaused(true);
    std::vector<QCoro::Task<>> jobs;
    // All three jobs have low priority, yet simkl-sync must survive. Whether a job is dropped
    // therefore depends on its tag, not on its priority.
    for (const char* tag : {"idle-source-sync", "tmdb-discovery", "simkl-sync"})
        jobs.push_back(lib->backgroundQueue().enqueue([] { return nothing(); }, QString::fromLatin1(tag),
                                                      BackgroundPriority::low));
    // The longer id goes in first, but the line must list abcdefgh before zz-a-ver, so its order
    // does not follow insertion.
    lib->syncingSourceIds() = {QStringLiteral("zz-a-very-long-source-id"), QStringLiteral("abcdefghi")};
    lib->epgLoadingSourceIds() = {QStringLiteral("12345678")};
    lib->vodFetchSourceIds() = {QStringLiteral("vod-source-0123456789")};
    lib->liveCategoryPrefetchIds() = {QStringLiteral("live-1")};
    lib->deepSyncingSourceIds() = {QStringLiteral("deep-sync-source")};
    lib->setDebugSyncPhase(QStringLiteral("m3u-parse"));
    lib->setSourceSyncStatus(QStringLiteral("abcdefghi"), QStringLiteral("Syncing"));
    // Two clients, one with a running worker, give syncClients=2 and syncWorkers=1 in the line.
    lib->attachSyncClient(QStringLiteral("a"), std::make_shared<FakeSyncClient>(true));
    lib->attachSyncClient(QStringLiteral("b"), std::make_shared<FakeSyncClient>(false));
    ZelvLog::currentRoute = QStringLiteral("/live");
    LogCapture log;
    // The first beat sets the reference time. The second comes 450 ms later on the test clock,
    // which is enough to count as a stall.
    UiStallWatchdog::beatForTesting();
    clock.advanceMillis(450);
    UiStallWatchdog::beatForTesting();
    // The route is shared by the whole process, so it is cleared before any check can end the test
    // early and leave it to later tests.
    ZelvLog::currentRoute.reset();

    EXPECT_EQ(lib->backgroundQueue().pendingTags(), QStringList{QStringLiteral("simkl-sync")});
    EXPECT_EQ(lib->idleGeneration(), 1);
    EXPECT_TRUE(linesWith(log, u"bg", u"coalesce overlay").isEmpty());
    const auto stall = log.tagged(u"ui-stall");
    ASSERT_EQ(stall.size(), 1u);
    EXPECT_EQ(stall[0].level, LogLevel::Warning);
    const QString& line = stall[0].message;
    EXPECT_TRUE(line.startsWith(QStringLiteral("abort idle gap="))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" dropped=2 idleGen=1 marks="))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(
        " useVodDb=false hydrated=false vodDbSources=0 syncClients=2 syncWorkers=1 shell=fg ")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(
        QStringLiteral(" fg=1 shell=1 thaw=0 quiet=0 phase=m3u-parse playlist=abcdefgh|zz-a-ver "
                       "epg=12345678 vod=vod-sour live=live-1 deep=deep-syn route=/live "
                       "status=Syncing")))
        << line.toStdString();
    for (const char* field : {" playlist=", " epg=", " vod=", " live=", " deep="}) {
        const qsizetype at = line.indexOf(QString::fromLatin1(field));
        // indexOf gives -1 for a lacking field, and cutting from there would test unrelated text.
        ASSERT_GE(at, 0) << field;
        // Takes the text from the field name to the next space: after " playlist=" that is
        // abcdefgh|zz-a-ver, which is then split at the bars.
        const QString ids = line.mid(at + qsizetype(strlen(field))).section(u' ', 0, 0);
        for (const QString& id : ids.split(u'|', Qt::SkipEmptyParts))
            EXPECT_LE(id.size(), 8) << field << id.toStdString();
    }
    runTask(lib->dispose());
}

// Holds the process's sync queue busy with one job until released.
QCoro::Task<SyncJobResult> holdUntil(Promise<> release) {
    // The promise is taken by value, so the suspended coroutine keeps its own copy and does not
    // depend on the lambda that started it.
    co_await release;
    co_return SyncJobResult{};
}
// job has a value only while the queue is held, and releaseScheduler uses that to tell whether
// there is anything to do.
struct BusyScheduler {
    Promise<> release;
    std::optional<QCoro::Task<SyncJobResult>> job;
};
// One state for the whole test process, just like the scheduler it blocks.
BusyScheduler& busy() {
    static BusyScheduler b;
    return b;
}
// Each call needs a releaseScheduler before the next one. A second call would replace the promise,
// and nothing could then complete the first job, which would block the queue for good.
void busyScheduler() {
    busy().release = Promise<>();
    // The job receives a copy. Completing the promise kept in busy() must wake it, so this relies
    // on copies sharing one state.
    Promise<> release = busy().release;
    busy().job.emplace(SyncScheduler::instance().enqueue([release] { return holdUntil(release); },
                                                         QStringLiteral("test:busy")));
}
// Does nothing if the queue is not held, so the test can call it after every case.
void releaseScheduler() {
    if (!busy().job) return;
    // The promise has to be completed before the wait: the job is waiting for it, so the other
    // order would never end.
    busy().release.complete();
    runTask(std::move(*busy().job));
    busy().job.reset();
}

// The pending indexes run only if nothing else needs the machine. Each case after the first adds
// one obstacle or takes away one condition, and the last part reaches the same work through a real
// focus.
TEST_F(LibraryForeground, PostHydrateIndexesResumeOnlyWhenNothingCompetes) {
    struct Case {
        const char* name;
        std::function<void(LibraryProvider&)> arrange;
        bool runs;
        const char* line; // "" for none
        // Defaults to true so that only the case about hydration has to name it.
        bool hydrated = true;
    };
    const Case cases[] = {
        {"all clear", [](LibraryProvider&) {}, true, "post-hydrate indexes resume after focus"},
        {"a guide load runs", [](LibraryProvider& l) { l.epgLoadingSourceIds().insert(QStringLiteral("g")); },
         false, "post-hydrate indexes wait for guide"},
        {"a merged guide reload is in flight",
         [this](LibraryProvider& l) {
             // A guide feed of an XMLTV source: its reload is on its way to the guide database.
             IptvSource::Fields guide;
             guide.epgUrl = QStringLiteral("/nowhere/guide.xml");
             l.sources().setSources(
                 {sourceOf(QStringLiteral("g"), IptvSourceType::xmltv, QStringLiteral("G"), guide)});
             l.epg().requestMergedXmltvReload(QStringLiteral("test"));
             // The reload waits out a debounce. Advancing by exactly that long starts it, and the
             // check that follows makes sure the case really has a reload in flight.
             timers.advance(LibraryEpg::kReloadDebounce);
             EXPECT_TRUE(l.epg().mergedGuideReloadInFlight());
         },
         false, "post-hydrate indexes wait for guide"},
        {"the sync scheduler is busy", [](LibraryProvider&) { busyScheduler(); }, false, ""},
        {"a manual sync holds the focus",
         [](LibraryProvider& l) { l.beginManualSyncFocusHold(QStringLiteral("s")); }, false, ""},
        {"playback", [](LibraryProvider& l) { l.setPlaybackActive(true); }, false, ""},
        {"not hydrated", [](LibraryProvider&) {}, false, "", false},
        {"nothing pending", [](LibraryProvider& l) { l.vod().setPostHydrateIndexesPending(false); }, false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lib = makeLibrary();
        lib->vod().setPostHydrateIndexesPending(true);
        // Enabling the database is what makes the library hydrated. It is finished before the log
        // capture starts, so its own messages do not count.
        if (c.hydrated) runTask(lib->vod().enableVodDb(QStringLiteral("test")));
        c.arrange(*lib);
        LogCapture log;
        lib->resumePostHydrateIndexesIfNeeded();
        // Let go right after the call under test, so the shared queue is free for dispose and the
        // next case.
        releaseScheduler();
        // Running them clears the mark and starts the group index's pass over the database.
        const QStringList lines = log.messages(u"vod");
        EXPECT_EQ(lines.filter(QStringLiteral("post-hydrate -> group+variant indexes")).size(),
                  c.runs ? 1 : 0);
        if (c.runs) EXPECT_FALSE(lib->vod().postHydrateIndexesPending());
        // value(0) gives a default QString if nothing was logged, where at(0) would fail on the
        // empty list. The message about resuming or waiting must also be the first one under this
        // tag.
        EXPECT_EQ(lines.value(0), QString::fromLatin1(c.line));
        runTask(lib->dispose());
    }

    // Focus holds them back for the thaw and runs them at its end.
    auto lib = makeLibrary();
    lib->vod().setPostHydrateIndexesPending(true); // running them clears it
    runTask(lib->vod().enableVodDb(QStringLiteral("test")));
    LogCapture log;
    // Reads the log anew at each call, so the same lambda counts the runs before and after the
    // thaw.
    const auto runs = [&log] {
        return log.messages(u"vod").filter(QStringLiteral("post-hydrate -> group+variant indexes")).size();
    };
    lib->setDesktopShellActive(false);
    lib->setDesktopShellActive(true);
    EXPECT_EQ(runs(), 0);
    timers.advance(milliseconds(400));
    EXPECT_EQ(runs(), 1);
    EXPECT_FALSE(lib->vod().postHydrateIndexesPending());
    runTask(lib->dispose());
}

// A blur with films cached but no variant index marks the build as deferred. Each return then arms
// a delayed resume, and the log gives the time away, counted from the blur.
TEST_F(LibraryForeground, ABlurDefersTheVariantIndexAndFocusReArmsItWithTheTimeAway) {
    auto lib = makeLibrary();
    lib->vod().setVodStreamCache(
        {{QStringLiteral("v"), itemOf(QStringLiteral("v"), MediaOrigin::iptvXtream, QStringLiteral("x"))}});
    const VodFamilies& families = lib->vod().families();
    LogCapture log;
    lib->setDesktopShellActive(false); // a cache without a variant index: the build waits
    EXPECT_TRUE(lib->vodIndexDeferred());
    EXPECT_FALSE(families.vodVariantIndexResumeArmed());
    // The half second shows that the time away is cut to whole seconds: 30500 ms is logged as 30s.
    timers.advance(milliseconds(30500));
    lib->setDesktopShellActive(true);
    EXPECT_TRUE(log.messages(u"vod").contains(
        QStringLiteral("variant index resume delayed 20s after focus (away=30s)")))
        << log.messages(u"vod").join(u'\n').toStdString();
    EXPECT_TRUE(families.vodVariantIndexResumeArmed());
    EXPECT_TRUE(log.messages(u"desktop")
                    .contains(QStringLiteral("shell focus blurFor=30s deferredIndex=true queuePending=0")));
    // The background cancels the armed resume; the foreground arms it again from the blur time.
    lib->setAppForeground(false);
    EXPECT_FALSE(families.vodVariantIndexResumeArmed());
    // No time has passed since the focus, so the message still says 30s. Had the background
    // restarted the count, it would say 0s.
    lib->setAppForeground(true);
    EXPECT_TRUE(log.messages(u"vod").contains(
        QStringLiteral("variant index resume delayed 20s after foreground (away=30s)")));
    EXPECT_TRUE(families.vodVariantIndexResumeArmed());
    runTask(lib->dispose());
}

// The guide's caches themselves are checked with the guide theme.
TEST_F(LibraryForeground, MemoryPressureDropsTheGuideCachesAndWritesNothing) {
    auto lib = makeLibrary();
    // Caches can be fetched again, so dropping them must not mark anything as changed or cause a
    // write.
    lib->dropTransientMemoryCaches();
    EXPECT_EQ(lib->epg().epgHttpCache().size(), 0);
    EXPECT_TRUE(persistence->writes.empty());
    EXPECT_TRUE(lib->dirtyPersistTargets().isEmpty());
    runTask(lib->dispose());
    // The call can also arrive after disposal, and it must not write then either.
    lib->dropTransientMemoryCaches();
    EXPECT_TRUE(persistence->writes.empty());
}

} // namespace
} // namespace zelv::test
