/*
 * Checks the status texts the library keeps per source while it syncs, and what hangs on the same
 * activity: change ticks, the desktop focus hold, the marks of first catalogue syncs and the abort
 * of idle work. The tests seldom run a real sync; they put source ids straight into the library's
 * activity sets and then move time with timers.advance(), clock.advanceMillis() or
 * scheduler.runIdle(). The fixture doesn't dispose libraries, so each test that makes one runs
 * dispose() itself before the pointer goes out of scope. Two tests at the end of the status group
 * cover plain helpers, cache age and newest sync time.
 */
#include "library_test_env.h"

#include "library/core/not_built_calls.h"
#include "library/core/sync_status_line.h"
#include "library/guide/library_epg.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "support/log_capture.h"

namespace zelv::test {
namespace {

using LibraryStatus = LibraryTestEnv;

// The id also serves as the name. Without a synced time the source counts as never synced, which
// is what the first-catalogue and newest-sync tests build on.
IptvSource source(const QString& id, IptvSourceType type, std::optional<DateTime> synced,
                  bool enabled = true) {
    IptvSource::Fields f;
    f.id = id;
    f.name = id;
    f.type = type;
    f.enabled = enabled;
    f.lastSyncedAt = synced;
    f.vodEnabled = false;
    return IptvSource(f);
}

TEST_F(LibraryStatus, TheSameTextTwiceChangesNothing) {
    auto lib = makeLibrary();
    auto ticks = countChanges(lib->syncStatusTick());
    lib->setSourceSyncStatus(QStringLiteral("a"), QStringLiteral("Connecting to xtream…"));
    // Nothing is syncing, so the tick waits as an idle task until it is run here. The revision
    // rises with the change of text, the tick counter with the delivery.
    scheduler.runIdle();
    EXPECT_EQ(lib->syncStatusRevision(), 1);
    EXPECT_EQ(*ticks, 1);
    lib->setSourceSyncStatus(QStringLiteral("a"), QStringLiteral("Connecting to xtream…"));
    // A pending idle task would mean that the repeated text had asked for another tick.
    EXPECT_EQ(scheduler.pendingIdle(), 0);
    EXPECT_EQ(lib->syncStatusRevision(), 1);
    // Clearing a source without a text is no change either.
    lib->setSourceSyncStatus(QStringLiteral("b"), std::nullopt);
    // A null string counts as no text, just like nullopt.
    lib->setSourceSyncStatus(QStringLiteral("b"), QString());
    EXPECT_EQ(lib->syncStatusRevision(), 1);
    EXPECT_EQ(scheduler.pendingIdle(), 0);
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, TheLineShowsTheSourceThatEnteredLastAndUpdatesKeepTheirPlace) {
    auto lib = makeLibrary();
    lib->setSourceSyncStatus(QStringLiteral("a"), QStringLiteral("A1"));
    lib->setSourceSyncStatus(QStringLiteral("b"), QStringLiteral("B1"));
    EXPECT_EQ(lib->epgReloadProgress(), QStringLiteral("B1"));
    lib->setSourceSyncStatus(QStringLiteral("a"), QStringLiteral("A2"));
    EXPECT_EQ(lib->epgReloadProgress(), QStringLiteral("B1"));
    // A2 replaced the text of a but left it in first place, so the line stayed with b. Once b is
    // cleared, a is the last one left and its newer text shows.
    EXPECT_EQ(lib->syncStatusOrder(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    lib->setSourceSyncStatus(QStringLiteral("b"), std::nullopt);
    EXPECT_EQ(lib->epgReloadProgress(), QStringLiteral("A2"));
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("b")), std::nullopt);
    lib->setSourceSyncStatus(QStringLiteral("a"), std::nullopt);
    EXPECT_EQ(lib->epgReloadProgress(), std::nullopt);
    // Five real changes: A1, B1, A2, the clearing of b and the clearing of a.
    EXPECT_EQ(lib->syncStatusRevision(), 5);
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, TheSyncLineIsTheLatestSourceElseTheGuideProgress) {
    auto lib = makeLibrary();
    EXPECT_EQ(syncStatusLine(*lib), std::nullopt);
    lib->setEpgReloadProgressLine(QStringLiteral("Loading guide 2/5"));
    EXPECT_EQ(syncStatusLine(*lib), QStringLiteral("Loading guide 2/5"));
    // A source's own line comes before the guide's.
    lib->setSourceSyncStatus(QStringLiteral("a"), QStringLiteral("A1"));
    // Set while a source has a text, the guide's progress must not take over the line.
    lib->setEpgReloadProgressLine(QStringLiteral("Loading guide 3/5"));
    EXPECT_EQ(syncStatusLine(*lib), QStringLiteral("A1"));
    lib->setSourceSyncStatus(QStringLiteral("b"), QStringLiteral("B1"));
    EXPECT_EQ(syncStatusLine(*lib), QStringLiteral("B1"));
    lib->setSourceSyncStatus(QStringLiteral("b"), std::nullopt);
    EXPECT_EQ(syncStatusLine(*lib), QStringLiteral("A1"));
    lib->setSourceSyncStatus(QStringLiteral("a"), std::nullopt);
    // Clearing the last source leaves no line at all; the guide's 3/5 text from above doesn't come
    // back.
    EXPECT_EQ(syncStatusLine(*lib), std::nullopt);
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, ALongTextIsStoredWholeAndOnlyItsTraceMarkIsCut) {
    auto lib = makeLibrary();
    // Status changes of src1 are traced because a trace is open for that source. It begins before
    // the log capture, so whatever begin() logs can't be counted among the marks below.
    const auto trace = HwndSyncTrace::begin(QStringLiteral("user-sync"), QStringLiteral("src1"));
    // 110 letters and the 10 characters of "quoted"!! make 120, well over the length kept in a
    // trace mark.
    const QString text = QString(110, QLatin1Char('x')) + QStringLiteral("\"quoted\"!!");
    ASSERT_EQ(text.size(), 120);
    LogCapture log;
    lib->setSourceSyncStatus(QStringLiteral("src1"), text);
    EXPECT_EQ(lib->syncStatusFor(QStringLiteral("src1")), text);
    const QStringList marks = log.messages(u"hwnd");
    ASSERT_EQ(marks.size(), 1);
    // The mark keeps the first 80 characters and adds an ellipsis, so the quotes at position 110
    // fall away with the rest.
    EXPECT_TRUE(marks[0].endsWith(u"ui=\"" + QString(80, QLatin1Char('x')) + QChar(0x2026) + u'"'))
        << marks[0].toStdString();
    // Within 750 ms of the last traced change, a change is stored but not traced.
    clock.advanceMillis(700);
    // This change at 700 ms leaves the count at one mark. It doesn't restart the 750 ms either: 50
    // ms later the next change is traced, measured from the first mark.
    lib->setSourceSyncStatus(QStringLiteral("src1"), QStringLiteral("say \"hi\""));
    EXPECT_EQ(log.messages(u"hwnd").size(), 1);
    clock.advanceMillis(50);
    lib->setSourceSyncStatus(QStringLiteral("src1"), QStringLiteral("say \"hello\""));
    ASSERT_EQ(log.messages(u"hwnd").size(), 2);
    // Double quotes inside the text become single ones, so they can't be mistaken for the end of
    // the ui field.
    EXPECT_TRUE(log.messages(u"hwnd")[1].endsWith(u"ui=\"say 'hello'\""));
    lib->setSourceSyncStatus(QStringLiteral("src1"), std::nullopt);
    // Clearing is traced at once, although no time has passed since the mark before it.
    EXPECT_TRUE(log.messages(u"hwnd")[2].contains(u"phase=status-clear"));
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, BusyTicksAreThrottledToOnePerHalfSecondAndIdleOnesToOneTask) {
    auto lib = makeLibrary();
    auto ticks = countChanges(lib->syncStatusTick());
    // An id in this set makes the library busy, which puts ticks on the timer instead of the idle
    // queue.
    lib->syncingSourceIds().insert(QStringLiteral("a"));
    for (int i = 0; i < 10; ++i)
        lib->setSourceSyncStatus(QStringLiteral("a"), u"Loading " + QString::number(i));
    EXPECT_EQ(*ticks, 1); // the first goes out at once
    timers.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(*ticks, 1);
    timers.advance(std::chrono::milliseconds(1));
    // One late tick stands for the nine changes that followed the first.
    EXPECT_EQ(*ticks, 2);
    timers.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(*ticks, 2); // nothing changed since
    // The four changes fall at 0, 200, 400 and 600 ms of the burst and bring two ticks between
    // them.
    for (int i = 0; i < 4; ++i) {
        lib->setSourceSyncStatus(QStringLiteral("a"), u"Again " + QString::number(i));
        timers.advance(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(*ticks, 4); // at 0 and 500 ms of this burst
    timers.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(*ticks, 4); // the last change fell before the pending tick

    // A cleared status ticks at once.
    lib->setSourceSyncStatus(QStringLiteral("a"), std::nullopt);
    EXPECT_EQ(*ticks, 5);

    // Nothing busy: one idle-priority tick for any number of changes.
    lib->syncingSourceIds().clear();
    for (int i = 0; i < 10; ++i)
        lib->setSourceSyncStatus(QStringLiteral("b"), u"Idle " + QString::number(i));
    EXPECT_EQ(scheduler.pendingIdle(), 1);
    scheduler.runIdle();
    EXPECT_EQ(*ticks, 6);
    // A thaw holds the tick back until it ends.
    lib->beginShellThaw();
    lib->setSourceSyncStatus(QStringLiteral("b"), QStringLiteral("Thawing"));
    // The idle task runs during the thaw but delivers nothing; endShellThaw() then sends the held
    // tick itself, with no further idle run.
    scheduler.runIdle();
    EXPECT_EQ(*ticks, 6);
    lib->endShellThaw();
    EXPECT_EQ(*ticks, 7);
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, AHoldWhoseActivitiesNeverEndIsReleasedAfter1200Polls) {
    auto lib = makeLibrary();
    LogCapture log;
    lib->beginManualSyncFocusHold(QStringLiteral("s"));
    // A second begin for the same source is ignored: the log has a single begin line.
    lib->beginManualSyncFocusHold(QStringLiteral("s"));
    EXPECT_EQ(log.messages(u"desktop"), QStringList{QStringLiteral("manual sync focus-hold begin source=s")});
    // Never removed in this test, so the hold can't end by the activity stopping.
    lib->syncingSourceIds().insert(QStringLiteral("s"));
    lib->scheduleEndManualSyncFocusHold(QStringLiteral("s"));
    // 1200 polls in 600,000 ms make one every 500 ms. At 599,999 ms the last poll is still to
    // come; one millisecond later the hold is given up, although the source is still marked as
    // syncing.
    timers.advance(std::chrono::milliseconds(599'999));
    EXPECT_TRUE(lib->shouldHoldDesktopFocusForSync());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(lib->shouldHoldDesktopFocusForSync());
    EXPECT_TRUE(log.messages(u"desktop").contains(QStringLiteral("manual sync focus-hold end source=s")));
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, AManualSyncHoldsUntilTheForcedOnDemandFetchAndTheLiveFillEnd) {
    auto lib = makeLibrary();
    lib->sources().setSources({source(QStringLiteral("x"), IptvSourceType::xtream, std::nullopt)});
    LogCapture log;
    // Two things keep the hold alive here, the expected on-demand fetch and the live fill. The
    // guide reload is parked under the source id, with its reason as the value, until the fetch is
    // over.
    lib->expectManualSyncVod(QStringLiteral("x"));
    lib->liveCategoryPrefetchIds().insert(QStringLiteral("x"));
    lib->pendingGuideAfterVod().insert(QStringLiteral("x"), QStringLiteral("manual-sync:xtream"));
    // Asking for the end only starts the waiting; the hold stays as long as an activity is found.
    lib->scheduleEndManualSyncFocusHold(QStringLiteral("x"));
    timers.advance(std::chrono::milliseconds(3000));
    EXPECT_TRUE(lib->shouldHoldDesktopFocusForSync());
    lib->clearManualSyncExpectVod(QStringLiteral("x")); // the forced fetch ended
    // Time hasn't moved since the call above, so clearing the expectation itself starts the parked
    // reload: the source is marked as loading, the reason is taken over and the parking place is
    // emptied.
    EXPECT_TRUE(lib->epgLoadingSourceIds().contains(QStringLiteral("x")));
    EXPECT_EQ(lib->epg().reloadReason(), QStringLiteral("manual-sync:xtream"));
    EXPECT_TRUE(lib->pendingGuideAfterVod().isEmpty());
    timers.advance(std::chrono::milliseconds(3000));
    EXPECT_TRUE(lib->shouldHoldDesktopFocusForSync()); // the live fill still runs
    lib->liveCategoryPrefetchIds().remove(QStringLiteral("x"));
    // With the last activity gone, one poll interval is enough to release the hold.
    timers.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(lib->shouldHoldDesktopFocusForSync());
    // The held-back reload was let go once, ran once, and its source no longer waits for it.
    const QStringList guide = log.messages(u"epg").filter(QStringLiteral("reason=manual-sync:xtream"));
    EXPECT_EQ(guide.filter(QStringLiteral("flush deferred guide after VOD source=x")).size(), 1);
    // One line is the flush; the other also carries the reason, so a second reload would push the
    // count past two.
    EXPECT_EQ(guide.size(), 2) << guide.join(u'\n').toStdString();
    EXPECT_FALSE(lib->epgLoadingSourceIds().contains(QStringLiteral("x")));
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, FirstCatalogueMarksLeaveWithTheLastActivity) {
    auto lib = makeLibrary();
    const IptvSource fresh = source(QStringLiteral("f"), IptvSourceType::m3u, std::nullopt);
    const IptvSource synced = source(QStringLiteral("s"), IptvSourceType::m3u, DateTime::utc(2026, 1, 1));
    lib->sources().setSources({fresh, synced});
    // A source with a sync time has had its first catalogue, so it gets no mark.
    lib->markFirstCatalogSyncIfNeeded(synced);
    EXPECT_TRUE(lib->firstCatalogSyncIds().isEmpty());
    lib->markFirstCatalogSyncIfNeeded(fresh);
    EXPECT_EQ(lib->firstCatalogSyncIds(), QSet<QString>{QStringLiteral("f")});
    EXPECT_FALSE(lib->isFirstCatalogSyncRunning()); // no activity yet
    lib->syncingSourceIds().insert(QStringLiteral("f"));
    lib->setSourceSyncStatus(QStringLiteral("f"), QStringLiteral("Downloading playlist…"));
    EXPECT_TRUE(lib->isFirstCatalogSyncRunning());
    lib->clearSourceSyncStatusIfIdle(QStringLiteral("f")); // still syncing: nothing
    EXPECT_TRUE(lib->syncStatusFor(QStringLiteral("f")).has_value());
    lib->syncingSourceIds().remove(QStringLiteral("f"));
    // The guide load takes over from the sync. The mark and the text must survive this change of
    // activity.
    lib->epgLoadingSourceIds().insert(QStringLiteral("f"));
    lib->clearSourceSyncStatusIfIdle(QStringLiteral("f")); // the guide load keeps it
    EXPECT_TRUE(lib->isFirstCatalogSyncRunning());
    lib->epgLoadingSourceIds().remove(QStringLiteral("f"));
    // The third call finds no activity left and drops the text and the first-sync mark together.
    lib->clearSourceSyncStatusIfIdle(QStringLiteral("f"));
    EXPECT_TRUE(lib->firstCatalogSyncIds().isEmpty());
    EXPECT_FALSE(lib->syncStatusFor(QStringLiteral("f")).has_value());
    EXPECT_FALSE(lib->isFirstCatalogSyncRunning());
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, StatusAfterAGuideLoad) {
    // activity puts the library into the state found when a guide load ends; expected is the text
    // left afterwards, with nullopt for a cleared one.
    struct Case {
        const char* name;
        std::function<void(LibraryProvider&)> activity;
        std::optional<QString> expected;
    };
    const QString before = QStringLiteral("Updating guide…");
    // The source's own sync comes first and leaves the text alone. Paging, an on-demand fetch and
    // the live fill each put their own text in place of the guide's. An expected fetch that hasn't
    // started keeps the old text, but gives way to a live fill that is running.
    const Case cases[] = {
        {"the sync owns its text", [](auto& l) { l.syncingSourceIds().insert(QStringLiteral("s")); }, before},
        {"paging remaining titles", [](auto& l) { l.deepSyncingSourceIds().insert(QStringLiteral("s")); },
         QStringLiteral("Paging remaining titles…")},
        {"fetching on-demand", [](auto& l) { l.vodFetchSourceIds().insert(QStringLiteral("s")); },
         QStringLiteral("Fetching VOD catalog…")},
        {"expected fetch and live fill",
         [](auto& l) {
             l.expectManualSyncVod(QStringLiteral("s"));
             l.liveCategoryPrefetchIds().insert(QStringLiteral("s"));
         },
         QStringLiteral("Filling live channels…")},
        {"expected fetch alone keeps the text", [](auto& l) { l.expectManualSyncVod(QStringLiteral("s")); },
         before},
        {"live fill alone", [](auto& l) { l.liveCategoryPrefetchIds().insert(QStringLiteral("s")); },
         QStringLiteral("Filling live channels…")},
        {"nothing left clears it", [](auto&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each row, so that the activities of one row don't leak into the next.
        auto lib = makeLibrary();
        lib->setSourceSyncStatus(QStringLiteral("s"), before);
        c.activity(*lib);
        lib->restoreSourceSyncStatusAfterEpg(QStringLiteral("s"));
        EXPECT_EQ(lib->syncStatusFor(QStringLiteral("s")), c.expected);
        runTask(lib->dispose());
    }
}

TEST_F(LibraryStatus, FormatCacheAge) {
    const DateTime now = DateTime::utc(2026, 3, 1, 12);
    struct Case {
        int64_t ageSeconds;
        const char* text;
    };
    // A negative age, a time still ahead of now, reads as just now. Units are cut, not rounded: 59
    // min 59 s gives 59m. Hours go on up to 47 h 59 min, and days start at 48 h, so 10 days and 1
    // hour gives 10d.
    const Case cases[] = {
        {-3600, "just now"},
        {0, "just now"},
        {59, "just now"},
        {60, "1m ago"},
        {59 * 60 + 59, "59m ago"},
        {3600, "1h ago"},
        {47 * 3600 + 59 * 60, "47h ago"},
        {48 * 3600, "2d ago"},
        {10 * 86400 + 3600, "10d ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryProvider::formatCacheAge(now.addSeconds(-c.ageSeconds), now),
                  QString::fromLatin1(c.text))
            << c.ageSeconds;
}

TEST_F(LibraryStatus, NewestCatalogSyncAt) {
    auto lib = makeLibrary();
    const DateTime t1 = DateTime::utc(2026, 2, 1), t2 = DateTime::utc(2026, 2, 2),
                   t3 = DateTime::utc(2026, 2, 3);
    // The newest time, t3, belongs to the disabled source, so an unfiltered question has to answer
    // t2.
    lib->sources().setSources({source(QStringLiteral("a"), IptvSourceType::m3u, t1),
                               source(QStringLiteral("b"), IptvSourceType::xtream, t2),
                               source(QStringLiteral("off"), IptvSourceType::m3u, t3, false),
                               source(QStringLiteral("never"), IptvSourceType::m3u, std::nullopt)});
    struct Case {
        const char* name;
        std::optional<QStringList> ids;
        std::optional<DateTime> expected;
    };
    const Case cases[] = {
        {"no filter", std::nullopt, t2},
        {"an empty collection is no filter", QStringList{}, t2},
        {"blank ids are no filter", QStringList{QString()}, t2},
        {"filtered", QStringList{QStringLiteral("a")}, t1},
        {"disabled sources never count", QStringList{QStringLiteral("off")}, std::nullopt},
        {"never synced", QStringList{QStringLiteral("never")}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto at = lib->newestCatalogSyncAt(c.ids);
        // Presence is compared first, since the times can be compared only when both exist.
        EXPECT_EQ(at.has_value(), c.expected.has_value()) << c.name;
        if (at && c.expected) EXPECT_EQ(at->micros(), c.expected->micros()) << c.name;
    }
    runTask(lib->dispose());
}

TEST_F(LibraryStatus, AManualSyncAbortsQueuedOpportunisticWorkWithoutBumpingTheGeneration) {
    auto lib = makeLibrary();
    // Losing the shell's focus raises the idle generation too, so the value to compare with is
    // read after this call.
    lib->setDesktopShellActive(false);
    lib->setIdleVodWarmQueued(true);
    const int generation = lib->idleGeneration(); // the blur's own bump
    LogCapture log;
    // The returned 0 matches droppedIdle=0 in the log: the queued warm-up is a flag that gets
    // cleared, not a dropped idle task.
    EXPECT_EQ(lib->abortOpportunisticWorkForManualSync(QStringLiteral("s")), 0);
    EXPECT_TRUE(lib->desktopShellActive());
    EXPECT_FALSE(lib->idleVodWarmQueued());
    EXPECT_EQ(lib->idleGeneration(), generation);
    EXPECT_TRUE(log.messages(u"hwnd").contains(QStringLiteral(
        "manual-sync abort opportunistic work droppedIdle=0 groupIndexAbort=true shell=true fg=true")));
    // The recovery line reports the shell as it was found, false; the abort line above already has
    // it as true.
    EXPECT_TRUE(log.messages(u"desktop")
                    .contains(QStringLiteral("recover shell on manual sync (fg=true shell=false)")));
    runTask(lib->dispose());
}

} // namespace
} // namespace zelv::test
