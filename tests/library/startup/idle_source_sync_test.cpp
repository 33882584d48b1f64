/*
 * Runs the library's idle source sync on fake time, with a hook in place of real syncs, and checks
 * which sources are picked, when their turns come and what makes a job give way. The hook records
 * each call and stamps the source as synced, so that it drops out of the next choice and a chain
 * of waves comes to an end. Tests set the sources, settle the home reveal where a job is to run,
 * schedule the job and then move the timers. Several delays and decisions are checked through the
 * exact log lines, so a change to a message breaks tests here.
 */
#include "library/core/library_test_env.h"

#include "foundation/background/background_action_queue.h"
#include "library/core/not_built_calls.h"
#include "library/live/live_theme.h"
#include "library/sources/source_fixtures.h"
#include "library/vod/vod_theme.h"
#include "storage/vod/vod_catalog_db.h"

#include "library/sources/source_sync_theme.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "support/log_capture.h"

#include <stdexcept>

namespace zelv::test {
namespace {

using std::chrono::milliseconds;

// Work that is done at once, for queue jobs where only their tag, priority or turn matters.
QCoro::Task<> nothing() {
    co_return;
}

// One call of the sync hook. `atMs` is the fake timers' time and `quiet` is what uiQuiet() said at
// that moment, not after the sync.
struct SyncCall {
    QString id;
    QString reason;
    int64_t atMs;
    bool quiet;
};

class IdleSourceSync : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        freshLibrary();
    }
    // Also called by tests that run several cases, each on a new library. The hook belongs to the
    // library and has to be set again each time; `failing` and `duringSync` are members of the
    // fixture and carry over.
    void freshLibrary() {
        if (lib) runTask(lib->dispose());
        calls.clear();
        lib = makeLibrary();
        lib->sync().syncSourceHook = [this](QString id, bool, bool, QString reason) {
            return record(id, reason);
        };
    }
    void TearDown() override {
        runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }

    // Like a real sync: the source gets channels and is stamped as synced now.
    QCoro::Task<> record(QString id, QString reason) {
        // Gives the source live rows, so its shelf no longer counts as empty. Without this and the
        // new time stamp, the source would be chosen again in the next wave.
        lib->live().noteLiveDbSource(id, true);
        calls.push_back({id, reason, timers.nowMillis(), lib->uiQuiet()});
        // Runs before the list is read below, so a source that a test removes here is not put back
        // by setSources.
        if (duringSync) duringSync(id);
        QList<IptvSource> next;
        for (const IptvSource& s : lib->sources().sources()) {
            IptvSource::Changes c;
            // The stamp goes to the synced source alone; the others are copied with an empty set
            // of changes.
            if (s.id() == id) c.lastSyncedAt = clock.now();
            next.append(s.copyWith(c));
        }
        lib->sources().setSources(next);
        // Throws only after the stamp, so a failed source counts as just synced too and is not
        // tried again by the next wave. As this is a coroutine, the exception reaches whoever
        // awaits the task, not the caller of the hook.
        if (failing.contains(id)) throw std::runtime_error("server down");
        co_return;
    }

    static IptvSource xtream(const QString& id) { return sourceOf(id, IptvSourceType::xtream, id); }

    QStringList ids() const {
        QStringList out;
        for (const SyncCall& c : calls)
            out << c.id;
        return out;
    }

    std::unique_ptr<LibraryProvider> lib;
    std::vector<SyncCall> calls;
    // Ids whose sync is recorded and stamped, and then fails.
    QSet<QString> failing;
    // Lets a test change the library in the middle of a sync. It may be empty.
    std::function<void(const QString&)> duringSync;
};

TEST_F(IdleSourceSync, CandidatesByTypeEmptinessAndAge) {
    const DateTime now = clock.now();
    // Works in microseconds, 3600e6 to the hour, so fractions are possible and a negative number
    // of hours gives a time in the future.
    auto hoursAgo = [&](double h) { return DateTime::fromMicros(now.micros() - int64_t(h * 3600e6), true); };
    struct Case {
        const char* id;
        IptvSourceType type;
        std::optional<double> syncedHoursAgo; // negative: in the future
        int items;                            // in the in-memory catalogue
        // Rows in the databases fill a shelf just as titles in memory do: `liveRows` stands for
        // channels and `vodRows` for films.
        bool liveRows;
        bool vodRows;
        bool candidate;
        bool enabled = true;
    };
    using T = IptvSourceType;
    // A playlist with content is left alone however old it is, and an empty one waits until its
    // last sync is more than a day old. Xtream, Stalker and media server sources are due at once
    // when empty, even after 1 hour, and when filled only once stale. Custom catalogues wait about
    // a day in both cases, and XMLTV sources, which have no shelf, go by age. A time in the future
    // counts as recent.
    const Case cases[] = {
        {"m3u-items-old", T::m3u, 200, 5, false, false, false},
        {"m3u-live-rows-old", T::m3u, 48, 0, true, false, false},
        {"m3u-empty-23h", T::m3u, 23, 0, false, false, false},
        {"m3u-empty-25h", T::m3u, 25, 0, false, false, true},
        {"m3u-empty-never", T::m3u, std::nullopt, 0, false, false, true},
        {"m3u-empty-future", T::m3u, -2, 0, false, false, false},
        {"xmltv-2h", T::xmltv, 2, 0, false, false, false},
        {"xmltv-25h", T::xmltv, 25, 0, false, false, true},
        {"xmltv-never", T::xmltv, std::nullopt, 0, false, false, true},
        {"xtream-items-2h", T::xtream, 2, 3, false, false, false},
        {"xtream-items-30h", T::xtream, 30, 3, false, false, true},
        {"xtream-empty-1h", T::xtream, 1, 0, false, false, true},
        {"stalker-live-1h", T::stalker, 1, 0, true, false, false},
        {"stalker-empty-1h", T::stalker, 1, 0, false, false, true},
        {"jellyfin-vod-1h", T::jellyfin, 1, 0, false, true, false},
        {"emby-vod-26h", T::emby, 26, 0, false, true, true},
        {"plex-empty-1h", T::plex, 1, 0, false, false, true},
        {"custom-empty-23h", T::custom, 23, 0, false, false, false},
        {"custom-empty-25h", T::custom, 25, 0, false, false, true},
        {"custom-items-27h", T::custom, 27, 2, false, false, true},
        {"custom-vod-2h", T::custom, 2, 0, false, true, false},
        {"demo-open-movies", T::custom, std::nullopt, 0, false, false, false},
        {"xtream-disabled", T::xtream, std::nullopt, 0, false, false, false, false},
        {"xtream-syncing", T::xtream, std::nullopt, 0, false, false, false},
    };
    QList<IptvSource> sources;
    QList<MediaItem> catalog;
    QSet<QString> vodRows;
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        IptvSource::Fields f;
        f.enabled = c.enabled;
        // A source that was never synced keeps no time at all, which is not the same as a very old
        // one.
        if (c.syncedHoursAgo) f.lastSyncedAt = hoursAgo(*c.syncedHoursAgo);
        sources.append(sourceOf(id, c.type, id, f));
        // All items get the same origin, whatever the type of their source. What fills a shelf is
        // the source id they carry.
        for (int i = 0; i < c.items; ++i)
            catalog.append(itemOf(id + u'-' + QString::number(i), MediaOrigin::iptvXtream, id));
        if (c.liveRows) lib->live().noteLiveDbSource(id, true);
        if (c.vodRows) vodRows.insert(id);
    }
    // A title without a source id, which must not count for any source.
    catalog.append(itemOf(QStringLiteral("loose"), MediaOrigin::localFile, std::nullopt));
    lib->sources().setSources(sources);
    lib->setCatalog(catalog);
    // This source is empty and was never synced, so it would be due if it were not marked as
    // syncing already.
    lib->syncingSourceIds().insert(QStringLiteral("xtream-syncing"));
    // Films in the on-demand database, as a sync leaves them.
    for (const QString& id : std::as_const(vodRows)) {
        MediaItem::Data film;
        film.kind = MediaKind::vod;
        runTask(lib->vodDb().replaceSourceVod({itemOf(id + u"-film", MediaOrigin::iptvXtream, id, {}, film)},
                                              id));
    }
    runTask(lib->vod().enableVodDb(QStringLiteral("test")));
    // If the library did not know of these films, the sources that have them would pass for empty
    // and the cases below would fail for the wrong reason.
    ASSERT_EQ(lib->vod().vodDbSourceIds(), vodRows);

    QStringList got;
    // The order matters as well as the choice. An XMLTV source that was never synced goes with the
    // empty shelves, while one synced 25 hours ago goes with the stale ones.
    for (const IptvSource& s : lib->startup().idleSourceSyncCandidates())
        got << s.id();
    for (const Case& c : cases)
        EXPECT_EQ(got.contains(QString::fromLatin1(c.id)), c.candidate) << c.id;
    // Empty shelves first in source order, then the stale ones, oldest first.
    EXPECT_EQ(got, QStringList({
                       QStringLiteral("m3u-empty-25h"),
                       QStringLiteral("m3u-empty-never"),
                       QStringLiteral("xmltv-never"),
                       QStringLiteral("xtream-empty-1h"),
                       QStringLiteral("stalker-empty-1h"),
                       QStringLiteral("plex-empty-1h"),
                       QStringLiteral("custom-empty-25h"),
                       QStringLiteral("xtream-items-30h"),
                       QStringLiteral("custom-items-27h"),
                       QStringLiteral("emby-vod-26h"),
                       QStringLiteral("xmltv-25h"),
                   }));

    // A list that could not be read syncs nothing, whatever is in memory.
    runTask(prefs->setString(QStringLiteral("profile.p1.iptv_sources"), QStringLiteral("[{\"id\":")));
    // The stored text is cut off in the middle and cannot be parsed. Loading it sets the
    // unreadable flag and leaves the earlier list in memory.
    runTask(lib->sources().loadSourcesFromStore());
    ASSERT_TRUE(lib->sources().sourcesUnreadable());
    // With sources still in memory, the empty result below can only come from the flag.
    ASSERT_FALSE(lib->sources().sources().isEmpty());
    EXPECT_TRUE(lib->startup().idleSourceSyncCandidates().isEmpty());
}

TEST_F(IdleSourceSync, WavesOfTwoThreeSecondsApartTheNextEightSecondsLaterAfterItsOwnQuiet) {
    lib->sources().setSources(
        {xtream(QStringLiteral("a")), xtream(QStringLiteral("b")), xtream(QStringLiteral("c"))});
    lib->markHomeRevealSettled(QStringLiteral("reveal"));
    failing.insert(QStringLiteral("a")); // a failure does not stop the wave
    LogCapture log;
    const int64_t t0 = timers.nowMillis();
    QCoro::Task<> first = lib->startup().scheduleIdleSourceSync(QStringLiteral("bootstrap"));
    // A second request while the first job is queued returns a finished task and adds nothing,
    // which the log confirms below with two enqueue lines: one for this job and one for the
    // follow-up wave.
    QCoro::Task<> second = lib->startup().scheduleIdleSourceSync(QStringLiteral("bootstrap"));
    EXPECT_TRUE(second.isReady()); // one job at a time
    EXPECT_TRUE(lib->idleSourceSyncQueued());
    // Stops one millisecond before the 25 seconds of quiet are over.
    timers.advance(milliseconds(24999));
    EXPECT_TRUE(calls.empty());
    timers.advance(milliseconds(80000));
    ASSERT_EQ(ids(), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_GE(calls[0].atMs - t0, 25000);
    // Leaves up to a second for the steps between scheduling and the first sync, as the exact
    // start is not what is checked.
    EXPECT_LT(calls[0].atMs - t0, 26000);
    EXPECT_EQ(calls[1].atMs - calls[0].atMs, 3000);
    // From "b" to "c" it takes 36 seconds: the pause of 3 seconds that follows "b" too, 8 seconds
    // until the next job is queued, and that job's own 25 seconds of quiet.
    EXPECT_EQ(calls[2].atMs - calls[1].atMs, 3000 + 8000 + 25000);
    for (const SyncCall& c : calls) {
        EXPECT_EQ(c.reason, QStringLiteral("idle-source-sync"));
        EXPECT_TRUE(c.quiet);
    }
    EXPECT_FALSE(lib->uiQuiet());
    EXPECT_FALSE(lib->idleSourceSyncQueued());
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(log.messages(u"source").filter(u"idle-source-sync enqueue"),
              QStringList({QStringLiteral("idle-source-sync enqueue reason=bootstrap queue=0"),
                           QStringLiteral("idle-source-sync enqueue reason=bootstrap queue=0")}));
    const QStringList bg = log.messages(u"bg");
    // The second job chooses its sources anew. "a" and "b" are stamped by then, so one candidate
    // is left and the wave shrinks to 1.
    EXPECT_EQ(
        bg.filter(u"idle-source-sync start"),
        QStringList(
            {QStringLiteral("idle-source-sync start reason=bootstrap candidates=3 wave=2 delayMs=25000"),
             QStringLiteral("idle-source-sync start reason=bootstrap candidates=1 wave=1 delayMs=25000")}));
    // The time of a wave includes the pause after each source: 6000 ms for two and 3000 ms for
    // one. `remaining` counts the candidates that were left for later.
    EXPECT_EQ(
        bg.filter(u"idle-source-sync work"),
        QStringList({QStringLiteral("idle-source-sync work in 6000ms wave=2 remaining=1 reason=bootstrap"),
                     QStringLiteral("idle-source-sync work in 3000ms wave=1 remaining=0 reason=bootstrap")}));
    // Each source is stamped now, so no further wave may sync anything in another two minutes.
    timers.advance(milliseconds(120000)); // nothing left to do
    EXPECT_EQ(calls.size(), 3u);
    runTask(std::move(first));
}

TEST_F(IdleSourceSync, AWaveSkipsASourceThatWentAwayOrStartedSyncingMeanwhile) {
    struct Case {
        const char* name;
        // Changes what the wave had planned for "b" after the wave was chosen, which shows that
        // each source is looked at again before its turn.
        std::function<void(LibraryProvider&)> meanwhile; // while the first source syncs
    };
    const Case cases[] = {
        {"removed",
         [](LibraryProvider& l) {
             QList<IptvSource> rest;
             for (const IptvSource& s : l.sources().sources())
                 if (s.id() != u"b") rest.append(s);
             l.sources().setSources(rest);
         }},
        {"syncing on its own", [](LibraryProvider& l) { l.syncingSourceIds().insert(QStringLiteral("b")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshLibrary();
        lib->sources().setSources(
            {xtream(QStringLiteral("a")), xtream(QStringLiteral("b")), xtream(QStringLiteral("c"))});
        lib->markHomeRevealSettled(QStringLiteral("reveal"));
        duringSync = [&](const QString& id) {
            if (id == u"a") c.meanwhile(*lib);
        };
        QCoro::Task<> job = lib->startup().scheduleIdleSourceSync(QStringLiteral("bootstrap"));
        timers.advance(milliseconds(120000));
        // "b" takes no turn (and no pause); the next wave finds "c".
        ASSERT_EQ(ids(), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
        // The same 36 seconds as between two waves elsewhere: 3 after "a", 8 until the next job
        // and 25 of quiet. A turn for "b" would have added its own pause of 3 seconds.
        EXPECT_EQ(calls[1].atMs - calls[0].atMs, 3000 + 8000 + 25000);
        // The function refers to this round's case, so it must not outlive the round.
        duringSync = {};
        runTask(std::move(job));
    }
}

TEST_F(IdleSourceSync, HighPriorityWorkPushesTheIdleSyncBackFourSeconds) {
    lib->sources().setSources({xtream(QStringLiteral("a"))});
    lib->markHomeRevealSettled(QStringLiteral("reveal"));
    LogCapture log;
    QCoro::Task<> job = lib->startup().scheduleIdleSourceSync(QStringLiteral("bootstrap"));
    // Ten seconds into the quiet of 25, so the idle job is running but has synced nothing.
    timers.advance(milliseconds(10000));
    bool highRan = false;
    // Queued behind the running idle job: its quiet ends at once, and it steps aside.
    QCoro::Task<> high = lib->backgroundQueue().enqueue(
        [&highRan] {
            highRan = true;
            return nothing();
        },
        QStringLiteral("simkl-sync"), BackgroundPriority::high);
    // One millisecond is enough for the idle job to give way and the other to run; the rest of the
    // quiet is not waited out.
    timers.advance(milliseconds(1));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(highRan);
    EXPECT_FALSE(lib->idleSourceSyncQueued());
    // The job's task ends normally although it synced nothing. The new attempt is a separate job.
    EXPECT_TRUE(job.isReady());
    // The new job is queued 4 seconds later and starts a full quiet period of its own; the 10
    // seconds already waited do not count.
    timers.advance(milliseconds(4000));
    EXPECT_TRUE(lib->idleSourceSyncQueued());
    EXPECT_EQ(log.messages(u"source").filter(u"enqueue").size(), 2);
    EXPECT_TRUE(log.messages(u"source").last().startsWith(u"idle-source-sync enqueue reason=bootstrap"));
    // Still about a second short of the new 25 seconds. The 2 seconds that follow go past them.
    timers.advance(milliseconds(24000));
    EXPECT_TRUE(calls.empty());
    timers.advance(milliseconds(2000));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("a")});
    runTask(std::move(job));
    runTask(std::move(high));
}

TEST_F(IdleSourceSync, LosingTheUsersAttentionEndsTheJobUntilTheNextCoalescing) {
    struct Case {
        const char* name;
        // A negative value means that playback is on before the job is scheduled, so the job gives
        // way at its start. Otherwise playback begins that long into the quiet.
        int leaveAtMs; // after scheduling
        const char* line;
    };
    const Case cases[] = {
        {"before the job starts", -1,
         "idle-source-sync yield reason=bootstrap fg=true shell=true playback=true — resume on focus"},
        {"during the quiet", 10000, "idle-source-sync yield after delay reason=bootstrap — resume on focus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshLibrary();
        lib->sources().setSources({xtream(QStringLiteral("a"))});
        lib->markHomeRevealSettled(QStringLiteral("reveal"));
        LogCapture log;
        if (c.leaveAtMs < 0) lib->setPlaybackActive(true);
        QCoro::Task<> job = lib->startup().scheduleIdleSourceSync(QStringLiteral("bootstrap"));
        if (c.leaveAtMs >= 0) {
            timers.advance(milliseconds(c.leaveAtMs));
            lib->setPlaybackActive(true);
        }
        // Well past the quiet and past the 4 seconds after which a job pushed back by
        // high-priority work returns. A job that lost the user's attention does not come back on
        // its own.
        timers.advance(milliseconds(60000));
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(lib->idleSourceSyncQueued());
        // The message contains a dash outside ASCII, so the expected text has to be read as UTF-8.
        EXPECT_TRUE(log.messages(u"source").contains(QString::fromUtf8(c.line)))
            << log.messages(u"source").join(u'\n').toStdString();
        runTask(std::move(job));
    }
}

TEST_F(IdleSourceSync, CoalescingAfterFocusDropsQueuedIdleWorkAndReplansEighteenSecondsLater) {
    // "c" still has titles to page (and a fresh shelf, so no idle sync of its own).
    IptvSource::Fields fresh;
    // With a fresh stamp and the one title below, "c" is not due for an idle sync, but it is still
    // pending for the deep sync. That leaves "a" as the reason for the source sync.
    fresh.lastSyncedAt = clock.now();
    lib->sources().setSources(
        {xtream(QStringLiteral("a")),
         sourceOf(QStringLiteral("c"), IptvSourceType::custom, QStringLiteral("c"), fresh)});
    lib->setCatalog({itemOf(QStringLiteral("c-1"), MediaOrigin::customCatalog, QStringLiteral("c"))});
    LogCapture log;
    // The on-demand cache is not hydrated yet: the warm has work.
    auto warmed = [&] {
        return log.messages(u"vod").filter(QStringLiteral("idle-vod-warm enqueue reason="));
    };
    // Arms the deep sync's own retry first, to show that the coalescing takes it over: otherwise
    // the retry and the new plan could both start the pass.
    lib->startup().softDeferDeepSync();
    ASSERT_TRUE(lib->startup().deepSyncRetryArmed());
    // The coalescing hangs on the change from inactive to active, so the shell has to become
    // inactive first.
    lib->setDesktopShellActive(false);
    lib->backgroundQueue().setPaused(true); // so that the queued jobs stay queued
    std::vector<QCoro::Task<>> jobs;
    // The first two tags are idle work and are dropped on focus, hence dropped=2 in the log.
    // "simkl-sync" stays queued although it has the same low priority, so the tag decides.
    for (const char* tag : {"idle-vod-warm", "tmdb-discovery", "simkl-sync"})
        jobs.push_back(lib->backgroundQueue().enqueue([] { return nothing(); }, QString::fromLatin1(tag),
                                                      BackgroundPriority::low));
    // Set by hand because the warm job above was put straight into the queue. If the flag stayed
    // on after the job was dropped, it would claim a job that no longer exists.
    lib->setIdleVodWarmQueued(true);
    lib->setDesktopShellActive(true);
    EXPECT_EQ(lib->backgroundQueue().pendingTags(), QStringList{QStringLiteral("simkl-sync")});
    EXPECT_FALSE(lib->idleVodWarmQueued());
    EXPECT_FALSE(lib->startup().deepSyncRetryArmed());
    EXPECT_TRUE(lib->startup().idleCoalescePending());
    EXPECT_TRUE(
        log.messages(u"bg").contains(QStringLiteral("coalesce idle after focus dropped=2 quiet=18s")));
    // One millisecond before the 18 seconds are over nothing may have been planned.
    timers.advance(milliseconds(17999));
    EXPECT_TRUE(warmed().isEmpty());
    EXPECT_FALSE(lib->idleSourceSyncQueued());
    timers.advance(milliseconds(1));
    EXPECT_FALSE(lib->startup().idleCoalescePending());
    EXPECT_TRUE(log.messages(u"bg").contains(
        QStringLiteral("coalesce idle quiet fire reason=focus needWarm=true needSource=true needDeep=true")));
    // The queue numbers in the log show the order of planning: the warm finds one job waiting,
    // "simkl-sync", and the source sync then finds two.
    EXPECT_EQ(warmed(), QStringList{QStringLiteral(
                            "idle-vod-warm enqueue reason=focus delayMs=45000 hydrated=false queue=1")});
    EXPECT_TRUE(lib->idleSourceSyncQueued());
    EXPECT_TRUE(
        log.messages(u"source").contains(QStringLiteral("idle-source-sync enqueue reason=focus queue=2")));
    // The job that survived keeps its place in front, followed by the warm, the source sync and
    // the deep sync.
    EXPECT_EQ(lib->backgroundQueue().pendingTags(),
              QStringList({QStringLiteral("simkl-sync"), QStringLiteral("idle-vod-warm"),
                           QStringLiteral("idle-source-sync"), QStringLiteral("deep-sync-pending")}));
}

TEST_F(IdleSourceSync, ACoalescingIsCancelledByABlurAndSkippedWhileSomethingPlays) {
    lib->sources().setSources({xtream(QStringLiteral("a"))});
    LogCapture log;
    lib->startup().coalesceIdleJobsAfterResume(QStringLiteral("focus"));
    timers.advance(milliseconds(10000));
    lib->setDesktopShellActive(false); // the timer goes with the blur
    EXPECT_FALSE(lib->startup().idleCoalescePending());
    // Together with the first 10 seconds this passes the 18-second mark, so a timer that survived
    // the blur would have fired.
    timers.advance(milliseconds(20000));
    EXPECT_TRUE(log.messages(u"bg").filter(u"coalesce idle quiet").isEmpty());

    lib->setDesktopShellActive(true);
    timers.advance(milliseconds(9000));
    // Comes 9 seconds after the focus. If it did not restart the period, the timer would fire 9
    // seconds from here, inside the next 17,999 ms.
    lib->startup().coalesceIdleJobsAfterResume(QStringLiteral("foreground")); // restarts the quiet period
    // Playback does not stop the timer as a blur does. The state is looked at when the timer
    // fires, and the plan is then skipped.
    lib->setPlaybackActive(true);
    timers.advance(milliseconds(17999));
    EXPECT_TRUE(log.messages(u"bg").filter(u"coalesce idle quiet").isEmpty());
    timers.advance(milliseconds(1));
    EXPECT_EQ(
        log.messages(u"bg").filter(u"coalesce idle quiet"),
        QStringList{QStringLiteral(
            "coalesce idle quiet skip allowIdle=false fg=true shell=true playback=true — wait for focus")});
    EXPECT_FALSE(lib->idleSourceSyncQueued());
    // A skipped coalescing is not repeated after a while, so even a minute later no source has
    // been synced.
    timers.advance(milliseconds(60000));
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace zelv::test
