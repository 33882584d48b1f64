// The tracker theme on a library of its own (stand-in tracker clients): the gates of a run, the
// phase announced past the quiet gate, the shelf change test, the relink after catalogue growth
// and the idle gate of a low relink, the shell link rule, the scrobble decision and the queue's
// replacement and limit.

#include "library/core/library_test_env.h"
#include "library/history/history_theme.h"
#include "library/sources/fake_catalog_client.h"
#include "library/sources/source_fixtures.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "models/trackers/tracker_list_shells.h"
#include "services/trackers/import/tracker_progress_merger.h"
#include "storage/stores/library_store.h"
#include "support/log_capture.h"

#include <QTimer>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The id doubles as the title, which is why the scrobble cases further down fall back to "e1".
// Unlike the shells, the item has a play address by default, so a linked result can be told from
// an unlinked one.
MediaItem item(const QString& id, double progress = 0, const QString& playUrl = u"http://a.test/x.mp4"_s) {
    MediaItem::Data d;
    d.id = id;
    d.title = id;
    d.playUrl = playUrl;
    d.kind = MediaKind::vod;
    d.progress = progress;
    return MediaItem(std::move(d));
}

// Has a title and the SIMKL tag but no play address, as an entry known to the tracker alone would.
// The id is built from the title: "Nowhere" gives "simkl:Nowhere".
MediaItem watchingShell(const QString& title) {
    MediaItem::Data d;
    d.id = u"simkl:"_s + title;
    d.title = title;
    d.kind = MediaKind::series;
    d.tags = {u"simkl-watching"_s};
    return MediaItem(std::move(d));
}

// Gives each test a fresh library whose time is faked. Waits come due when a test advances the
// fake timers, and the pump then runs them as the event loop turns, so a coroutine can finish
// inside runTask without real delays.
class TrackersThemeTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        lib = makeLibrary();
        // Due fake timers run as the loop turns (the queue's zero waits); time moves only when
        // the test says so.
        pump.setInterval(0);
        // The callback reaches into the fixture through this, so the pump has to be stopped before
        // the fixture is taken down.
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runDue(); });
        pump.start();
    }
    void TearDown() override {
        // The order matters: first no more fake timers fire, then the library finishes its own
        // shutdown, and it is destroyed before the base fixture takes down the environment it was
        // made in. The null check covers a set-up that ended before the library existed.
        pump.stop();
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    void signInSimkl() {
        // Puts the credentials straight into the section state, so being signed in needs no login
        // exchange and no stored settings.
        lib->startup().sectionState().trackers.simkl =
            SimklCredentials({.clientId = u"own"_s, .accessToken = u"tok"_s});
    }
    // Turns the loop and the fake timers until the queue is idle.
    void settle() {
        // Fifty rounds of 10 ms move the fake time by 500 ms in all. The bound is fixed, so a wait
        // longer than that is still pending afterwards. Each round also turns the loop, since a
        // resumed coroutine may queue further work.
        for (int i = 0; i < 50; ++i) {
            timers.advance(milliseconds(10));
            QCoreApplication::processEvents();
        }
    }
    // Picks the tracker log lines that mention a skip, one for each refused run. Lines that a run
    // writes about its own failure are left out, so a run that starts and then fails does not
    // count as skipped.
    QStringList skips(const LogCapture& log) const {
        QStringList out;
        for (const QString& line : log.messages(u"tracker"))
            if (line.contains(u"skip")) out << line;
        return out;
    }

    std::unique_ptr<LibraryProvider> lib;
    QTimer pump;
};

TEST_F(TrackersThemeTest, TheRunGatesAndTheirLogLines) {
    TrackersTheme& t = lib->trackers();
    LogCapture log;
    // Not signed in: nothing at all.
    runTask(t.syncSimklActivity(true));
    EXPECT_FALSE(t.lastRunFailed(TrackerAccount::simkl));
    EXPECT_TRUE(log.messages(u"tracker").isEmpty());

    signInSimkl();
    // A forced run starts (and fails: the stand-in client has no SIMKL).
    runTask(t.syncSimklActivity(true));
    EXPECT_EQ(t.lastRunFailed(TrackerAccount::simkl), true);
    // A failed run has to tidy up like a good one: no account left marked as syncing, no phase
    // left showing, and the quiet depth back at zero. A depth left above zero would hold back
    // later change announcements.
    EXPECT_FALSE(t.isSyncing(TrackerAccount::simkl));
    EXPECT_FALSE(t.trackerSyncPhase());
    EXPECT_EQ(lib->quietDepth(), 0);

    struct Case {
        const char* name;
        int minutesLater;
        bool foreground;
        bool force;
        const char* skip; // the reason logged, or null when the body runs
    };
    // The rows build on each other, because the clock is never set back. Counted from the forced
    // run above, they happen at minutes 10, 11, 12 and 28. The last row is therefore 16 minutes
    // after the forced third one, and moving or removing a row changes what the later ones
    // measure.
    const Case cases[] = {
        {"ten minutes after the last start", 10, true, false, "rate-limit"},
        {"in the background", 1, false, false, "background"},
        {"forced two minutes after the last start", 1, true, true, nullptr},
        {"sixteen minutes after the last start", 16, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock counts microseconds. The cast makes the whole product 64 bits wide; in a
        // 32-bit int, 36 minutes would already overflow (36 * 60 * 1000000 = 2160000000).
        clock.set(DateTime::fromMicros(clock.now().micros() + int64_t(c.minutesLater) * 60 * 1000000, false));
        lib->setAppForeground(c.foreground);
        // Made anew in each round, so that the skip lines of earlier rows are not counted again.
        LogCapture caseLog;
        runTask(t.syncSimklActivity(c.force));
        const QStringList skipped = skips(caseLog);
        if (c.skip) {
            // An assertion that stops the test, because first() below needs a non-empty list.
            // Exactly one line also means that a refused run names a single gate, even if several
            // would have refused it.
            ASSERT_EQ(skipped.size(), 1);
            EXPECT_TRUE(skipped.first().contains(QLatin1String(c.skip))) << skipped.first().toStdString();
        } else {
            EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u'\n').toStdString();
        }
        lib->setAppForeground(true);
    }
}

TEST_F(TrackersThemeTest, PhasesPierceTheQuietGateOnlyWhileCurrent) {
    TrackersTheme& t = lib->trackers();
    auto changes = countChanges(*lib);
    // From here on ordinary changes are held back, so whatever the counter sees was announced past
    // the gate.
    lib->enterQuiet();
    t.setTrackerSyncPhase(TrackerSyncPhase::fetching);
    t.setTrackerSyncPhase(TrackerSyncPhase::fetching); // the same phase twice: one task
    scheduler.runIdle();
    EXPECT_EQ(*changes, 1);
    // A phase replaced before its task runs is not announced.
    t.setTrackerSyncPhase(TrackerSyncPhase::indexing);
    // Both calls come before the idle tasks run. The task for indexing finds another phase current
    // and stays silent, so the count goes from 1 to 2 and not to 3.
    t.setTrackerSyncPhase(TrackerSyncPhase::matching);
    scheduler.runIdle();
    EXPECT_EQ(*changes, 2);
    EXPECT_EQ(t.trackerSyncPhase(), TrackerSyncPhase::matching);
    // Balances enterQuiet above, so the library is not left quiet when it is disposed.
    lib->leaveQuietSilently();
}

TEST_F(TrackersThemeTest, ShelfChangeTest) {
    const QList<MediaItem> a{item(u"a"_s, 0.5), item(u"b"_s)};
    // A change means another length, another id at a position or another progress. The last row
    // keeps ids and progress and swaps only the address of "a", which must not count.
    const struct {
        const char* name;
        QList<MediaItem> after;
        bool changed;
    } cases[] = {
        {"same content", {item(u"a"_s, 0.5), item(u"b"_s)}, false},
        {"longer", {item(u"a"_s, 0.5), item(u"b"_s), item(u"c"_s)}, true},
        {"another id", {item(u"a"_s, 0.5), item(u"c"_s)}, true},
        {"another progress", {item(u"a"_s, 0.6), item(u"b"_s)}, true},
        {"another play address only", {item(u"a"_s, 0.5, u"http://b.test/y.mp4"_s), item(u"b"_s)}, false},
    };
    EXPECT_FALSE(TrackersTheme::watchingShelfChanged(a, a));
    for (const auto& c : cases)
        EXPECT_EQ(TrackersTheme::watchingShelfChanged(a, c.after), c.changed) << c.name;
}

TEST_F(TrackersThemeTest, ProgressEntriesBelowTheThresholdAreNotApplied) {
    // The limit itself is excluded: 0.02 does not carry progress, while 0.021 does.
    const struct {
        double progress;
        bool carries;
    } cases[] = {{0.02, false}, {0.021, true}};
    for (const auto& c : cases) {
        const TrackerStatusEntry e(u"simkl"_s, TrackerStatusKind::watching, u"Film"_s,
                                   {.progress = c.progress});
        EXPECT_EQ(TrackerProgressMerger::entryCarriesProgress(e), c.carries) << c.progress;
        // False in both rows, since this library was given no item that the entry could be applied
        // to. The threshold itself is therefore checked by the expectation above, not by this
        // result.
        EXPECT_EQ(runTask(lib->trackers().applyTrackerProgressEntries({e}, nullptr, u"simkl"_s)), false);
    }
}

TEST_F(TrackersThemeTest, GrowthEventsWithinTwoSecondsGiveOneRelink) {
    TrackersTheme& t = lib->trackers();
    // No shell: nothing is armed.
    t.scheduleTrackerRelinkOnCatalogGrowth(u"vod-upsert:a"_s);
    EXPECT_FALSE(t.relinkTimerPending());
    // One shell with a title that nothing in the empty catalogue matches is enough to make the
    // next growth event arm the timer.
    lib->startup().sectionState().trackers.simklWatching = {watchingShell(u"Nowhere"_s)};
    ASSERT_TRUE(t.hasUnmatchedTrackerShells());
    LogCapture log;
    // Each event starts the two seconds again. The events come at 0, 1000 and 2900 ms, so the
    // relink is due at 4900 ms. Timers that were not restarted would have fired at 2000 or 3000
    // ms, before the check at 4899 ms that still expects no line.
    t.scheduleTrackerRelinkOnCatalogGrowth(u"vod-upsert:a"_s);
    timers.advance(milliseconds(1000));
    t.scheduleTrackerRelinkOnCatalogGrowth(u"vod-upsert:b"_s);
    timers.advance(milliseconds(1900));
    t.scheduleTrackerRelinkOnCatalogGrowth(u"source-sync-done:c"_s);
    timers.advance(milliseconds(1999));
    EXPECT_TRUE(log.messages(u"bg").filter(u"after catalog growth"_s).isEmpty());
    timers.advance(milliseconds(1));
    const QStringList lines = log.messages(u"bg").filter(u"after catalog growth"_s);
    // Three events, one relink, and the reason logged is that of the last event. The queue part of
    // the line is left open because its value is not what is tested here.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines.first().startsWith(u"tracker-relink after catalog growth reason=source-sync-done:c queue="))
        << lines.first().toStdString();
    // The timer has started a relink that is still under way; this lets it run on before the
    // library is disposed.
    settle();
}

TEST_F(TrackersThemeTest, ALowRelinkDuringPlaybackDoesNoWork) {
    lib->startup().sectionState().trackers.simklWatching = {watchingShell(u"Nowhere"_s)};
    // Set before the relink is requested, so the job meets active playback from its first check
    // on.
    lib->setPlaybackActive(true);
    LogCapture log;
    // The job is held and not awaited at once, because runTask does not move the fake time.
    // settle() does that, and runTask then only collects the finished job.
    QCoro::Task<> job = lib->trackers().relinkSimklWatching();
    settle();
    runTask(std::move(job));
    const QStringList lines = log.messages(u"bg").filter(u"simkl-relink"_s);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(u"simkl-relink queued priority=low n=1"))
        << lines.first().toStdString();
    // On a QStringList, contains() compares whole lines, so both flags and their order in the text
    // have to be exactly these. The other checks look at the start of a line or at a part of it.
    EXPECT_TRUE(lines.contains(u"simkl-relink deferred priority=low allowIdle=false shouldDefer=false"_s))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(u"simkl-relink start"_s).isEmpty());
    // Being put off must also leave the storage alone: no start line and not a single write.
    EXPECT_EQ(persistence->writes.size(), 0u);
    lib->setPlaybackActive(false);
}

TEST_F(TrackersThemeTest, AShellLinksToItsMatch) {
    // Shell and match disagree on purpose, so that each expectation shows which side a value came
    // from. The id, play address and TMDB id are the match's; the progress, SIMKL id, subtitle and
    // last watched time are the shell's.
    MediaItem::Data s;
    s.id = u"simkl-plan:1"_s;
    s.title = u"Film"_s;
    s.progress = 0.7;
    s.subtitle = u"On SIMKL"_s;
    s.simklId = u"77"_s;
    s.lastWatchedAt = DateTime::utc(2026, 1, 1);
    s.tags = {u"simkl-plantowatch"_s};
    MediaItem::Data m = item(u"local"_s, 0.2).data();
    m.tags = {u"simkl-plantowatch"_s, u"hd"_s};
    m.tmdbId = 5;
    const MediaItem linked = TrackersTheme::linkShell(MediaItem(s), MediaItem(m));
    EXPECT_EQ(linked.id(), u"local");
    EXPECT_EQ(linked.playUrl(), u"http://a.test/x.mp4");
    EXPECT_DOUBLE_EQ(linked.progress(), 0.7);
    EXPECT_EQ(linked.simklId(), u"77");
    EXPECT_EQ(linked.tmdbId(), 5);
    EXPECT_EQ(linked.subtitle(), u"On SIMKL");
    EXPECT_EQ(linked.lastWatchedAt(), DateTime::utc(2026, 1, 1));
    // Both sides carry the plan tag, yet it appears once, after the match's own "hd". The
    // comparison is by order, so a tag that stayed in its old first place would fail here.
    EXPECT_EQ(linked.tags(), (QStringList{u"hd"_s, u"simkl-plantowatch"_s}));
}

// A Letterboxd shell is found by its TMDB or IMDb id, else by title and year; its other ids
// and a title of another year find nothing, and an item that is no Letterboxd shell stays.
TEST_F(TrackersThemeTest, ALetterboxdTapFindsItsFilmByTmdbImdbOrTitleAndYear) {
    auto film = [](const QString& id, const QString& title, int year, std::optional<int64_t> tmdb,
                   std::optional<QString> imdb, std::optional<int64_t> tvdb = std::nullopt) {
        MediaItem::Data d = item(id).data();
        d.title = title;
        d.year = year;
        d.tmdbId = tmdb;
        d.imdbId = imdb;
        d.tvdbId = tvdb;
        return MediaItem(std::move(d));
    };
    // Each film can be reached by one key only. The TMDB and IMDb films have titles that no shell
    // uses, and the last film shares nothing but its TVDB id with a shell.
    lib->setCatalog({film(u"by-tmdb"_s, u"Other Name"_s, 1990, 11, std::nullopt),
                     film(u"by-imdb"_s, u"Else"_s, 1991, std::nullopt, u"tt0000022"_s),
                     film(u"by-title"_s, u"Forty-Four"_s, 2021, std::nullopt, std::nullopt),
                     film(u"by-tvdb"_s, u"Tvdb Only"_s, 1993, std::nullopt, std::nullopt, 33)});
    // Like the other shells it has no play address, so an id from the catalogue in the result
    // proves that a film was found.
    auto shell = [](const QString& title, int year, std::optional<int64_t> tmdb, std::optional<QString> imdb,
                    std::optional<int64_t> tvdb = std::nullopt) {
        MediaItem::Data d;
        d.id = u"letterboxd:"_s + title.toLower();
        d.title = title;
        d.year = year;
        d.kind = MediaKind::vod;
        d.tmdbId = tmdb;
        d.imdbId = imdb;
        d.tvdbId = tvdb;
        d.tags = {u"letterboxd-watchlist"_s};
        return MediaItem(std::move(d));
    };
    // "Renamed" from 2000 fits no film by title or year, so those rows can succeed through an id
    // alone. The "Forty-Four" rows have no ids and differ only in the year: 2021 finds the film,
    // 1970 does not.
    const struct {
        const char* name;
        MediaItem tapped;
        std::optional<QString> found; // none: nothing matches
    } cases[] = {
        {"tmdb id", shell(u"Renamed"_s, 2000, 11, std::nullopt), u"by-tmdb"_s},
        {"imdb id", shell(u"Renamed"_s, 2000, std::nullopt, u"tt0000022"_s), u"by-imdb"_s},
        {"title and year", shell(u"Forty-Four"_s, 2021, std::nullopt, std::nullopt), u"by-title"_s},
        {"title of another year", shell(u"Forty-Four"_s, 1970, std::nullopt, std::nullopt), std::nullopt},
        {"only a tvdb id", shell(u"Renamed"_s, 2000, std::nullopt, std::nullopt, 33), std::nullopt},
    };
    TrackersTheme& t = lib->trackers();
    for (const auto& c : cases) {
        const std::optional<MediaItem> direct = t.resolveLetterboxdWatchlistTap(c.tapped);
        EXPECT_EQ(direct ? std::optional<QString>(direct->id()) : std::nullopt, c.found) << c.name;
        // The general tap hands a Letterboxd shell to it.
        const std::optional<MediaItem> general = t.resolveSimklWatchingTap(c.tapped);
        EXPECT_EQ(general ? std::optional<QString>(general->id()) : std::nullopt, c.found) << c.name;
    }
    // Not a Letterboxd shell: as it is, even a SIMKL shell the catalogue would match.
    const MediaItem other = watchingShell(u"Forty-Four"_s);
    const std::optional<MediaItem> same = t.resolveLetterboxdWatchlistTap(other);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->id(), other.id());
    // This item carries the Letterboxd tag but already has a play address of its own, and it has
    // to come back playable.
    MediaItem::Data linked = item(u"by-title"_s).data();
    linked.tags = {u"letterboxd-watchlist"_s};
    EXPECT_EQ(t.resolveLetterboxdWatchlistTap(MediaItem(linked))->playUrl(), u"http://a.test/x.mp4");
}

TEST_F(TrackersThemeTest, ScrobbleKeysAndShowTitles) {
    // Starts each row from the same plain film "e1" and lets the row change only what it is about.
    // The parameter is auto because every lambda has a type of its own.
    const auto with = [](auto fill) {
        MediaItem::Data d = item(u"e1"_s).data();
        fill(d);
        return MediaItem(std::move(d));
    };
    // The rows follow the order in which a key is chosen: SIMKL, TMDB, TVDB, AniList, series id,
    // then title. The first row has both a SIMKL and a TMDB id and takes SIMKL; the third has a
    // TMDB id of 0, which counts as none, so TVDB wins. Ids are trimmed, " 9 " giving "simkl:9".
    // For the subtitle row the part before the dot becomes the title, in lower case only inside
    // the key. A subtitle without that separator is ignored.
    const struct {
        const char* name;
        MediaItem item;
        QString key;
        QString title;
        bool show;
    } cases[] = {
        {"simkl id", with([](MediaItem::Data& d) { d.simklId = u" 9 "_s, d.tmdbId = 3, d.seasonNumber = 1; }),
         u"simkl:9"_s, u"e1"_s, true},
        {"tmdb id", with([](MediaItem::Data& d) { d.tmdbId = 3, d.seriesId = u"s"_s; }), u"tmdb:3"_s, u"e1"_s,
         true},
        {"tvdb id", with([](MediaItem::Data& d) { d.tmdbId = 0, d.tvdbId = 4, d.episodeNumber = 2; }),
         u"tvdb:4"_s, u"e1"_s, true},
        {"anilist id", with([](MediaItem::Data& d) { d.anilistId = 5, d.kind = MediaKind::series; }),
         u"al:5"_s, u"e1"_s, true},
        {"series id", with([](MediaItem::Data& d) { d.seriesId = u" s1 "_s; }), u"series:s1"_s, u"e1"_s,
         true},
        {"show title from the subtitle", with([](MediaItem::Data& d) {
             d.subtitle = u" The Show · S01E02 "_s, d.detailsId = u"tmdb-tv-1"_s;
         }),
         u"title:the show"_s, u"The Show"_s, true},
        {"subtitle without the separator", with([](MediaItem::Data& d) { d.subtitle = u"Something"_s; }),
         u"title:e1"_s, u"e1"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackersTheme::simklShowScrobbleKey(c.item), c.key);
        EXPECT_EQ(TrackersTheme::simklShowTitle(c.item), c.title);
        EXPECT_EQ(TrackersTheme::simklIsShow(c.item), c.show);
    }
}

TEST_F(TrackersThemeTest, ScrobbleSwitchedOffLogsAForcedOne) {
    // Signed in first, so that the switch is the only thing left that can stop the scrobble.
    signInSimkl();
    lib->applyStoredMetadataSettings(MetadataSettings({.simklScrobbleEnabled = false}));
    LogCapture log;
    // The same item is sent twice, and only the forced call leaves a line giving the reason.
    // Neither call may put anything in the queue.
    lib->trackers().maybeScrobble(item(u"f1"_s, 0.95), false);
    EXPECT_TRUE(log.messages(u"tracker").isEmpty());
    lib->trackers().maybeScrobble(item(u"f1"_s, 0.95), true);
    const QStringList lines = log.messages(u"tracker");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(u"reason=disabled")) << lines.first().toStdString();
    EXPECT_TRUE(lib->trackers().pendingSimklScrobbles().isEmpty());
}

TEST_F(TrackersThemeTest, TheQueueReplacesByItemAndKeepsTwoHundred) {
    TrackersTheme& t = lib->trackers();
    const auto event = [](double progress, SimklWatchStatus status) {
        return SimklScrobbleEvent{.title = u"T"_s, .progress = progress, .status = status};
    };
    // An event without an item id has nothing to be replaced by later, and it is dropped instead
    // of queued.
    runTask(t.enqueuePendingSimklScrobble(QString(), event(1, SimklWatchStatus::completed)));
    EXPECT_TRUE(t.pendingSimklScrobbles().isEmpty());
    runTask(t.enqueuePendingSimklScrobble(u"a"_s, event(0.95, SimklWatchStatus::completed)));
    // A lower watching event leaves the queued one; a completed one always replaces it.
    runTask(t.enqueuePendingSimklScrobble(u"a"_s, event(0.5, SimklWatchStatus::watching)));
    ASSERT_EQ(t.pendingSimklScrobbles().size(), 1);
    EXPECT_EQ(t.pendingSimklScrobbles().first().event.status, SimklWatchStatus::completed);
    // The progress falls from 0.95 to 0.91 and still replaces the entry, because a completed event
    // is not compared by progress. The queue keeps one entry for the item.
    runTask(t.enqueuePendingSimklScrobble(u"a"_s, event(0.91, SimklWatchStatus::completed)));
    ASSERT_EQ(t.pendingSimklScrobbles().size(), 1);
    EXPECT_DOUBLE_EQ(t.pendingSimklScrobbles().first().event.progress, 0.91);
    // "a" is still queued, so m1 to m200 bring the total to 201 and "a" has to go. The order of
    // the rest is kept, from m1 to m200.
    for (int i = 1; i <= 200; ++i)
        runTask(t.enqueuePendingSimklScrobble(u"m"_s + QString::number(i),
                                              event(1, SimklWatchStatus::completed)));
    // The 201st entry pushed out the oldest.
    ASSERT_EQ(t.pendingSimklScrobbles().size(), 200);
    EXPECT_EQ(t.pendingSimklScrobbles().first().mediaId, u"m1");
    EXPECT_EQ(t.pendingSimklScrobbles().last().mediaId, u"m200");
    // The limit holds for the stored queue too, not just for the one in memory.
    EXPECT_EQ(runTask(lib->store().loadPendingSimklScrobbles()).size(), 200);
}

// ---- the SIMKL remote shell link ----

class TrackersRemoteLinkTest : public LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        // The fake catalogue client has to be in the options before the library is constructed, so
        // this fixture builds its library itself. The client is shared: tests read its recorded
        // searches while the library uses it.
        LibraryProviderOptions o = options();
        o.customCatalogs = catalogs;
        lib = std::make_unique<LibraryProvider>(u"p1"_s, std::nullopt, std::move(o));
        pump.setInterval(0);
        QObject::connect(&pump, &QTimer::timeout, [this] { timers.runDue(); });
        pump.start();
        // Every search answers a series of the title asked, unless the test says otherwise.
        catalogs->searchFor = [this](const FakeCatalogClient::Search& s) {
            // Looked up at each search, so a test may set or change the answer after set-up. While
            // it is empty, a search for "Nowhere" gives a series with the id "hit-Nowhere".
            if (answer) return answer(s);
            return CustomCatalogPage{.items = {hit(u"hit-"_s + s.query, s.query, MediaKind::series)}};
        };
    }
    void TearDown() override {
        pump.stop();
        if (lib) runTask(lib->dispose());
        lib.reset();
        LibraryTestEnv::TearDown();
    }
    void addCatalogue() {
        // The search capability is what makes this source one that can be asked; the "plain"
        // source in the last test has none. The list is marked as loaded once the source is in it.
        lib->sources().setSources({sourceOf(u"cat"_s, IptvSourceType::custom, u"Cat"_s,
                                            {.playlistUrl = u"https://cat.test/root"_s,
                                             .password = u"tok"_s,
                                             .catalogCapabilities = {u"search"_s}})});
        lib->sources().markSourceListLoaded();
    }
    // Uses the source id that addCatalogue() registers. A series gets no play address, while any
    // other kind gets one built from its id.
    static MediaItem hit(const QString& id, const QString& title, MediaKind kind) {
        MediaItem::Data d;
        d.id = id;
        d.title = title;
        d.kind = kind;
        d.origin = MediaOrigin::customCatalog;
        d.sourceId = u"cat"_s;
        if (kind != MediaKind::series) d.playUrl = u"https://cat.test/"_s + id + u".mp4"_s;
        return MediaItem(std::move(d));
    }
    static MediaItem planShell(const QString& title) {
        MediaItem::Data d;
        d.id = u"simkl-plan:"_s + title;
        d.title = title;
        d.kind = MediaKind::vod;
        d.tags = {u"simkl-plantowatch"_s};
        return MediaItem(std::move(d));
    }

    std::shared_ptr<FakeCatalogClient> catalogs = std::make_shared<FakeCatalogClient>();
    // Empty by default, which means the standard answer from SetUp.
    std::function<CustomCatalogPage(const FakeCatalogClient::Search&)> answer{};
    std::unique_ptr<LibraryProvider> lib;
    QTimer pump;
};

TEST_F(TrackersRemoteLinkTest, SixtyShellsGiveFortyEightSearchesOfEightHits) {
    addCatalogue();
    // The local item comes first and is no shell, so it must pass through unchanged, keep its
    // place and use up none of the searches.
    QList<MediaItem> shelf{item(u"local"_s)};
    for (int i = 0; i < 60; ++i)
        shelf.append(watchingShell(u"Show "_s + QString::number(i)));
    const QList<MediaItem> out = runTask(lib->trackers().linkSimklShellsViaRemoteSearch(shelf, false));
    ASSERT_EQ(out.size(), 61);
    EXPECT_EQ(out.first().id(), u"local"_s);
    ASSERT_EQ(catalogs->searches.size(), 48u);
    for (const auto& s : catalogs->searches)
        EXPECT_EQ(s.limit, TrackersTheme::kRemoteLinkHits);
    // Position 0 is the local item, so position i holds "Show i-1". The last one linked is
    // position 48 with "hit-Show 47"; positions 49 to 60, twelve in all, remain shells.
    for (int i = 1; i <= 60; ++i) {
        SCOPED_TRACE(i);
        // The shell link rule: the hit's id and source, the shell's SIMKL tag gone.
        EXPECT_EQ(isSimklWatchingShell(out.at(i)), i > 48);
        if (i <= 48) EXPECT_EQ(out.at(i).id(), u"hit-Show "_s + QString::number(i - 1));
    }
}

TEST_F(TrackersRemoteLinkTest, WhatAHitMayStandFor) {
    addCatalogue();
    // Shares its title with the shell, but its series id, season and episode mark it as a single
    // episode, which may not stand for the whole series.
    MediaItem::Data episode = hit(u"ep"_s, u"Nowhere"_s, MediaKind::vod).data();
    episode.seriesId = u"s1"_s;
    episode.seasonNumber = 1;
    episode.episodeNumber = 2;
    struct Case {
        const char* name;
        MediaItem shell;
        QList<MediaItem> hits;
        bool plan;
        std::optional<QString> linkedTo; // none: the shell stays
    };
    // For a series shell the kind decides: the film is passed over even when it comes first, and
    // the series behind it is taken. The linked series is called "Other" while the shell is
    // "Nowhere", so the titles need not agree. A film is accepted for the plan shell.
    const Case cases[] = {
        {"an episode of the wanted series", watchingShell(u"Nowhere"_s), {MediaItem(episode)}, false, {}},
        {"no hits", watchingShell(u"Nowhere"_s), {}, false, {}},
        {"a film for a series shell",
         watchingShell(u"Nowhere"_s),
         {hit(u"f"_s, u"Else"_s, MediaKind::vod)},
         false,
         {}},
        {"a series for a series shell",
         watchingShell(u"Nowhere"_s),
         {hit(u"f"_s, u"Else"_s, MediaKind::vod), hit(u"s"_s, u"Other"_s, MediaKind::series)},
         false,
         u"s"_s},
        {"a film for a plan shell",
         planShell(u"Film"_s),
         {hit(u"f"_s, u"Film"_s, MediaKind::vod)},
         true,
         u"f"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The captured c is an element of the cases array, so it stays valid for the rest of the
        // test body.
        answer = [&c](const FakeCatalogClient::Search&) { return CustomCatalogPage{.items = c.hits}; };
        const QList<MediaItem> out =
            runTask(lib->trackers().linkSimklShellsViaRemoteSearch({c.shell}, c.plan));
        ASSERT_EQ(out.size(), 1);
        if (!c.linkedTo) {
            EXPECT_EQ(out.first().id(), c.shell.id());
            continue;
        }
        EXPECT_EQ(out.first().id(), *c.linkedTo);
        // A plan shell keeps its tag through the link, whereas a linked watching shell loses its
        // own.
        if (c.plan) EXPECT_EQ(out.first().tags(), QStringList{u"simkl-plantowatch"_s});
    }
}

TEST_F(TrackersRemoteLinkTest, NothingIsAskedWithoutASearchingCatalogueOrInTheBackground) {
    const QList<MediaItem> shelf{watchingShell(u"Nowhere"_s)};
    lib->startup().sectionState().trackers.simklWatching = shelf;
    TrackersTheme& t = lib->trackers();
    // No custom catalogue: no search, no job.
    EXPECT_EQ(runTask(t.linkSimklShellsViaRemoteSearch(shelf, false)).first().id(), shelf.first().id());
    t.scheduleSimklRemoteShellLink(false);
    EXPECT_EQ(catalogs->searches.size(), 0u);
    // A catalogue without a search of its own: the relinks already matched its titles.
    lib->sources().setSources({sourceOf(u"plain"_s, IptvSourceType::custom, u"Plain"_s,
                                        {.playlistUrl = u"https://cat.test/plain"_s})});
    lib->sources().markSourceListLoaded();
    EXPECT_FALSE(t.hasSearchingCatalogSource());
    t.scheduleSimklRemoteShellLink(false);
    EXPECT_EQ(runTask(t.linkSimklShellsViaRemoteSearch(shelf, false)).first().id(), shelf.first().id());
    EXPECT_EQ(catalogs->searches.size(), 0u);
    addCatalogue();
    EXPECT_TRUE(t.hasSearchingCatalogSource());
    // The catalogue can now be searched, so the background alone is what stops both the scheduled
    // job and the direct call.
    lib->setAppForeground(false);
    t.scheduleSimklRemoteShellLink(false);
    EXPECT_EQ(runTask(t.linkSimklShellsViaRemoteSearch(shelf, false)).first().id(), shelf.first().id());
    EXPECT_EQ(catalogs->searches.size(), 0u);
    // In the foreground the job links the shelf and saves it.
    lib->setAppForeground(true);
    t.scheduleSimklRemoteShellLink(false);
    // Ends as soon as the first entry is no longer a shell, or after 200 rounds, which is 2
    // seconds of fake time. A job that never links then fails the check below instead of hanging
    // the test.
    for (int i = 0;
         i < 200 && isSimklWatchingShell(lib->startup().sectionState().trackers.simklWatching.first()); ++i) {
        timers.advance(milliseconds(10));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(lib->startup().sectionState().trackers.simklWatching.first().id(), u"hit-Nowhere"_s);
    // One search in total, so the requests refused earlier were not kept and run later.
    EXPECT_EQ(catalogs->searches.size(), 1u);
    EXPECT_EQ(lib->quietDepth(), 0);
}

} // namespace
} // namespace zelv::test
