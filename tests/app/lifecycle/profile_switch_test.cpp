/*
 * Runs a real ZelvAppState against fakes and checks what a profile switch, restore, sync or system
 * callback makes it do, and in what order. The fake profiles, the gated persistence and the
 * lifecycle hooks append short strings to one shared event list, so a test can compare a whole
 * sequence at once. Tests set up the fakes, call startState, which empties the list after startup,
 * then act and compare. Disposal of a replaced library waits for a frame, so switchTo is followed
 * by nextFrame where its last write or its destruction matters. Shared promises act as gates that
 * hold a sync or a history write in flight while the test does something else.
 */
#include "app/services/fake_app_services.h"
#include "app/zelv_app_state.h"
#include "foundation/diagnostics/zelv_log.h"
#include "library/core/library_test_env.h"
#include "library/history/history_theme.h"
#include "library/playback/playback_provider.h"
#include "services/app_services/stored_parental_lock_provider.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace zelv;
using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

std::string str(const QString& s) {
    return s.toStdString();
}

// Profiles the test controls; every call is noted in the shared event list.
class FakeProfiles final : public ProfileProvider {
public:
    explicit FakeProfiles(Events& events) : m_events(events) {}
    QCoro::Task<> bootstrap() override { co_return; }
    QString activeProfileId() const override { return active; }
    QList<Profile> profiles() const override { return {}; }
    QCoro::Task<> syncNow() override { co_return; }
    bool syncConfigured() const override { return configured; }
    bool autoSyncEnabled() const override { return autoSync; }
    // Notes "sync" when remote changes may be applied and "sync-push" when they may not, before
    // any waiting, so a test can see that a sync has begun while it is still held. The result is
    // read from `changes` after the wait, and is the same for both kinds of sync.
    QCoro::Task<bool> syncChangingLocal(bool apply) override {
        m_events.push_back(apply ? "sync" : "sync-push");
        // The local copy keeps the promise alive across the suspension: a test may reset
        // `syncGate` while this call still waits on it, which also lets later syncs pass without
        // waiting.
        auto wait = syncGate;
        if (wait) co_await *wait;
        co_return changes;
    }
    QStringList lastChangedSections() const override { return sections; }
    QCoro::Task<> setActiveProfile(Profile profile) override {
        m_events.push_back("active:" + str(profile.id()));
        active = profile.id();
        co_return;
    }
    bool isProfileLocked(const QString& id) const override { return locked.contains(id); }
    // Refuses whatever PIN it is given, so in these tests a locked profile can't be opened through
    // this call.
    QCoro::Task<bool> verifyLockPin(QString, QString) override { co_return false; }
    void markProfileUnlocked() override { m_events.push_back("unlocked"); }
    // Builds the local profile from the remote entry's id and name with a fixed date. It leaves
    // `active` alone, so an "active:" event after "adopt:" comes from a real switch.
    QCoro::Task<Profile> adoptRemoteProfile(RemoteProfileEntry entry, std::optional<SyncSettings>) override {
        m_events.push_back("adopt:" + str(entry.id));
        co_return Profile(entry.id, entry.name, DateTime::utc(2026, 1, 1));
    }

    // The state therefore starts on profile "a", and the tests switch away from it to "b" or "c".
    QString active = QStringLiteral("a");
    QSet<QString> locked;
    bool configured = false;
    bool autoSync = false;
    bool changes = false;
    QStringList sections;
    std::shared_ptr<Promise<>> syncGate;

private:
    Events& m_events;
};

// History writes of one profile's library; they wait while the profile's gate is set.
class GatedPersistence final : public LibraryPersistence {
public:
    // The gates are held by reference, not copied, so a gate that a test sets after the library
    // was created still holds back its next history write.
    GatedPersistence(QString id, Events& events, std::map<QString, std::shared_ptr<Promise<>>>& gates)
        : m_id(std::move(id)), m_events(events), m_gates(gates) {}
    QCoro::Task<> saveCatalog(QList<MediaItem>) override { co_return; }
    QCoro::Task<> saveLocalMedia(QList<MediaItem>) override { co_return; }
    QCoro::Task<> saveHistory(QList<MediaItem>) override {
        // Looked up when the write begins. For a profile without an entry, operator[] inserts a
        // null pointer, which means no waiting. The copy keeps the promise alive while this
        // coroutine is suspended.
        auto gate = m_gates[m_id];
        if (gate) co_await *gate;
        // Noted after the gate has opened, so "flushed:a" stands for a finished write, not a
        // requested one.
        m_events.push_back("flushed:" + str(m_id));
    }
    QCoro::Task<> saveDetailsCache(QMap<QString, MediaDetails>) override { co_return; }
    QCoro::Task<> saveSegmentCache(QMap<QString, MediaSegmentBundle>) override { co_return; }
    QCoro::Task<> saveHomeShelfSnapshot(HomeShelfSnapshot) override { co_return; }
    QCoro::Task<> clearHomeShelfSnapshot() override { co_return; }

private:
    QString m_id;
    Events& m_events;
    std::map<QString, std::shared_ptr<Promise<>>>& m_gates;
};

class ProfileSwitchTest : public test::LibraryTestEnv {
protected:
    void SetUp() override {
        LibraryTestEnv::SetUp();
        profiles = std::make_shared<FakeProfiles>(events);
    }
    void TearDown() override {
        // Disposal is asynchronous and has to run to its end before the object is destroyed. The
        // state can already be null here, as after the table test that resets it for each case.
        if (state) test::runTask(state->dispose());
        // The state holds a pointer to the environment's timers, so it has to go before the base
        // class tears the environment down.
        state.reset();
        LibraryTestEnv::TearDown();
    }

    // Stands in for the program's library factory. It notes "create:" on being run, and the
    // library it returns notes "gone:" when it is destroyed, which brackets the library's lifetime
    // in the event list.
    QCoro::Task<std::unique_ptr<LibraryProvider>> createLibrary(QString id) {
        events.push_back("create:" + str(id));
        LibraryProviderOptions o = options();
        // Gives each profile id its own folder by suffix, so the libraries of "a" and "b" don't
        // share files while both exist during a switch.
        o.profileFolder = profileFolder() + u'-' + id;
        o.persistence = std::make_shared<GatedPersistence>(id, events, gates);
        auto library = std::make_unique<LibraryProvider>(id, std::nullopt, o);
        // The id is captured by value because the library is already being destroyed when this
        // runs and can't be asked for it. The handler writes to the fixture's event list, which
        // must outlive the library.
        QObject::connect(library.get(), &QObject::destroyed,
                         [this, id] { events.push_back("gone:" + str(id)); });
        co_return library;
    }

    // Hooks that note their call and otherwise do as little as possible. `unlockProfile` is left
    // unset, which stands for having no window to ask for a PIN on; a test that needs a dialog
    // adds it.
    ShellLifecycleHooks hooks() {
        ShellLifecycleHooks h;
        h.stopPlayback = [this]() -> QCoro::Task<> {
            events.push_back("stop");
            co_return;
        };
        h.bindProfile = [this](QString id) -> QCoro::Task<> {
            events.push_back("bind:" + str(id));
            co_return;
        };
        h.libraryReplaced = [this](LibraryProvider& lib) {
            events.push_back("replaced:" + str(lib.profileId()));
        };
        h.bootstrapLibrary = [this](LibraryProvider& lib) -> QCoro::Task<> {
            events.push_back("boot:" + str(lib.profileId()));
            // Thrown after "boot:" is noted, and before onboarding and the home reveal are marked,
            // so the failed library stays without both marks.
            if (failBootstrapOf == lib.profileId()) throw std::runtime_error("the library can't be read");
            lib.setOnboardingCompleted(true);
            lib.markHomeRevealSettled(QStringLiteral("test"));
            co_return;
        };
        h.reloadAfterSync = [this](LibraryProvider& lib, QStringList sections) -> QCoro::Task<> {
            events.push_back("reload:" + str(lib.profileId()) + ":" + str(sections.join(u',')));
            co_return;
        };
        h.offerTrackerLinkPrompt = [this] { events.push_back("tracker-prompt"); };
        return h;
    }

    // Returns void because the ASSERT inside needs it. Whatever the fakes must show at startup,
    // such as `configured`, `autoSync` or `locked`, has to be set before this call.
    void startState(ShellLifecycleHooks h) {
        ZelvAppStateOptions o;
        o.timers = &timers;
        // The home shelf snapshot that the state offers is dropped, so libraries here start
        // without one.
        o.createLibrary = [this](QString id, std::optional<HomeShelfSnapshot>) { return createLibrary(id); };
        o.lifecycle = std::move(h);
        state = std::make_unique<ZelvAppState>(profiles, std::move(o));
        test::runTask(state->start());
        ASSERT_NE(state->library(), nullptr);
        // Removes the startup events, so the lists in the tests hold just what the test itself
        // caused.
        events.clear();
    }

    // Runs a switch to its end (the old library's disposal waits for the next frame).
    void switchTo(const QString& id, bool goHome = true, bool pinVerified = false) {
        test::runTask(state->switchProfile(Profile(id, id, DateTime::utc(2026, 1, 1)), goHome, pinVerified));
    }

    // Presents a frame and lets what it released run.
    void nextFrame() {
        scheduler.presentFrame();
        // Several rounds, because a coroutine resumed in one round can post work that runs in the
        // next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    bool happened(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    // Declared before `state`, so it is destroyed after it: libraries still owned by the state
    // write their "gone:" event here.
    Events events;
    std::map<QString, std::shared_ptr<Promise<>>> gates;
    std::shared_ptr<FakeProfiles> profiles;
    // Empty matches none of the profile ids used here, so bootstraps succeed until a test names
    // one.
    QString failBootstrapOf;
    std::unique_ptr<ZelvAppState> state;
};

} // namespace

TEST_F(ProfileSwitchTest, TheOldLibraryGoesAfterTheNewBootstrapAndTheNextFrame) {
    profiles->configured = true;
    startState(hooks());
    // Moves away from home first; otherwise the later check for "/home" would pass even if the
    // switch had not navigated.
    state->router().go(QStringLiteral("/history"));
    ASSERT_EQ(state->router().currentPath(), QStringLiteral("/history"));
    LibraryProvider* old = state->library();
    // A QPointer turns null when its object is destroyed, so the check after the switch doesn't
    // touch a dead object.
    QPointer<PlaybackProvider> oldPlayback = state->playback();
    ASSERT_EQ(oldPlayback->library(), old);
    old->history().setHistory({MediaItem({.id = QStringLiteral("h1"), .title = QStringLiteral("Watched")})});
    // Leaves a history write pending. The test never advances the timers, so "flushed:a" after the
    // frame shows that the old library wrote it on its way out.
    old->schedulePersist(PersistTarget::history);

    switchTo(QStringLiteral("b"));
    // One playback state per library: the old one went with its library.
    EXPECT_TRUE(oldPlayback.isNull());
    EXPECT_EQ(state->playback()->library(), state->library());
    // The comparison covers the whole list, so it also proves that neither "flushed:a" nor
    // "gone:a" has happened yet.
    EXPECT_EQ(events, (Events{"active:b", "stop", "bind:b", "create:b", "replaced:b", "boot:b", "sync",
                              "tracker-prompt"}));
    EXPECT_EQ(state->library()->profileId(), QStringLiteral("b"));
    EXPECT_EQ(state->router().currentPath(), QStringLiteral("/home"));
    // Still there, undisposed, until the frame after the switch.
    EXPECT_FALSE(old->isDisposed());
    nextFrame();
    EXPECT_TRUE(happened("flushed:a"));
    EXPECT_TRUE(happened("gone:a"));
}

TEST_F(ProfileSwitchTest, TheParentalLockFollowsTheSwitchLocked) {
    profiles->configured = true;
    // The PIN is stored for "b" before the state starts on "a", so a lock that reports it must
    // have loaded the settings of the new profile.
    test::runTask(ParentalControlsStore(QStringLiteral("b")).setPin(QStringLiteral("1234")));
    startState(hooks());
    // The program's lock, not a test's: it reads the stored settings of each profile.
    auto& lock = dynamic_cast<StoredParentalLockProvider&>(state->parental());
    switchTo(QStringLiteral("b"));
    EXPECT_EQ(lock.profileId(), QStringLiteral("b"));
    EXPECT_TRUE(lock.loaded());
    EXPECT_TRUE(lock.hasPin());
    EXPECT_FALSE(lock.unlocked());
    EXPECT_EQ(lock.lockFilterStamp(), QStringLiteral("locked|adult||src:"));
}

// Four cases in which the request ends early: the library object, the active id and the missing
// "active:", "stop" and "create:" events show that no switch began.
TEST_F(ProfileSwitchTest, SwitchingWithoutChangingProfile) {
    struct Case {
        const char* name;
        QString target;
        bool pinVerified;
        bool withDialog;
        bool lockedTarget;
        Events expected;
    };
    const Case cases[] = {
        {"the active profile, PIN verified: only unlocked",
         QStringLiteral("a"),
         true,
         true,
         false,
         {"unlocked"}},
        {"the active profile: nothing", QStringLiteral("a"), false, true, false, {}},
        {"a locked profile, PIN refused", QStringLiteral("b"), false, true, true, {"pin:b"}},
        {"a locked profile and no window to ask on", QStringLiteral("b"), false, false, true, {}},
    };
    for (const Case& c : cases) {
        ShellLifecycleHooks h = hooks();
        if (c.withDialog)
            h.unlockProfile = [this](Profile p) -> QCoro::Task<bool> {
                events.push_back("pin:" + str(p.id()));
                co_return false;
            };
        profiles->locked = c.lockedTarget ? QSet<QString>{c.target} : QSet<QString>{};
        startState(h);
        // Compared by address later, which also catches a library rebuilt for the same profile;
        // comparing profile ids would miss that.
        LibraryProvider* before = state->library();
        switchTo(c.target, true, c.pinVerified);
        EXPECT_EQ(events, c.expected) << c.name;
        EXPECT_EQ(state->library(), before) << c.name;
        EXPECT_EQ(profiles->active, QStringLiteral("a")) << c.name;
        // Each case builds a fresh state, so the previous one is disposed and dropped before the
        // hooks and locks change.
        test::runTask(state->dispose());
        state.reset();
    }
}

TEST_F(ProfileSwitchTest, AProfileOpensAgainOnlyAfterItsLastFlush) {
    startState(hooks());
    LibraryProvider* a = state->library();
    a->history().setHistory({MediaItem({.id = QStringLiteral("h1"), .title = QStringLiteral("Watched")})});
    a->schedulePersist(PersistTarget::history);
    // Set after the write was scheduled but before the switch. Persistence looks the gate up when
    // the write starts, so the flush during disposal gets stuck on it.
    gates[QStringLiteral("a")] = std::make_shared<Promise<>>();

    switchTo(QStringLiteral("b"));
    nextFrame();
    EXPECT_FALSE(happened("flushed:a"));
    events.clear();
    // Back to "a" while its old library is still writing: the new one waits for that write.
    auto back = std::make_shared<SharedTask<>>(
        state->switchProfile(Profile(QStringLiteral("a"), QStringLiteral("a"), DateTime::utc(2026, 1, 1))));
    // Gives the switch a chance to go too far: without the wait for the old write, "create:a"
    // could show up here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(happened("create:a"));
    EXPECT_FALSE(back->isCompleted());
    gates[QStringLiteral("a")]->complete();
    test::runTask(back->future());
    const auto flushed = std::find(events.begin(), events.end(), "flushed:a");
    const auto created = std::find(events.begin(), events.end(), "create:a");
    ASSERT_NE(flushed, events.end());
    ASSERT_NE(created, events.end());
    // Both are iterators into the same vector, so this compares positions: the write must come
    // before the creation, not merely also have happened.
    EXPECT_LT(flushed, created);
    EXPECT_EQ(state->library()->profileId(), QStringLiteral("a"));
}

// First shows that a changing sync does reload, so the absence of a reload in the second half
// means something. The final `rfind` with position 0 matches at the start of the string alone, so
// it tests for the prefix "reload:" with whatever profile follows.
TEST_F(ProfileSwitchTest, ASyncThatFinishesAfterASwitchReloadsNothing) {
    profiles->changes = true;
    profiles->sections = {QStringLiteral("history")};
    startState(hooks());

    // Without a switch the changed sections are reloaded into the library.
    test::runTask(state->autoSync().syncNow().future());
    EXPECT_EQ(events, (Events{"sync", "reload:a:history"}));
    events.clear();

    const auto gate = std::make_shared<Promise<>>();
    profiles->syncGate = gate;
    const SharedTask<> running = state->autoSync().syncNow();
    // Shows that the sync has already started and is held at the gate before the switch begins.
    EXPECT_EQ(events, (Events{"sync"}));
    // The running sync keeps its own copy of the gate. Clearing it here keeps a later sync from
    // waiting on the same promise.
    profiles->syncGate.reset();
    switchTo(QStringLiteral("b"));
    events.clear();
    gate->complete();
    test::runTask(running.future());
    // It changed sections, but of the profile that was left: nothing is reloaded anywhere.
    for (const std::string& e : events)
        EXPECT_NE(e.rfind("reload:", 0), 0u) << e;
}

// The error reaches the caller, yet the switch isn't rolled back: "b" stays the current library
// and "a" is still released on the next frame.
TEST_F(ProfileSwitchTest, AFailingBootstrapStillLetsTheOldLibraryGo) {
    startState(hooks());
    failBootstrapOf = QStringLiteral("b");
    EXPECT_THROW(switchTo(QStringLiteral("b")), std::runtime_error);
    EXPECT_EQ(state->library()->profileId(), QStringLiteral("b"));
    nextFrame();
    EXPECT_TRUE(happened("gone:a"));
}

TEST_F(ProfileSwitchTest, RestoringAdoptsThenSyncsOrSwitches) {
    profiles->configured = true;
    startState(hooks());
    state->router().go(QStringLiteral("/history"));
    ASSERT_EQ(state->router().currentPath(), QStringLiteral("/history"));
    // A remote copy of the active profile syncs it in place.
    test::runTask(state->restoreProfile({.id = QStringLiteral("a"), .name = QStringLiteral("A")}));
    // No "active:", "stop" or "create:" event: the profile is already open, so its library and
    // playback stay as they are.
    EXPECT_EQ(events, (Events{"adopt:a", "sync"}));
    events.clear();
    // Another profile is switched to, staying where the router is.
    test::runTask(state->restoreProfile({.id = QStringLiteral("c"), .name = QStringLiteral("C")}));
    EXPECT_EQ(events,
              (Events{"adopt:c", "active:c", "stop", "bind:c", "create:c", "replaced:c", "boot:c", "sync"}));
    EXPECT_EQ(state->library()->profileId(), QStringLiteral("c"));
    EXPECT_TRUE(state->library()->onboardingCompleted());
    EXPECT_EQ(state->router().currentPath(), QStringLiteral("/history"));
}

TEST_F(ProfileSwitchTest, PushedLinksGoToTheLinkFlows) {
    startState(hooks());
    struct Case {
        QString location;
        bool handled;
    };
    const Case cases[] = {
        {QStringLiteral("https://127.0.0.1/film.mkv"), true},
        {QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"), true},
        {QStringLiteral("/search"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state->didPushRouteInformation(c.location), c.handled) << str(c.location);
}

// Looks for the note in the recent log lines; the cache's contents are not examined.
TEST_F(ProfileSwitchTest, MemoryPressureEmptiesTheImageCache) {
    startState(hooks());
    state->didHaveMemoryPressure();
    bool noted = false;
    for (const QString& line : ZelvLog::instance().recentLines())
        noted = noted || line.contains(u"pressure: cleared imageCache");
    EXPECT_TRUE(noted);
}

TEST_F(ProfileSwitchTest, DuringPlaybackASyncOnlyPushesAndAppliesWhenPlaybackEnds) {
    profiles->autoSync = true;
    profiles->changes = true;
    profiles->sections = {QStringLiteral("history")};
    startState(hooks());
    // The profile syncs once on open, after the home screen has settled.
    for (int i = 0; i < 20; ++i) {
        // Twenty steps of 100 ms make 2 s. Events are processed between steps so that work
        // released by one timer can arm the next before time moves on.
        timers.advance(100ms);
        for (int j = 0; j < 3; ++j)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(events, (Events{"sync", "reload:a:history", "tracker-prompt"}));
    events.clear();
    // A session is open.
    PlaybackProvider* playback = state->playback();
    MediaItem::Data film;
    film.id = QStringLiteral("f1");
    film.title = QStringLiteral("Film");
    film.playUrl = QStringLiteral("http://127.0.0.1:1/f1.mp4");
    // The item and the active flag are set by hand, so the state sees an open session without
    // anything being played from the URL.
    playback->state().item = MediaItem(film);
    playback->notifyListeners();
    state->library()->setPlaybackActive(true);
    test::runTask(state->autoSync().syncNow().future());
    // The fake reports changes here as well, but no "reload:" may follow a push-only sync; the
    // pending apply is remembered in `applyAfterPlayback` instead.
    EXPECT_EQ(events, (Events{"sync-push"}));
    EXPECT_TRUE(state->applyAfterPlayback());
    events.clear();

    // The playback state's end runs the delayed apply.
    test::runTask(playback->stop());
    EXPECT_FALSE(state->library()->playbackActive());
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->applyAfterPlayback());
    // Urgent: 8 s later the remote changes are applied and reloaded.
    timers.advance(8s - 1ms);
    EXPECT_TRUE(events.empty());
    timers.advance(1ms);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(events, (Events{"sync", "reload:a:history"}));
}
