/*
 * Checks the home's logic without a window: HomeScreenState runs over a fake source, a fake clock
 * and a recording frame scheduler, so that reveal, tile growth, settling and warm-ups can be
 * stepped by the millisecond. A fixture test fills the fake's fields, hands it to the state and,
 * as a rule, later changes fields together with stampValue, calls build() and runs the clock. The
 * state reads the fake through stamp() and inputs() and reports back into its recording lists.
 * HomeAssembly, LibraryHomeSource::warmCandidates and OnNowModel are called directly, partly over
 * tables of cases.
 */
#include "foundation/async/promise.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "ui/models/on_now_model.h"
#include "ui/screens/home/home_assembly.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/support/ui_test_env.h"
#include "ui/widgets/ui_localization.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

// The id also forms the title and the URL, so a test can tell items apart by id alone. No poster,
// group or stream id is set.
MediaItem film(const QString& id, MediaKind kind = MediaKind::vod) {
    return MediaItem(
        {.id = id, .title = u"Title "_s + id, .playUrl = u"http://127.0.0.1/"_s + id, .kind = kind});
}

// Ids count from 0 behind the prefix: films("m", 3) gives m0, m1 and m2, and n = 0 gives an empty
// list. Different prefixes let a test see which list a shelf was filled from.
QList<MediaItem> films(const QString& prefix, int n, MediaKind kind = MediaKind::vod) {
    QList<MediaItem> out;
    for (int i = 0; i < n; ++i)
        out << film(prefix + QString::number(i), kind);
    return out;
}

// The library as the home sees it, with every list set by the test.
struct FakeHomeSource : HomeSource {
    // Stands for the library's revision. A test changes it along with the lists, because build()
    // looks for a changed stamp; the jumps to 3, 5 or 9 show that the steps need not be one.
    int64_t stampValue = 1;
    bool loadingValue = false;
    bool hydrated = false;
    std::optional<HomeShelfSnapshot> snapshot;
    QList<MediaItem> movies, series, continueRows, watching;
    // Kept apart from continueRows: this is the library's own count, while the rows may also hold
    // what the snapshot added.
    qsizetype continueWatchingCount = 0;
    bool simklSyncing = false;
    bool pinned = false;
    // The recording lists grow in call order and are not cleared, so comparing a whole list also
    // catches a report made twice.
    QStringList settled;
    QList<HomeShelfPaint> paints;
    int warmRequests = 0;
    bool failWarm = false;
    std::pair<int, int> pins{0, 0};
    QList<MediaItem> warmCandidatesList;
    QList<QList<MediaItem>> fetched;
    bool firstSync = false;
    QString syncLine;
    MoviesCoverOrientation cover = MoviesCoverOrientation::vertical;

    int64_t stamp() override { return stampValue; }
    bool loading() override { return loadingValue; }
    bool firstSyncRunning() override { return firstSync; }
    QString syncStatusLine() override { return syncLine; }
    // Hands the fields over as they are and merges nothing. A test that wants the snapshot's rows
    // on the continue shelf has to fill continueRows itself.
    HomeInputs inputs(int phase, bool tvShell) override {
        HomeInputs in;
        in.phase = phase;
        in.tvShell = tvShell;
        in.loading = loadingValue;
        in.cover = cover;
        in.snapshot = snapshot;
        in.continueRows = continueRows;
        in.continueWatchingCount = continueWatchingCount;
        in.watching = watching;
        in.simklSyncing = simklSyncing;
        // The catalogue lists are held back at phase 0, so at that phase the home has to stand on
        // continue rows, pins or the snapshot.
        if (phase >= 1) {
            in.movies = movies;
            in.series = series;
        }
        in.pinnedChannels = pinned;
        return in;
    }
    bool vodHydrated() override { return hydrated; }
    QString diagnostics() override { return {}; }
    void noteHomeShelfPaint(const HomeShelfPaint& paint) override { paints << paint; }
    void markHomeRevealSettled(const QString& reason) override { settled << reason; }
    QCoro::Task<> scheduleIdleVodWarm(QString) override {
        // QCoro starts a task at the call, so a request that fails is counted too. The throw below
        // happens inside the coroutine: the task keeps the exception and gives it out where it is
        // awaited, not to the caller.
        ++warmRequests;
        if (failWarm) throw std::runtime_error("warm-up refused");
        co_return;
    }
    bool needsLiveIndex() override { return false; }
    void ensureLiveIndex() override {}
    std::pair<int, int> pinCounts() override { return pins; }
    // mid() stops at the end of the list: 20 candidates with a limit of 16 give the first 16, and
    // a shorter list comes back whole.
    QList<MediaItem> onNowWarmCandidates(int limit) override { return warmCandidatesList.mid(0, limit); }
    void fetchChannelGuides(QList<MediaItem> channels, int) override { fetched << channels; }
    QList<OnNowEntry> onNow(int) override { return {}; }
};

// Holds the screen state under a clock and a scheduler that the test moves by hand. The member
// order matters: state is built after the clock and the installed scheduler and destroyed before
// them, so its constructor and destructor both find them in place.
struct HomeFixture : ::testing::Test {
    test::FakeUiClock clock;
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed{frames};
    std::unique_ptr<HomeScreenState> state = std::make_unique<HomeScreenState>();
    // Borrowed: the state takes ownership in setSource(). Once state is replaced or reset, the
    // pointer must not be used until the next start() sets it again.
    FakeHomeSource* source = nullptr;

    // Starts the screen on a source the test sets up first.
    void start(const std::function<void(FakeHomeSource&)>& configure = {}) {
        auto s = std::make_unique<FakeHomeSource>();
        // The raw pointer is taken before the move empties s. configure runs ahead of setSource()
        // because that call already builds the home, so the first build sees what the test set. An
        // empty configure is skipped, since calling an empty std::function throws.
        source = s.get();
        if (configure) configure(*source);
        state->setSource(std::move(s));
    }

    QStringList kinds() const {
        // Keeps the model's order, so one comparison checks both which shelves exist and how they
        // are ranked.
        QStringList out;
        for (int i = 0; i < state->sections()->count(); ++i)
            out << state->sections()->sectionAt(i).kind;
        return out;
    }
    // Lets the timers and the idle tasks they queue run for ms.
    void run(int ms) {
        // Goes one millisecond at a time, so a timer started by an idle task counts from the
        // millisecond the task ran in and not from the end of the whole stretch. The inner loop
        // repeats because an idle task may queue another.
        for (int i = 0; i < ms; ++i) {
            clock.advance(1);
            while (frames.pendingIdle() > 0)
                frames.runIdle();
        }
    }
};

} // namespace

TEST_F(HomeFixture, PhasesFromTheSnapshotWhileLoading) {
    auto s = std::make_unique<FakeHomeSource>();
    source = s.get();
    source->loadingValue = true;
    source->snapshot = HomeShelfSnapshot({.continueWatching = films(u"c"_s, 2),
                                          .movies = films(u"m"_s, 4),
                                          .series = films(u"s"_s, 3, MediaKind::series)});
    // The fake does not derive these rows from the snapshot, so they are set by hand; the films
    // and series below come from the snapshot alone, as movies and series stay empty.
    source->continueRows = source->snapshot->continueWatching();
    state->setSource(std::move(s));
    EXPECT_EQ(state->effectivePhase(), 0);
    EXPECT_EQ(kinds(), (QStringList{u"continue"_s}));
    // Stops one millisecond short of the step to pin the phase length down: 219 ms is still phase
    // 0, and 219 + 1 = 220 ms is phase 1.
    run(219);
    EXPECT_EQ(state->effectivePhase(), 0);
    run(1);
    // Films are the first on-demand type: phase 1 adds them, phase 2 the series, both from the snapshot.
    EXPECT_EQ(state->effectivePhase(), 1);
    EXPECT_EQ(kinds(), (QStringList{u"continue"_s, u"movies"_s}));
    run(220);
    EXPECT_EQ(kinds(), (QStringList{u"continue"_s, u"movies"_s, u"series"_s}));
    EXPECT_EQ(state->sections()->sectionAt(2).items.size(), 3);
    // Two more steps of 220 ms: phase 4, reached 880 ms after the start, completes the reveal.
    run(440);
    EXPECT_TRUE(state->revealDone()) << state->effectivePhase();
    // Nothing is reported while the library loads.
    EXPECT_TRUE(source->paints.isEmpty());
    // Every full build (the tile growth's too) postpones the settle by 600 ms.
    run(599);
    EXPECT_TRUE(source->settled.isEmpty());
    // Leaves room for the growth from 5 to 18 tiles, four steps of 180 ms, and for the 600 ms of
    // quiet after its last build: 720 + 600 = 1320 ms.
    run(2000);
    EXPECT_EQ(source->settled, (QStringList{u"reveal"_s}));
}

// The state line tells whether the snapshot topped up the library's continue rows.
TEST_F(HomeFixture, TheStateLineSaysWhenTheSnapshotToppedUpTheContinueRows) {
    // library is the library's own count, rows the number of rows on the shelf. snapCw is true
    // when the shelf holds more: 1 and 3 give true, 2 and 2 false, and 0 and 0 false as well,
    // since nothing was added. The spaces in expected keep the match to the whole field.
    struct Case {
        int library, rows;
        const char* expected;
    };
    for (const Case& c : {Case{0, 0, " snapCw=false "}, Case{2, 2, " snapCw=false "},
                          Case{1, 3, " snapCw=true "}, Case{0, 2, " snapCw=true "}}) {
        // Each case needs a new state, because reveal progress and reports belong to the state and
        // would carry over.
        state = std::make_unique<HomeScreenState>();
        start([&](FakeHomeSource& s) {
            s.snapshot = HomeShelfSnapshot({.continueWatching = films(u"c"_s, c.rows)});
            s.continueRows = films(u"c"_s, c.rows);
            s.continueWatchingCount = c.library;
            s.movies = films(u"m"_s, 2);
        });
        run(2000);
        EXPECT_TRUE(state->statusLine().contains(QLatin1String(c.expected)))
            << c.library << "/" << c.rows << ": " << state->statusLine().toStdString();
    }
}

TEST_F(HomeFixture, TilesGrowOnlyWhileTheTabShows) {
    start([](FakeHomeSource& s) {
        s.movies = films(u"m"_s, 30);
        // Films alone do not count as content at phase 0. The pin keeps the home from starting out
        // as empty, so it reveals in phases and settles with "reveal".
        s.pinned = true;
    });
    run(4 * 220);
    EXPECT_TRUE(state->revealDone());
    // The rows grow from the moment the reveal is done.
    QList<int> caps{state->tileCap()};
    for (int step = 0; step < 2; ++step) {
        run(180);
        caps << state->tileCap();
    }
    state->setBranchVisible(false);
    // Long enough for five growth steps, so a cap that stays at 13 shows that growth has really
    // stopped and is not merely late.
    run(1000);
    caps << state->tileCap();
    state->setBranchVisible(true);
    for (int step = 0; step < 3; ++step) {
        run(180);
        caps << state->tileCap();
    }
    run(1000);
    caps << state->tileCap();
    // The cap climbs by 4 every 180 ms: 5, 9, 13. Hidden, it holds at 13; shown again, it needs a
    // full step to reach 17, and then 17 + 4 = 21 is cut to 18, where it stays.
    EXPECT_EQ(caps, (QList<int>{5, 9, 13, 13, 17, 18, 18, 18}));
    EXPECT_EQ(state->sections()->sectionAt(state->sections()->indexOfKind(u"movies"_s)).items.size(), 18);
    EXPECT_EQ(source->settled, (QStringList{u"reveal"_s}));
}

TEST_F(HomeFixture, TheFirstSyncNoticeLeadsTheShelvesUntilTheSyncEnds) {
    start([](FakeHomeSource& s) {
        s.continueRows = films(u"c"_s, 2);
        s.firstSync = true;
        s.syncLine = u"Fetching VOD catalog…"_s;
    });
    EXPECT_EQ(kinds(), (QStringList{u"firstSync"_s, u"continue"_s}));
    EXPECT_EQ(state->syncLine(), u"Fetching VOD catalog…"_s);
    source->firstSync = false;
    source->syncLine.clear();
    // The stamp moves with the flags so that build() finds a change. The rebuild is not expected
    // within the call: run(1) gives it its turn before the shelves are read.
    ++source->stampValue;
    state->build();
    run(1);
    EXPECT_EQ(kinds(), (QStringList{u"continue"_s}));
    EXPECT_EQ(state->syncLine(), QString());
    // Without content the notice takes the whole screen, with the same line.
    state = std::make_unique<HomeScreenState>();
    start([](FakeHomeSource& s) {
        s.firstSync = true;
        s.syncLine = u"Connecting…"_s;
    });
    EXPECT_EQ(state->contentState(), u"firstSync"_s);
    EXPECT_EQ(state->syncLine(), u"Connecting…"_s);
}

TEST_F(HomeFixture, ShelvesTakeTheChosenCoverShapeAndTheInterfaceLanguage) {
    const MediaItem poster({.id = u"p"_s,
                            .title = u"Poster"_s,
                            .playUrl = u"http://127.0.0.1/p"_s,
                            .posterUrl = u"http://127.0.0.1/p.jpg"_s});
    const MediaItem blankPoster(
        {.id = u"b"_s, .title = u"Bare"_s, .playUrl = u"http://127.0.0.1/b"_s, .posterUrl = u"  "_s});
    const MediaItem livePoster({.id = u"l"_s,
                                .title = u"Channel"_s,
                                .playUrl = u"http://127.0.0.1/l"_s,
                                .kind = MediaKind::live,
                                .posterUrl = u"http://127.0.0.1/l.png"_s});
    struct Case {
        MoviesCoverOrientation cover;
        QList<MediaItem> items;
        bool portrait;
    };
    // A fixed orientation wins whatever the items hold: vertical is portrait even with a blank
    // poster, horizontal is landscape even with a real one. auto_ wants at least one title that is
    // not live and whose poster is more than spaces, so {blank, poster} is portrait and {blank,
    // live} is not; a shelf with no items is landscape.
    const Case cases[] = {
        {MoviesCoverOrientation::vertical, {blankPoster}, true},
        {MoviesCoverOrientation::horizontal, {poster}, false},
        {MoviesCoverOrientation::auto_, {blankPoster, poster}, true},
        {MoviesCoverOrientation::auto_, {blankPoster, livePoster}, false},
        {MoviesCoverOrientation::auto_, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeAssembly::shelfPortrait(c.cover, c.items), c.portrait)
            << int(c.cover) << c.items.size();

    start([&](FakeHomeSource& s) {
        s.continueRows = {poster};
        s.cover = MoviesCoverOrientation::horizontal;
    });
    // Asserted before use, because indexOfKind() gives a negative index for a shelf that is not
    // there and sectionAt() needs a valid row.
    const int row = state->sections()->indexOfKind(u"continue"_s);
    ASSERT_GE(row, 0);
    EXPECT_FALSE(state->sections()->sectionAt(row).portrait);
    // A language switch renames the shelves at once, with no change in the library.
    const QString before = state->sections()->sectionAt(row).title;
    // There is no run() between the switch and the read, so the titles have to change within the
    // call itself. The localization is shared by the whole process, which is why it is set back
    // before the results are compared.
    uiLocalization().setRequestedLocale(u"de"_s);
    const QString german = state->sections()->sectionAt(state->sections()->indexOfKind(u"continue"_s)).title;
    uiLocalization().setRequestedLocale(QString());
    EXPECT_EQ(german, appLocalizationsForEffectiveLanguage(u"de").continueWatching());
    EXPECT_NE(german, before);
    EXPECT_EQ(state->sections()->sectionAt(state->sections()->indexOfKind(u"continue"_s)).title, before);
}

TEST_F(HomeFixture, TheDownloadsTooltipFollowsTheQueue) {
    const AppLocalizations& en = appLocalizationsForEffectiveLanguage(u"en");
    // With the flag off, a count of 0 gives the plain label rather than a count of nothing; with
    // it on, the Wi-Fi text takes the place of the count.
    EXPECT_EQ(HomeScreenState::downloadsTooltipFor(en, 0, false), en.downloads());
    EXPECT_EQ(HomeScreenState::downloadsTooltipFor(en, 2, false), en.downloadsActiveCount(2));
    EXPECT_EQ(HomeScreenState::downloadsTooltipFor(en, 2, true), en.downloadsWaitingWifi());
}

TEST_F(HomeFixture, AStampChangeWhileScrollingWaitsForTheEnd) {
    start([](FakeHomeSource& s) {
        s.movies = films(u"m"_s, 3);
        s.pinned = true;
    });
    // 880 ms of reveal, 600 ms of settling and 720 ms of tile growth: 2200 ms in all. Their own
    // full builds have to be over before the count is taken, or they would be mixed up with those
    // the stamp causes.
    run(4 * 220 + 600 + 4 * 180);
    const int builds = state->fullBuilds();
    state->setScrolling(true);
    source->movies = films(u"n"_s, 4);
    source->stampValue = 3;
    state->build();
    run(50);
    EXPECT_EQ(state->fullBuilds(), builds);
    EXPECT_EQ(state->sections()->sectionAt(state->sections()->indexOfKind(u"movies"_s)).items.size(), 3);
    // build() is not called again: the end of scrolling alone has to pick up the change that was
    // put off, and with exactly one full build.
    state->setScrolling(false);
    run(1);
    EXPECT_EQ(state->fullBuilds(), builds + 1);
    EXPECT_EQ(state->sections()->sectionAt(state->sections()->indexOfKind(u"movies"_s)).items.size(), 4);
    // Hidden or covered, a changed stamp waits for the tab's return.
    state->setCovered(true);
    source->stampValue = 4;
    state->build();
    run(50);
    EXPECT_EQ(state->fullBuilds(), builds + 1);
    // Uncovering works like the end of scrolling: it catches up on stamp 4 without another build()
    // call.
    state->setCovered(false);
    run(1);
    EXPECT_EQ(state->fullBuilds(), builds + 2);
}

TEST_F(HomeFixture, AThinnerPaintKeepsTheSnapshotUntilHydrated) {
    auto s = std::make_unique<FakeHomeSource>();
    source = s.get();
    // The library's 2 films stand against 10 in the snapshot. Until the library is hydrated, such
    // a short list may just mean it is not read yet, so no paint is reported that could take the
    // snapshot's place.
    source->snapshot = HomeShelfSnapshot({.movies = films(u"m"_s, 10)});
    source->movies = films(u"p"_s, 2);
    state->setSource(std::move(s));
    run(4 * 220 + 600);
    ASSERT_TRUE(state->revealDone());
    EXPECT_TRUE(source->paints.isEmpty());
    source->hydrated = true;
    // The stamp changes too, so that build() has a reason to run again; the paint it then reports
    // holds the library's 2 films, though the snapshot had more.
    source->stampValue = 5;
    state->build();
    run(1);
    ASSERT_FALSE(source->paints.isEmpty());
    EXPECT_EQ(source->paints.last().movies.size(), 2);
}

TEST_F(HomeFixture, EmptyThenContentGrowsToTheFullCap) {
    start();
    EXPECT_EQ(state->contentState(), u"empty"_s);
    // Reported once the empty home is still on screen after the frame.
    EXPECT_TRUE(source->settled.isEmpty());
    run(1);
    EXPECT_EQ(source->settled, (QStringList{u"empty"_s}));
    EXPECT_TRUE(state->topCtaPresent());
    // The next build with content shows every phase at once, and its rows grow past 5.
    source->movies = films(u"m"_s, 30);
    source->series = films(u"s"_s, 30, MediaKind::series);
    source->stampValue = 9;
    state->build();
    run(1);
    EXPECT_EQ(kinds(), (QStringList{u"movies"_s, u"series"_s}));
    // Four steps lead from 5 over 9, 13 and 17 to 18; the fifth is spare.
    run(5 * 180);
    EXPECT_EQ(state->tileCap(), 18);
    EXPECT_EQ(source->settled, (QStringList{u"empty"_s}));
}

TEST_F(HomeFixture, AnEmptyHomeCoveredAtOnceRevealsItsShelvesLater) {
    // A first start: the empty home is covered by another page before the frame ends.
    start();
    // Follows start() with no run() in between, so the cover is in place before the report of the
    // empty home is due. With nothing reported the reveal stays open, and later content still
    // comes in phases, unlike in the test above, where the empty home had been reported and the
    // shelves appeared at once.
    state->setCovered(true);
    run(1);
    EXPECT_TRUE(source->settled.isEmpty());
    EXPECT_FALSE(state->revealDone());
    // Content arrives meanwhile; uncovered, the home reveals it in phases and reports "reveal".
    source->continueRows = films(u"c"_s, 2);
    source->movies = films(u"m"_s, 30);
    source->stampValue = 9;
    state->setCovered(false);
    run(1);
    EXPECT_FALSE(state->revealDone());
    run(4 * 220);
    EXPECT_TRUE(state->revealDone());
    // Settled once the tile growth's builds stop postponing it.
    run(2000);
    EXPECT_EQ(source->settled, (QStringList{u"reveal"_s}));

    // Covered and uncovered while still empty: the report comes when it shows.
    state = std::make_unique<HomeScreenState>();
    start();
    state->setCovered(true);
    run(1);
    state->setCovered(false);
    run(1);
    EXPECT_EQ(source->settled, (QStringList{u"empty"_s}));
}

TEST_F(HomeFixture, WarmUpsReArmAfterFailuresAndStopWithTheScreen) {
    auto s = std::make_unique<FakeHomeSource>();
    source = s.get();
    source->failWarm = true;
    // Twenty pins exceed the 16 guides that one request takes. The counts stay the same through
    // the test, which is what keeps the second build from fetching again.
    source->pins = {20, 0};
    source->warmCandidatesList = films(u"ch"_s, 20, MediaKind::live);
    source->pinned = true;
    state->setSource(std::move(s));
    // The warm-ups wait for a presented frame. Processing events afterwards lets their coroutines
    // finish, so the failure is dealt with before the next build looks whether to ask again.
    frames.presentFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(source->warmRequests, 1);
    ASSERT_EQ(source->fetched.size(), 1);
    EXPECT_EQ(source->fetched.first().size(), 16);
    // The failure re-armed the request: the next full build asks again; the pins did not change.
    source->stampValue = 7;
    state->build();
    run(1);
    frames.presentFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(source->warmRequests, 2);
    EXPECT_EQ(source->fetched.size(), 1);
    // Work queued for after the frame finds the screen gone and does nothing.
    source->stampValue = 8;
    state->build();
    run(1);
    // Order matters: build() has queued its work, the state goes, and only then the frame is
    // presented. The scheduler belongs to the fixture and outlives the state; source must not be
    // read after this line.
    state.reset();
    frames.presentFrame();
    run(2000);
}

TEST(HomeAssembly, ShelvesShowATitleOnce) {
    HomeInputs in;
    in.phase = 4;
    // The overlaps tell the rules apart. c is recommended and trending and stays on both shelves,
    // since For you is not subtracted from the others; d is trending and popular and stays on
    // Trending only; e stays on Popular although For you shows it too.
    in.movies = {film(u"a"_s), film(u"b"_s)};
    in.recommendations = {film(u"a"_s), film(u"c"_s), film(u"e"_s)};
    in.trending = {film(u"c"_s), film(u"d"_s)};
    in.popular = {film(u"d"_s), film(u"e"_s), film(u"f"_s)};
    QSet<QString> excluded;
    // assemble() calls this while it runs, so excluded is filled by the time it returns. The set
    // holds ids, not titles.
    in.groups = [&](const QSet<QString>& exclude) {
        excluded = exclude;
        return QList<HomeGroupPreview>{{u"Group"_s, {film(u"g"_s)}}};
    };
    const HomeAssembled a = HomeAssembly::assemble(in);
    auto ids = [](const QList<MediaItem>& items) {
        QStringList out;
        for (const MediaItem& i : items)
            out << i.id();
        return out;
    };
    // For you leaves out the films shelf's titles; Trending and Popular too, and Popular Trending's.
    EXPECT_EQ(ids(a.forYou), (QStringList{u"c"_s, u"e"_s}));
    EXPECT_EQ(ids(a.trending), (QStringList{u"c"_s, u"d"_s}));
    EXPECT_EQ(ids(a.popular), (QStringList{u"e"_s, u"f"_s}));
    // The group previews leave out everything on the films, Trending and Popular shelves.
    EXPECT_EQ(excluded, (QSet<QString>{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}));
    EXPECT_TRUE(a.hasContent);
    EXPECT_FALSE(a.watchLive); // no channels listed, outside the television shell

    // Before phase 3 none of them is computed.
    in.phase = 2;
    const HomeAssembled early = HomeAssembly::assemble(in);
    EXPECT_TRUE(early.forYou.isEmpty());
    EXPECT_TRUE(early.groups.isEmpty());
    // Only catalogue titles at phase 0: nothing to show yet.
    in.phase = 0;
    EXPECT_FALSE(HomeAssembly::assemble(in).hasContent);
    // The television shell with pins: the Watch live block, first when live ranks first.
    in.tvShell = true;
    in.pinnedChannels = true;
    const HomeAssembled tv = HomeAssembly::assemble(in);
    EXPECT_TRUE(tv.watchLive);
    EXPECT_TRUE(tv.liveFirst);
    EXPECT_TRUE(tv.topCtaPresent);
}

// A library of channels alone (a large playlist without a guide or films) is no empty home on
// the desktop: the Watch live block stands for them from the first phase on.
TEST(HomeAssembly, ChannelsAloneAreNoEmptyHomeOutsideTheTelevisionShell) {
    struct Case {
        const char* what;
        bool tvShell;
        bool channels;
        bool content;
    };
    const Case cases[] = {
        {"desktop with channels", false, true, true},
        {"desktop without", false, false, false},
        {"television shell with channels", true, true, false}, // it reads its own live signals
    };
    for (const Case& c : cases) {
        HomeInputs in;
        in.phase = 0;
        in.tvShell = c.tvShell;
        // Listed channels are a separate signal from the pinnedChannels of the test above: they
        // bring the block up on the desktop and do nothing in the television shell.
        in.liveChannelsListed = c.channels;
        const HomeAssembled a = HomeAssembly::assemble(in);
        EXPECT_EQ(a.hasContent, c.content) << c.what;
        EXPECT_EQ(a.watchLive, c.content) << c.what;
    }
}

TEST(HomeSource, AtMostSixteenPinnedGuidesAreFetched) {
    QList<MediaItem> pinned;
    for (int i = 0; i < 20; ++i)
        pinned << MediaItem({.id = u"c"_s + QString::number(i),
                             .title = u"C"_s,
                             .playUrl = u"http://127.0.0.1/"_s,
                             .kind = MediaKind::live,
                             .streamId = u"s"_s + QString::number(i)});
    // Both extra entries go in near the front, within reach of the limit, and bring the list to
    // 22: one has no stream to fetch a guide for, the other repeats stream s0.
    pinned.insert(
        3, MediaItem({.id = u"nostream"_s, .title = u"C"_s, .playUrl = u"x"_s, .kind = MediaKind::live}));
    pinned.insert(5, pinned[0]); // the same stream twice
    const auto all = [](const MediaItem&) { return true; };
    const auto none = [](const MediaItem&) { return false; };
    EXPECT_EQ(LibraryHomeSource::warmCandidates(pinned, 16, all, none).size(), 16);
    // Guides switched off or already loaded are skipped.
    const auto offForEven = [](const MediaItem& c) { return c.streamId()->mid(1).toInt() % 2 == 1; };
    // The third argument tells whether a channel's guide is switched on, the fourth whether it is
    // loaded already. Here the odd streams s1 to s19 pass: ten, below the limit of 16. The
    // predicate reads the stream id unchecked, so it relies on entries without one being dropped
    // before it is asked.
    EXPECT_EQ(LibraryHomeSource::warmCandidates(pinned, 16, offForEven, none).size(), 10);
    EXPECT_EQ(LibraryHomeSource::warmCandidates(pinned, 16, all, all).size(), 0);
}

namespace {
// One open lookup, which the test answers by hand and in the order it chooses. It is shared
// between the test and the waiting coroutine.
struct Pending {
    QString channelId;
    Promise<std::optional<MediaItem>> answer;
};
// p is taken by value: the copy in the coroutine frame keeps the promise alive while the task is
// suspended. This is a free function because a lambda's captures are not copied into the frame and
// would be gone once the lambda is.
QCoro::Task<std::optional<MediaItem>> awaitAnswer(std::shared_ptr<Pending> p) {
    co_return co_await p->answer;
}
} // namespace

TEST(OnNowModel, OnlyTheAnswerForTheCurrentProgrammeApplies) {
    OnNowModel model;
    std::vector<std::shared_ptr<Pending>> pending;
    // The first lookup finds nothing, so the model turns to the second, whose task stays open
    // until the test completes it.
    model.setLookups([](const MediaItem&, const EpgProgram&) { return std::nullopt; },
                     [&](MediaItem channel, EpgProgram) {
                         auto p = std::make_shared<Pending>(Pending{channel.id(), {}});
                         pending.push_back(p);
                         return awaitAnswer(p);
                     });
    const auto entry = [](const QString& channel, int hour) {
        return OnNowEntry{film(channel, MediaKind::live),
                          EpgProgram({.title = u"P"_s,
                                      .start = DateTime::utc(2025, 1, 1, hour),
                                      .end = DateTime::utc(2025, 1, 1, hour + 1)})};
    };
    // Row 0 passes from channel a to channel b before any answer, which leaves two lookups open
    // for one card.
    model.setEntries({entry(u"a"_s, 10)});
    model.setEntries({entry(u"b"_s, 10)});
    ASSERT_EQ(pending.size(), 2u);
    // The newer lookup answers first, then the older one for the channel the card left.
    pending[1]->answer.complete(film(u"catchup-b"_s, MediaKind::catchup));
    // Events are processed after each answer so that b's is applied before a's arrives; the late
    // one then has the chance to overwrite it, which it must not.
    QCoreApplication::processEvents();
    pending[0]->answer.complete(film(u"catchup-a"_s, MediaKind::catchup));
    QCoreApplication::processEvents();
    ASSERT_TRUE(model.catchupAt(0).has_value());
    EXPECT_EQ(model.catchupAt(0)->id(), u"catchup-b"_s);
    // The same channel and programme start asks nothing again.
    model.setEntries({entry(u"b"_s, 10)});
    EXPECT_EQ(model.lookups(), 2);
    EXPECT_EQ(model.catchupAt(0)->id(), u"catchup-b"_s);
}

// The now-on card's picture, meta line and bar, by table.
TEST(OnNowModel, TheCardsPictureMetaLineAndProgress) {
    struct Case {
        const char* name;
        std::optional<QString> programImage;
        std::optional<QString> channelArt;
        std::optional<QString> group;
        std::optional<QString> description;
        int minutesIn; // of a 60-minute programme; negative: not started
        QString picture;
        QString meta;
        double progress;
    };
    const QString art = u"http://127.0.0.1:9/art.jpg"_s;
    const QString image = u"http://127.0.0.1:9/show.jpg"_s;
    // Texts are trimmed, and one of spaces alone counts as missing: the picture then falls back to
    // the channel's art, and the meta line drops the part along with its separator. The bar shows
    // 30 of 60 minutes as 0.5, and 0 both before the start (-10) and after the end (90).
    const Case cases[] = {
        {"the programme's image first", u" "_s + image + u" "_s, art, u"News"_s, u"Headlines"_s, 30, image,
         u"News · Headlines"_s, 0.5},
        {"the channel's art without one", u"  "_s, art, std::nullopt, u"Headlines"_s, 0, art, u"Headlines"_s,
         0},
        {"nothing at all", std::nullopt, std::nullopt, u" "_s, std::nullopt, -10, {}, {}, 0},
        {"ended", std::nullopt, art, u"News"_s, u" "_s, 90, art, u"News"_s, 0},
    };
    const DateTime start = DateTime::utc(2025, 1, 1, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaItem::Data channel{.id = u"ch"_s,
                                .title = u"News 24"_s,
                                .playUrl = u"http://127.0.0.1:9/ch.ts"_s,
                                .kind = MediaKind::live};
        channel.posterUrl = c.channelArt;
        channel.group = c.group;
        OnNowModel model;
        // The cast comes before the multiplication because 90 × 60,000,000 = 5.4 billion
        // microseconds does not fit in a 32-bit int.
        const int64_t now = start.micros() + int64_t(c.minutesIn) * 60'000'000;
        // A fixed time instead of the real clock, set before the entries so that they are measured
        // against it from the start.
        model.setNow([now] { return now; });
        model.setEntries({OnNowEntry{MediaItem(channel), EpgProgram({.title = u"P"_s,
                                                                     .start = start,
                                                                     .end = DateTime::utc(2025, 1, 1, 11),
                                                                     .description = c.description,
                                                                     .imageUrl = c.programImage})}});
        const QModelIndex at = model.index(0);
        EXPECT_EQ(at.data(OnNowModel::PictureUrlRole).toString(), c.picture);
        EXPECT_EQ(at.data(OnNowModel::MetaLineRole).toString(), c.meta);
        EXPECT_DOUBLE_EQ(at.data(OnNowModel::ProgressRole).toDouble(), c.progress);
        // Asserted, as the next line goes through the pointer. A row past the last card has no
        // list and gives null.
        ASSERT_NE(model.menuList(0), nullptr);
        EXPECT_EQ(model.menuList(0)->itemAt(0)->id(), u"ch"_s) << "the menu offers the card's channel";
        EXPECT_EQ(model.menuList(1), nullptr);
    }
}

// The SIMKL Watching shelf of a home with content: its tiles with "In progress on SIMKL"; while
// a sync refreshes it, "Refreshing from SIMKL…", and with an empty row when the list is still
// empty; with no sync and no tiles, no shelf.
TEST_F(HomeFixture, TheWatchingShelfStandsEmptyWhileASimklSyncFillsIt) {
    struct Case {
        int tiles;
        bool syncing;
        bool shown;
        const char* subtitle;
    } cases[] = {
        {0, false, false, ""},
        {0, true, true, "Refreshing from SIMKL…"},
        {2, true, true, "Refreshing from SIMKL…"},
        {2, false, true, "In progress on SIMKL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tiles) + (c.syncing ? " syncing" : " idle"));
        state = std::make_unique<HomeScreenState>();
        start([&](FakeHomeSource& s) {
            s.hydrated = true;
            // The continue rows give the home content in every case, so that only the Watching
            // shelf itself varies.
            s.continueRows = films(u"c"_s, 2);
            s.watching = films(u"w"_s, c.tiles, MediaKind::series);
            s.simklSyncing = c.syncing;
        });
        // Passes the 880 ms of the whole reveal, so a shelf that is absent now is not just waiting
        // for its phase.
        run(1000);
        const qsizetype at = kinds().indexOf(u"watching"_s);
        ASSERT_EQ(at >= 0, c.shown) << kinds().join(u',').toStdString();
        if (!c.shown) continue;
        const HomeSection& shelf = state->sections()->sectionAt(int(at));
        EXPECT_EQ(shelf.items.size(), c.tiles);
        // The expected text holds a character outside ASCII, hence the decoding from UTF-8.
        EXPECT_EQ(shelf.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(shelf.actionRoute, u"/mylist"_s);
    }
}
