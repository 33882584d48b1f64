/*
 * Drives ZelvAppState over a real library in a temporary HOME, with the outer services replaced by
 * fakes. A test takes options(), changes what it needs, creates the state, runs start(), then acts
 * through the router, the library or a callback kept by a fake, and ends with dispose(). The fakes
 * append to one shared journal, which shows the order of calls across services. Tests about delays
 * put in a FakeTimerSource, so time passes only through advance(), and settle() then lets the
 * queued Qt work run.
 */
#include "app/zelv_app_state.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/async/timer_source.h"
#include "foundation/diagnostics/hwnd_sync_trace.h"
#include "foundation/diagnostics/zelv_log.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "library/history/history_theme.h"
#include "library/history/tracker_accounts.h"
#include "library/home/home_shelves.h"
#include "library/home/home_snapshot.h"
#include "library/home/library_home.h"
#include "library/playback/playback_engine.h"
#include "library/playback/playback_tracks.h"
#include "library/vod/vod_theme.h"
#include "storage/stores/library_store.h"
#include "storage/stores/preference_store.h"
#include "storage/stores/profile_snapshot_files.h"
#include "support/coro_test.h"
#include "support/log_capture.h"

#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/trackers/trackers_theme.h"
#include "services/fake_app_services.h"
#include "support/screens/tracker_hosts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// A provider with no profiles and an empty active id. One flag answers both autoSyncEnabled() and
// syncConfigured(), so a test turns syncing on or off as a whole, and syncs counts the requests
// that got through.
struct OneProfile : ProfileProvider {
    QCoro::Task<> bootstrap() override { co_return; }
    QString activeProfileId() const override { return {}; }
    QList<Profile> profiles() const override { return {}; }
    QCoro::Task<> syncNow() override { co_return; }
    bool autoSyncEnabled() const override { return syncOnOpen; }
    bool syncConfigured() const override { return syncOnOpen; }
    QCoro::Task<bool> syncChangingLocal(bool) override {
        ++syncs;
        co_return false;
    }
    bool syncOnOpen = false;
    int syncs = 0;
};

// The application state over a real library in a home folder of its own, with fake services
// that write what they are asked into one journal.
class AppStateServices : public ::testing::Test {
protected:
    // HOME has to point at the temporary folder before the LibraryStore below is made, or the
    // onboarding flag would be written to the real home. Dropping the PreferenceStore instance
    // keeps one left by an earlier test from being used with the new folder.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        PreferenceStore::setInstance(nullptr);
        presenter.scope = &scope;
        // Onboarded, so that no welcome redirect hides the pages under test.
        LibraryStore store(LibraryStore::kDefaultProfileId);
        test::runTask(store.saveOnboardingCompleted());
    }
    void TearDown() override {
        // An ASSERT that fails leaves the test body before its dispose(), so the state may still
        // be alive here. It has to go while HOME still names the temporary folder and before the
        // preference store is dropped.
        state.reset();
        PreferenceStore::setInstance(nullptr);
        qputenv("HOME", m_oldHome);
    }

    // The callbacks capture the fixture, and the tray, discord, presenter and scope are lent by
    // address, so a state made from these options must not outlive the fixture. Each call returns
    // a fresh set, which a test may change before moving it into the state.
    ZelvAppStateOptions options() {
        ZelvAppStateOptions o;
        o.localization = &scope;
        o.quit = [this] { return countQuit(); };
        AppServices& s = o.services;
        // The state owns the lock; the fixture keeps only a raw pointer, so that a test can change
        // the lock's fields while the state runs. The pointer is null until this factory has been
        // called, and is not to be used once the state has gone.
        s.createParental = [this](QString) -> std::unique_ptr<ParentalLockProvider> {
            auto p = std::make_unique<FakeParentalLock>(journal);
            parental = p.get();
            return p;
        };
        s.createSports = [this](QString, std::function<void()>,
                                std::function<LibraryProvider*()>) -> std::unique_ptr<SportsProvider> {
            return std::make_unique<FakeSports>(journal);
        };
        s.createMultiView = [this]() -> std::unique_ptr<MultiViewProvider> {
            return std::make_unique<FakeMultiView>(journal);
        };
        s.createCaptions = [this](QString, std::function<void()>) -> std::unique_ptr<CaptionStyleProvider> {
            return std::make_unique<FakeCaptions>(journal);
        };
        s.createUpdates = [this]() -> std::unique_ptr<UpdateProvider> {
            return std::make_unique<FakeUpdates>(journal);
        };
        s.tray = &tray;
        s.discord = &discord;
        s.presenter = &presenter;
        return o;
    }
    // Stands in for ending the program: the quit path can await it like the real thing, while the
    // test process goes on.
    QCoro::Task<> countQuit() {
        ++quits;
        co_return;
    }
    // Handling one event can queue another, hence several passes. No pass waits for something that
    // has not arrived yet, so work that depends on real time, such as a network answer, needs a
    // loop with a deadline instead.
    void settle() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    // Declared before the fakes because members are initialised in declaration order, and tray and
    // discord take the journal in their initialisers.
    Journal journal = std::make_shared<QStringList>();
    LocalizationScope scope{QStringList{u"en"_s}};
    FakeTray tray{journal};
    FakeDiscord discord{journal};
    FakePresenter presenter;
    FakeParentalLock* parental = nullptr;
    int quits = 0;
    // Last on purpose: members are destroyed in reverse order, so the state goes before the scope
    // and the fakes it points to.
    std::unique_ptr<ZelvAppState> state;
};

} // namespace

// Follows one state through construction, start and dispose, clearing the journal between the
// phases so that each expected list holds the calls of one phase only.
TEST_F(AppStateServices, CreationWiringAndDisposalInOrder) {
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), options());
    // These calls all come from the constructor. The sports provider is already bootstrapped here,
    // whereas attaching the multi-view and starting discord and the tray wait for start().
    EXPECT_EQ(*journal, (QStringList{u"discord:bindLocale"_s, u"parental:create"_s, u"parental:load"_s,
                                     u"sports:create"_s, u"sports:bootstrap"_s, u"multiView:create"_s,
                                     u"captions:create"_s, u"updates:create"_s}));
    journal->clear();
    test::runTask(state->start());
    settle();
    ASSERT_NE(state->library(), nullptr);
    // The composition's playback state, bound to this library.
    PlaybackProvider* playback = state->playback();
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->library(), state->library());
    EXPECT_EQ(*journal, (QStringList{u"multiView:attach"_s, u"discord:start"_s, u"tray:start"_s,
                                     u"tray:bindPlayback"_s}));
    EXPECT_EQ(tray.playback, playback);
    // The tray's labels come from the catalogue; a language change renews them.
    ASSERT_FALSE(tray.labels.isEmpty());
    // The English labels equal a default-constructed TrayLabels, so this also fails when the
    // catalogue and the defaults drift apart.
    EXPECT_EQ(tray.labels.last(), TrayLabels{});
    // The tracks take the interface's language as the user's own, and follow its change.
    EXPECT_EQ(playback->tracks().interfaceLanguage(), state->locale().effectiveLanguageCode());
    scope.setRequestedLocale(u"de"_s);
    settle();
    EXPECT_EQ(tray.labels.last().quit, u"Beenden"_s);
    EXPECT_EQ(playback->tracks().interfaceLanguage(), u"de"_s);

    // The presence follows the playback state.
    const int syncs = discord.syncs;
    // Compared with a count taken just before, since start() and the language change may already
    // have caused syncs.
    playback->notifyListeners();
    EXPECT_EQ(discord.syncs, syncs + 1);

    // The tray's entries: settings opens the general page; quit takes the flushing path.
    tray.onOpenSettings();
    EXPECT_EQ(state->router().currentPath(), u"/settings/general"_s);
    // The tray's task has to reach the quit callback from options(); one call gives exactly one
    // quit.
    test::runTask(tray.onQuit());
    EXPECT_EQ(quits, 1);

    journal->clear();
    test::runTask(state->dispose());
    settle();
    // This is neither the creation order nor its reverse: the parental lock is made first and also
    // goes first, and sports goes before multiView although it was made before it.
    EXPECT_EQ(*journal, (QStringList{u"parental:dispose"_s, u"updates:dispose"_s, u"captions:dispose"_s,
                                     u"sports:dispose"_s, u"multiView:dispose"_s, u"discord:dispose"_s,
                                     u"tray:dispose"_s}));
    // The pointer may still be read: dispose() shuts the playback state down but does not destroy
    // it while the test holds the application state.
    EXPECT_TRUE(playback->isDisposed());
}

TEST_F(AppStateServices, TrayLabelsWaitForTheRootView) {
    RecordingFrameScheduler frames;
    // Installed before the state is made, so that frames requested during start() land in this
    // scheduler. Being declared after frames, it is also removed first.
    ScopedFrameScheduler installed(frames);
    presenter.context = false;
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), options());
    test::runTask(state->start());
    settle();
    EXPECT_TRUE(tray.labels.isEmpty());
    // This frame comes while there is still no context. The pending request has to survive it and
    // try again on the next frame, or the tray would stay without labels.
    frames.presentFrame();
    EXPECT_TRUE(tray.labels.isEmpty());
    presenter.context = true;
    frames.presentFrame();
    settle();
    // Exactly one set: the frame that passed without a context must not leave a second delivery
    // behind.
    EXPECT_EQ(tray.labels.size(), 1);
    test::runTask(state->dispose());
}

TEST_F(AppStateServices, TheSeriesPageGetsTheDetailPagesParentalCheck) {
    struct Case {
        bool loaded, pin, unlocked, hidden;
        bool shows;
    };
    // An item is refused only when it is hidden and the lock is either not loaded or has a PIN and
    // is not unlocked. The fourth row meets this through the PIN, the fifth through the missing
    // load alone, since it has no PIN.
    const Case cases[] = {
        {true, false, false, true, true},   // no PIN: nothing is locked
        {true, true, true, true, true},     // unlocked
        {true, true, false, false, true},   // locked, the item is not hidden
        {true, true, false, true, false},   // locked and hidden
        {false, false, false, true, false}, // not loaded yet: hidden items stay hidden
    };
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), options());
    test::runTask(state->start());
    const MediaItem item(
        {.id = u"a"_s, .title = u"Show"_s, .playUrl = u"http://127.0.0.1/v"_s, .sourceId = u"s1"_s});
    for (const Case& c : cases) {
        // The fields change without a notification, so the routes must ask the lock at each push;
        // an answer remembered from an earlier case would fail the next one.
        parental->isLoaded = c.loaded;
        parental->pin = c.pin;
        parental->isUnlocked = c.unlocked;
        parental->hiddenIds = c.hidden ? QSet<QString>{u"a"_s} : QSet<QString>{};
        // The same item goes through all three routes, because each has its own view and its own
        // message for a refusal.
        for (const auto& [path, view, missing] :
             {std::tuple{u"/series"_s, u"SeriesDetailScreen"_s, u"seriesNotFound"_s},
              std::tuple{u"/title"_s, u"TitleDetailScreen"_s, u"titleNotFound"_s},
              std::tuple{u"/player"_s, u"PlayerScreen"_s, u"nothingToPlay"_s}}) {
            // Back to the home page first, so that neither the view nor the message of the
            // previous push can pass for this one's.
            state->router().goTo(u"/home"_s, {});
            state->router().pushTo(path, item);
            EXPECT_EQ(state->router().currentView(), c.shows ? view : u"NotFoundPage"_s)
                << path.toStdString();
            if (!c.shows) EXPECT_EQ(state->router().messageKey(), missing);
        }
    }
    test::runTask(state->dispose());
}

// The plain case, with no sync holding the focus: the library's active flag goes down on blur and
// up on focus.
TEST_F(AppStateServices, TheLibraryFollowsTheWindowFocus) {
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), options());
    test::runTask(state->start());
    ASSERT_NE(state->library(), nullptr);
    state->onWindowBlur();
    EXPECT_FALSE(state->library()->desktopShellActive());
    state->onWindowFocus();
    EXPECT_TRUE(state->library()->desktopShellActive());
    test::runTask(state->dispose());
}

TEST_F(AppStateServices, TheLibraryCarriesTheApplicationsHooks) {
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), options());
    test::runTask(state->start());
    LibraryProvider* library = state->library();
    ASSERT_NE(library, nullptr);
    // Locale and content languages are read at each call.
    CatalogLocale& locale = library->vod().locale();
    ASSERT_TRUE(locale.catalogLocaleResolver && locale.preferredContentLangsResolver);
    EXPECT_EQ(locale.catalogLocaleParam(), u"en"_s);
    EXPECT_EQ(locale.preferredContentLangs(), QStringList{u"en"_s});
    state->locale().setContentLanguageCodes({u"fr-CA"_s, u"de"_s});
    // The region is dropped and the order kept: fr-CA, de becomes fr, de. The hook was set before
    // this change, so it must read the setting at each call.
    EXPECT_EQ(locale.preferredContentLangs(), (QStringList{u"fr"_s, u"de"_s}));
    EXPECT_EQ(library->sources().parentalLock.get(), parental);
    EXPECT_TRUE(library->onSyncableChange && library->sources().torrentVpnTipPrompt);

    // A parental change drops the caches built through its filter, then the screens rebuild.
    int invalidated = 0;
    QObject::connect(&library->home().shelves(), &HomeShelves::homeShelfCachesInvalidated,
                     [&invalidated] { ++invalidated; });
    QSignalSpy notified(library, &ChangeNotifier::changed);
    // The fake announces a change as the real lock would. The shelf caches must be dropped exactly
    // once, while the library may notify more than once, hence the looser check on the signal.
    parental->notifyListeners();
    settle();
    EXPECT_EQ(invalidated, 1);
    EXPECT_GE(notified.count(), 1);

    // After the dispose nothing of the application is left on the library.
    test::runTask(state->dispose());
    // The four hooks are joined with "or" inside EXPECT_FALSE, so a single one left set is enough
    // to fail.
    EXPECT_FALSE(locale.catalogLocaleResolver || locale.preferredContentLangsResolver ||
                 library->onSyncableChange || library->sources().torrentVpnTipPrompt);
}

TEST_F(AppStateServices, TheTorrentTipAsksOnceAViewIsThere) {
    struct Case {
        bool context;
        AlertAnswer answer;
        bool goAhead, seen;
        QString path;
    };
    // goAhead is what the prompt returns to its caller: false only when the main button was
    // chosen, which opens the network settings instead. The first row carries that same answer
    // with no view, so it also proves that the answer is not used when nothing was shown.
    const Case cases[] = {
        {false, AlertAnswer::button, true, false, u"/home"_s},  // no view: no tip, not seen
        {true, AlertAnswer::secondary, true, true, u"/home"_s}, // continue anyway
        {true, AlertAnswer::dismissed, true, true, u"/home"_s}, // a dismissal continues too
        {true, AlertAnswer::button, false, true, u"/settings/network"_s},
    };
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), options());
    test::runTask(state->start());
    LibraryProvider* library = state->library();
    ASSERT_NE(library, nullptr);
    for (const Case& c : cases) {
        // Path, seen flag and shown list are reset in each round. Otherwise a flag set by the
        // second row would satisfy the third without any tip.
        state->router().go(u"/home"_s);
        library->sources().setTorrentVpnTipSeen(false);
        presenter.context = c.context;
        presenter.alertAnswer = c.answer;
        presenter.shown.clear();
        EXPECT_EQ(test::runTask(library->sources().torrentVpnTipPrompt()), c.goAhead);
        EXPECT_EQ(library->sources().torrentVpnTipSeen(), c.seen);
        EXPECT_EQ(state->router().currentPath(), c.path);
        if (c.context) {
            // An ASSERT, because front() on an empty list is undefined.
            ASSERT_EQ(presenter.shown.size(), 1u);
            EXPECT_EQ(presenter.shown.front().title, u"Use a VPN for torrents"_s);
        } else {
            EXPECT_TRUE(presenter.shown.empty());
        }
    }
    test::runTask(state->dispose());
}

TEST_F(AppStateServices, TheProfileSyncsOnOpenOnceTheHomeScreenHasSettled) {
    for (const bool syncOnOpen : {true, false}) {
        FakeClock clock;
        FakeTimerSource timers(clock);
        // The test keeps its own share of the provider, so it can set the flag beforehand and read
        // the count after the state has taken it.
        auto profiles = std::make_shared<OneProfile>();
        profiles->syncOnOpen = syncOnOpen;
        int trackerPrompts = 0;
        ZelvAppStateOptions o = options();
        o.timers = &timers;
        o.lifecycle.offerTrackerLinkPrompt = [&trackerPrompts] { ++trackerPrompts; };
        state = std::make_unique<ZelvAppState>(profiles, std::move(o));
        test::runTask(state->start());
        ASSERT_NE(state->library(), nullptr);
        state->library()->markHomeRevealSettled(u"test"_s);
        // This delay alone must not start the sync, even with the home screen already settled; the
        // second delay below has to pass too.
        timers.advance(ZelvAppState::kColdSyncDelay);
        settle();
        EXPECT_EQ(profiles->syncs, 0);
        timers.advance(ZelvAppState::kColdSyncAfterReveal);
        settle();
        // Work run by settle() may have set a timer that is already due; this runs it without
        // moving the clock.
        timers.runDue();
        settle();
        EXPECT_EQ(profiles->syncs, syncOnOpen ? 1 : 0);
        // The tracker prompt follows, whether the profile synced or not.
        EXPECT_EQ(trackerPrompts, 1);
        test::runTask(state->dispose());
        // The clock and timers live for one round only and the state holds a pointer to the
        // timers, so it is destroyed before they are.
        state.reset();
    }
}

// Coming back after a suspension starts the signed-in trackers' runs 14 s later (the addresses
// point at a closed local port, so the run fails without leaving the machine).
TEST_F(AppStateServices, TheTrackersRefreshFourteenSecondsAfterComingBack) {
    test::installTrackerHosts();
    // The tracker addresses are shared by the whole process. The guard restores them even when an
    // ASSERT leaves the test early.
    struct Restore {
        ~Restore() { test::restoreTrackerHosts(); }
    } restore;
    FakeClock clock;
    FakeTimerSource timers(clock);
    ZelvAppStateOptions o = options();
    o.timers = &timers;
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), std::move(o));
    test::runTask(state->start());
    LibraryProvider* lib = state->library();
    ASSERT_NE(lib, nullptr);
    // The start-up's own tracker jobs go first, with nobody signed in.
    lib->markHomeRevealSettled(u"test"_s);
    timers.advance(std::chrono::seconds(2));
    settle();
    TrackersTheme& trackers = lib->trackers();
    // Signed in only now, after the start-up jobs have run, so that the count of finished runs is
    // still zero and the next run can only come from the resume.
    lib->startup().sectionState().trackers.trakt =
        TraktCredentials({.clientId = u"own-trakt"_s, .accessToken = u"ttok"_s});
    ASSERT_EQ(trackers.finishedRuns(TrackerAccount::trakt), 0);

    state->didChangeAppLifecycleState(AppLifecycleState::paused);
    state->didChangeAppLifecycleState(AppLifecycleState::resumed);
    // One second short of the delay: no run may have finished or be in progress. The single second
    // added below makes 14.
    timers.advance(std::chrono::seconds(13));
    settle();
    EXPECT_EQ(trackers.finishedRuns(TrackerAccount::trakt), 0);
    EXPECT_FALSE(trackers.isSyncing(TrackerAccount::trakt));
    timers.advance(std::chrono::seconds(1));
    // The deadline only ends a run that went wrong.
    QElapsedTimer waited;
    waited.start();
    // Two kinds of time meet here: the refused connection is reported in real time, while the
    // program's timers stand still unless runDue() is called. Each turn serves both, and a failed
    // run counts as finished too.
    while (trackers.finishedRuns(TrackerAccount::trakt) == 0 && waited.elapsed() < 20000) {
        timers.runDue();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(trackers.finishedRuns(TrackerAccount::trakt), 1);
    test::runTask(state->dispose());
}

TEST_F(AppStateServices, ThePlayerEngineIsMadeOnceTheHomeScreenHasSettled) {
    FakeClock clock;
    FakeTimerSource timers(clock);
    ZelvAppStateOptions o = options();
    o.timers = &timers;
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), std::move(o));
    test::runTask(state->start());
    PlaybackProvider* playback = state->playback();
    ASSERT_NE(playback, nullptr);
    settle();
    EXPECT_FALSE(playback->state().player) << "nothing is made while the shell starts";
    // Settling only starts the delay, so the player must still be missing until
    // kEnginePrewarmAfterReveal has passed.
    state->library()->markHomeRevealSettled(u"test"_s);
    settle();
    EXPECT_FALSE(playback->state().player);
    timers.advance(ZelvAppState::kEnginePrewarmAfterReveal);
    settle();
    // The program's own engine, waiting for the first open.
    ASSERT_TRUE(playback->state().player);
    EXPECT_TRUE(playback->engine().enginePrewarmed());
    // Warming up makes the engine without opening anything, so no item may be current.
    EXPECT_FALSE(playback->hasCurrentItem());
    test::runTask(state->dispose());
    state.reset();
}

TEST_F(AppStateServices, AManualSyncKeepsTheWindowFocusAndMarksItsTraces) {
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), options());
    test::runTask(state->start());
    LibraryProvider* library = state->library();
    ASSERT_NE(library, nullptr);
    // The traces are shared by the process. Clearing them leaves the one begun below as the only
    // active trace, which is why exactly one mark of each kind is expected later.
    HwndSyncTrace::clearAllForTesting();
    const auto trace = HwndSyncTrace::begin(u"user-sync"_s, u"src1"_s);
    library->beginManualSyncFocusHold(u"src1"_s);
    // Without the hold the blur below would be handled as usual and the test would prove nothing.
    ASSERT_TRUE(library->shouldHoldDesktopFocusForSync());
    // What matters is that the flag does not move, so it is compared with its earlier value and
    // not with a fixed one.
    const bool activeBefore = library->desktopShellActive();
    test::LogCapture traces;
    state->onWindowBlur();
    state->onWindowFocus();
    EXPECT_EQ(library->desktopShellActive(), activeBefore);
    const auto logged = [](QStringView text) {
        int n = 0;
        for (const QString& line : ZelvLog::instance().recentLines())
            n += line.contains(text) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(logged(u"ignore blur during manual sync (no focus() reclaim)"), 1);
    // The marks go to the active sync traces.
    const QStringList marks = traces.messages(u"hwnd");
    EXPECT_EQ(marks.filter(u"phase=desktop-blur-ignored-manual-sync"_s).size(), 1);
    EXPECT_EQ(marks.filter(u"phase=desktop-focus-ignored-manual-sync"_s).size(), 1);
    HwndSyncTrace::clearAllForTesting();
    test::runTask(state->dispose());
}

// Saves a snapshot on disk, loads it as the program does, and follows it through the library
// factory into the home part of the library.
TEST_F(AppStateServices, TheFirstLibraryStartsWithTheSavedHomeShelves) {
    // The program reads the shelves saved by the last run before the first frame.
    const MediaItem movie({.id = u"m1"_s, .title = u"Film"_s, .playUrl = u"http://127.0.0.1/m"_s});
    {
        // Saved under the default profile id but loaded below with an empty one: both have to lead
        // to the same folder.
        LibraryStore store(LibraryStore::kDefaultProfileId);
        const QString folder = test::runTask(store.profileDirectory());
        HomeShelfSnapshotFile([folder] { return folder; }).save(HomeShelfSnapshot({.movies = {movie}}));
    }
    const auto saved = test::runTask(ZelvAppState::loadHomeShelfSnapshot(QString()));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->movies().size(), 1);
    // An unknown profile gives no snapshot at all, which differs from a snapshot with empty
    // shelves.
    EXPECT_EQ(test::runTask(ZelvAppState::loadHomeShelfSnapshot(u"no-such-profile"_s)), std::nullopt);

    std::vector<std::optional<HomeShelfSnapshot>> handed;
    ZelvAppStateOptions o = options();
    o.initialHomeSnapshot = saved;
    o.createLibrary = [&handed](QString id, std::optional<HomeShelfSnapshot> snapshot) {
        // The copy is recorded before the snapshot is moved into the library; after the move its
        // content could not be relied on.
        handed.push_back(snapshot);
        return LibraryProvider::create(id, std::move(snapshot));
    };
    state = std::make_unique<ZelvAppState>(std::make_shared<OneProfile>(), std::move(o));
    test::runTask(state->start());
    // One entry means that start() made a single library, so the snapshot was not handed to one
    // that was then replaced.
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_TRUE(handed.front().has_value());
    EXPECT_EQ(handed.front()->movies().first().id(), u"m1"_s);
    ASSERT_TRUE(state->library()->home().snapshot().homeShelfSnapshot().has_value());
    EXPECT_EQ(state->library()->home().snapshot().homeShelfSnapshot()->movies().size(), 1);
    test::runTask(state->dispose());
}
