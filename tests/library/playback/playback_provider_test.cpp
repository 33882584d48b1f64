/*
 * Drives the playback provider without a real player and checks which items count as one session,
 * how the dock, full player and cinema flags move, when it reports loading, and which checks an
 * open passes first. Many tests write the state directly through install() or state(), run one
 * method to its end, then compare the flags with the change counter, which shows whether listeners
 * were told. Opens that have to wait are started and left running while fake time is moved by hand
 * and their done flag is read in between. Some tests also look for a log line, which tells a
 * deliberate skip or block from an open that merely did nothing.
 */
#include "library/playback/pip_service.h"
#include "library/playback/playback_test_env.h"
#include "services/app_services/stored_parental_lock_provider.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zelv::test {
namespace {

using PlaybackProviderTest = PlaybackTestEnv;

TEST(PlaybackSessionIdentity, MatchesByIdAddressOrStreamOfTheSameSource) {
    struct Case {
        const char* name;
        std::optional<MediaItem> current;
        MediaItem other;
        bool same;
    };
    const MediaItem a = makeItem(u"a"_s, u"http://h/a.ts"_s, MediaKind::live, u"7"_s, u"s1"_s);
    // Each matching row shares a single trait with item a: the id, then the address, then the pair
    // of stream 7 and source s1. The last two rows share only empty values, which must not count
    // as equal, or all items without an address would be one session.
    const Case cases[] = {
        {"no current item", std::nullopt, a, false},
        {"same id", a, makeItem(u"a"_s, u"http://h/other.ts"_s), true},
        {"same address", a, makeItem(u"b"_s, u"http://h/a.ts"_s), true},
        {"same stream and source", a, makeItem(u"b"_s, u"http://h/b.ts"_s, MediaKind::live, u"7"_s, u"s1"_s),
         true},
        {"same stream, other source", a,
         makeItem(u"b"_s, u"http://h/b.ts"_s, MediaKind::live, u"7"_s, u"s2"_s), false},
        {"empty addresses, no stream", makeItem(u"x"_s, {}), makeItem(u"y"_s, {}), false},
        {"empty stream id", makeItem(u"x"_s, u"u1"_s, MediaKind::live, QString(), u"s1"_s),
         makeItem(u"y"_s, u"u2"_s, MediaKind::live, QString(), u"s1"_s), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackProvider::samePlaybackSession(c.current, c.other), c.same) << c.name;
}

TEST_F(PlaybackProviderTest, StartsStoppedWithTheInitialFields) {
    EXPECT_FALSE(playback->hasCurrentItem());
    EXPECT_FALSE(playback->isLoading());
    EXPECT_FALSE(playback->isMinimized());
    EXPECT_FALSE(playback->isExpanded());
    EXPECT_FALSE(playback->playing());
    EXPECT_EQ(playback->volume(), 100.0);
    EXPECT_TRUE(playback->state().chromeDocked);
    // No playback second can equal -1, so second 0 still differs from the starting value.
    EXPECT_EQ(playback->state().lastProgressSecond, -1);
    EXPECT_FALSE(playback->currentPlayUrl());
}

TEST_F(PlaybackProviderTest, SessionMatchesTheLiveChannelBehindACatchUp) {
    const MediaItem channel = makeItem(u"ch"_s, u"http://h/live/7.ts"_s, MediaKind::live, u"7"_s, u"s1"_s);
    // The catch-up has its own id and address and no stream id, so nothing in it matches the
    // channel. The match can only come from the liveChannel field set next.
    install(makeItem(u"cu"_s, u"http://h/timeshift/7.ts"_s, MediaKind::catchup));
    playback->state().liveChannel = channel;
    EXPECT_TRUE(playback->sessionMatches(channel));
    EXPECT_FALSE(playback->sessionMatches(makeItem(u"other"_s, u"http://h/8.ts"_s)));
}

TEST_F(PlaybackProviderTest, LoadingFollowsTheBusyFlagsUnlessAnErrorShows) {
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    PlaybackState& s = playback->state();
    struct Case {
        const char* name;
        std::function<void(PlaybackState&)> set;
        bool loading;
    };
    const Case cases[] = {
        {"idle", [](PlaybackState&) {}, false},
        {"opening", [](PlaybackState& st) { st.opening = true; }, true},
        {"quality retune", [](PlaybackState& st) { st.qualityRetuneDepth = 1; }, true},
        {"torrent", [](PlaybackState& st) { st.resolvingTorrent = true; }, true},
        {"dvr seek", [](PlaybackState& st) { st.dvrBusy = true; }, true},
        {"seek settling", [](PlaybackState& st) { st.seekBusy = true; }, true},
        {"first frame awaited", [](PlaybackState& st) { st.awaitingInitialPlayback = true; }, true},
        {"error over opening",
         [](PlaybackState& st) {
             // The busy flag stays set, so the expected false comes from the error alone and not
             // from an idle state.
             st.opening = true;
             st.error = u"boom"_s;
         },
         false},
    };
    for (const Case& c : cases) {
        // All rows share one state object. Without this reset the opening flag of the second row
        // would still be set in the quality retune row, which would then pass even if the retune
        // count were ignored.
        s.opening = s.resolvingTorrent = s.dvrBusy = s.seekBusy = s.awaitingInitialPlayback = false;
        s.qualityRetuneDepth = 0;
        s.error.reset();
        c.set(s);
        EXPECT_EQ(playback->isLoading(), c.loading) << c.name;
    }
}

TEST_F(PlaybackProviderTest, MinimizeDocksAndNotifiesOnlyOnTheFirstDock) {
    // No item: only the dock request moves.
    playback->state().cinemaMode = true;
    runTask(playback->minimize());
    EXPECT_EQ(playback->dockRequestSeq(), 1);
    EXPECT_TRUE(playback->cinemaMode());
    EXPECT_EQ(*changes, 0);

    install(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    // Set beforehand so that the test sees minimize() hand the surface back as well as dock the
    // player.
    playback->state().fullSurface = true;
    runTask(playback->minimize());
    EXPECT_TRUE(playback->isMinimized());
    EXPECT_FALSE(playback->isExpanded());
    EXPECT_FALSE(playback->cinemaMode());
    EXPECT_FALSE(playback->fullSurface());
    // Docking, leaving cinema mode and giving up the full surface reach listeners as one change,
    // not one per flag.
    EXPECT_EQ(*changes, 1);
    EXPECT_TRUE(logged(u"minimize rev=0 dock=true"_s));

    // Already docked: no notification, but cinema mode and the full surface still go.
    playback->state().cinemaMode = true;
    playback->state().fullSurface = true;
    runTask(playback->minimize());
    EXPECT_EQ(*changes, 1);
    EXPECT_FALSE(playback->cinemaMode());
    EXPECT_FALSE(playback->fullSurface());
    // All three calls counted, including the one without an item and the one already docked.
    // applyOpenChrome compares this number to notice a minimize during an open, so a call with no
    // other visible effect must still raise it.
    EXPECT_EQ(playback->dockRequestSeq(), 3);
}

// Stands in for the platform's picture-in-picture. The public flag lets a test end the mode
// without any call on the provider.
class ActivePip final : public PipService {
public:
    bool supported() const override { return true; }
    std::chrono::milliseconds backgroundSettleDelay() const override { return 400ms; }
    bool active() const override { return isActive; }
    bool isActive = true;
};

TEST_F(PlaybackProviderTest, PictureInPictureHidesTheMiniPlayerAndKeepsTheBackgroundHooksIdle) {
    auto pip = std::make_unique<ActivePip>();
    // Ownership moves to the provider on the next line, so this raw pointer is the test's only way
    // to flip the flag later. It is valid only while the provider keeps the service.
    ActivePip* active = pip.get();
    playback->setPipService(std::move(pip));
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s), true, false);
    // The docked flag itself stays true. Only the derived isMinimized() turns false, so the dock
    // is remembered while the system window shows the video.
    EXPECT_TRUE(playback->docked());
    EXPECT_FALSE(playback->isMinimized());
    EXPECT_TRUE(playback->isInPip());

    // Going to the background with the system window active is not recorded, so the return finds
    // no timestamp to work from.
    runTask(playback->appBackgrounded());
    EXPECT_FALSE(playback->state().backgrounded);
    runTask(playback->appForegrounded());
    EXPECT_FALSE(playback->state().backgroundedAt);

    // Nothing but the service changes here, and the mini player is back at once: isMinimized()
    // asks the service on each query instead of keeping a copy.
    active->isActive = false;
    EXPECT_TRUE(playback->isMinimized());
}

TEST_F(PlaybackProviderTest, ExpandShowsTheFullPlayer) {
    // Without an item there is nothing to show, so listeners hear nothing.
    runTask(playback->expand());
    EXPECT_EQ(*changes, 0);
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s), true, false);
    runTask(playback->expand());
    EXPECT_TRUE(playback->isExpanded());
    EXPECT_FALSE(playback->docked());
    EXPECT_EQ(*changes, 1);
    EXPECT_TRUE(logged(u"expand rev=0 surface=dock"_s));
    // Expanding a player that is already expanded is silent: the count stays at 1.
    runTask(playback->expand());
    EXPECT_EQ(*changes, 1);
}

TEST_F(PlaybackProviderTest, TheVideoSurfaceMovesOnlyOnChange) {
    // Claim and release are idempotent. Four calls give two notifications, one for each real
    // change of the flag.
    playback->claimVideoSurface();
    playback->claimVideoSurface();
    EXPECT_TRUE(playback->fullSurface());
    EXPECT_EQ(*changes, 1);
    playback->releaseVideoSurface();
    playback->releaseVideoSurface();
    EXPECT_FALSE(playback->fullSurface());
    EXPECT_EQ(*changes, 2);
}

TEST_F(PlaybackProviderTest, IncomingChromeExpandsSilentlyOnlyWithASession) {
    playback->applyIncomingPlayerChrome();
    EXPECT_FALSE(playback->expanded());
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s), true, false);
    playback->applyIncomingPlayerChrome();
    EXPECT_TRUE(playback->isExpanded());
    EXPECT_FALSE(playback->docked());
    // The same two flags move as in expand(), yet the count stays at 0. A caller of
    // applyIncomingPlayerChrome() has to notify listeners itself if they need to know.
    EXPECT_EQ(*changes, 0);
}

// Notes the requests in the order they arrive, so the tests can check both the mode and that the
// orientation request follows it.
class RecordingChrome final : public SystemChromePort {
public:
    explicit RecordingChrome(QStringList& calls) : m_calls(calls) {}
    QCoro::Task<> setImmersive(bool immersive) override {
        m_calls << (immersive ? u"immersive"_s : u"edge-to-edge"_s);
        // Makes the body a coroutine. With nothing awaited it has finished by the time the call
        // returns.
        co_return;
    }
    QCoro::Task<> allowAllOrientations() override {
        m_calls << u"orientations"_s;
        co_return;
    }

private:
    QStringList& m_calls;
};

TEST_F(PlaybackProviderTest, SystemChromeIsImmersiveOnlyInTheCinemaFullPlayer) {
    QStringList calls;
    playback->setSystemChrome(std::make_unique<RecordingChrome>(calls));
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    playback->state().cinemaMode = true;
    runTask(playback->syncSystemChrome());
    EXPECT_EQ(calls, (QStringList{u"immersive"_s, u"orientations"_s}));
    // The chrome fields hold what was last sent to the system. syncSystemChromeIfChanged()
    // measures against them, so a sync that failed to update them would cause repeated or missed
    // requests.
    EXPECT_TRUE(playback->state().chromeExpanded);
    EXPECT_FALSE(playback->state().chromeDocked);
    EXPECT_TRUE(playback->state().chromeCinema);

    // Nothing changed since: no second call.
    calls.clear();
    playback->syncSystemChromeIfChanged(true, false);
    // The call hands back no task to wait on, so the event loop is turned first. Checked at once,
    // an empty list could just mean that the request had not run yet.
    settle();
    EXPECT_TRUE(calls.isEmpty());
    // Cinema mode alone is enough to count as a change, though the player is still expanded and
    // undocked.
    playback->state().cinemaMode = false;
    playback->syncSystemChromeIfChanged(true, false);
    settle();
    EXPECT_EQ(calls, (QStringList{u"edge-to-edge"_s, u"orientations"_s}));
}

TEST_F(PlaybackProviderTest, OpenExpansionAndChromeFollowTheDockRequests) {
    const MediaItem a = makeItem(u"a"_s, u"http://h/a.mp4"_s);
    const MediaItem b = makeItem(u"b"_s, u"http://h/b.mp4"_s);
    struct Case {
        const char* name;
        bool docked;
        std::optional<MediaItem> current;
        MediaItem next;
        bool request;
        bool wanted;
    };
    // A request to expand is refused in one case only: the player is docked and the next item
    // belongs to the current session. Reloading a in the dock keeps it docked, while opening b
    // from the dock brings up the full player.
    const Case cases[] = {
        {"no expand asked", false, std::nullopt, a, false, false},
        {"expand asked", false, std::nullopt, a, true, true},
        {"docked reload of the same session", true, a, a, true, false},
        {"docked, another session", true, a, b, true, true},
        {"expanded reload", false, a, a, true, true},
    };
    for (const Case& c : cases) {
        playback->state().docked = c.docked;
        EXPECT_EQ(playback->resolveOpenExpand(c.request, c.next, c.current), c.wanted) << c.name;
    }

    // The dock request unchanged: the wanted chrome; moved meanwhile: docked.
    playback->applyOpenChrome(true, playback->dockRequestSeq());
    EXPECT_TRUE(playback->expanded());
    EXPECT_FALSE(playback->docked());
    // Plays an open that noted the number at its start and was overtaken by a minimize. The number
    // has moved on by the time the chrome is applied, so the later dock request wins over the
    // expansion the open wanted.
    const int seq = playback->dockRequestSeq();
    runTask(playback->minimize());
    playback->applyOpenChrome(true, seq);
    EXPECT_FALSE(playback->expanded());
    EXPECT_TRUE(playback->docked());
}

TEST_F(PlaybackProviderTest, StopClearsTheSessionAndCancelsRunningOpens) {
    // Each field checked below first gets a value that differs from its cleared one, so a field
    // that stop() forgets will show.
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    PlaybackState& s = playback->state();
    s.opening = true;
    s.error = u"boom"_s;
    s.position = 12s;
    s.duration = 60s;
    s.cinemaMode = true;
    s.fullSurface = true;
    s.liveChannel = makeItem(u"ch"_s, u"http://h/7.ts"_s, MediaKind::live);
    s.resolvedPlayUrl = u"http://h/a.mp4"_s;
    s.qualityRetuneDepth = 2;
    s.volumeBoost = 200.0;
    s.playingOverride = true;
    // This flag lives in the library, not in the playback state, so clearing the state alone would
    // leave it set.
    library->setPlaybackActive(true);
    const int epoch = playback->openEpoch();
    const int dock = playback->dockRequestSeq();

    runTask(playback->stop());
    EXPECT_FALSE(playback->hasCurrentItem());
    EXPECT_FALSE(playback->liveChannel());
    EXPECT_FALSE(playback->opening());
    EXPECT_FALSE(playback->error());
    EXPECT_FALSE(playback->docked());
    EXPECT_FALSE(playback->expanded());
    EXPECT_FALSE(playback->cinemaMode());
    EXPECT_FALSE(playback->fullSurface());
    EXPECT_EQ(playback->position(), 0ms);
    EXPECT_EQ(playback->duration(), 0ms);
    EXPECT_FALSE(s.resolvedPlayUrl);
    EXPECT_FALSE(s.playingOverride);
    EXPECT_EQ(s.qualityRetuneDepth, 0);
    // The neutral boost is 100, not 0, so clearing means going back from 200 to 100.
    EXPECT_EQ(s.volumeBoost, 100.0);
    // An open still running holds the older epoch and can tell from the difference that its
    // session is over.
    EXPECT_EQ(playback->openEpoch(), epoch + 1);
    EXPECT_EQ(playback->dockRequestSeq(), dock + 1);
    EXPECT_FALSE(library->playbackActive());
    // Only a lower bound: how many notifications a stop sends is not part of the contract.
    EXPECT_GE(*changes, 1);
}

TEST_F(PlaybackProviderTest, WithoutAnEngineAnOpenFailsClearly) {
    // Replaces the fixture's provider with one that has no engine factory. The change counter was
    // attached to the former provider, so it says nothing in this test.
    playback = std::make_unique<PlaybackProvider>(library.get());
    runTask(playback->open(makeItem(u"a"_s, u"http://127.0.0.1:1/a.mp4"_s), true));
    ASSERT_TRUE(playback->error());
    EXPECT_TRUE(playback->error()->contains(u"no player engine"_s, Qt::CaseInsensitive))
        << playback->error()->toStdString();
    EXPECT_FALSE(playback->opening());
    // A failed open keeps its item and the full player, which leaves the error something to be
    // shown on. Loading is false because opening has ended and an error is set.
    EXPECT_TRUE(playback->hasCurrentItem());
    EXPECT_TRUE(playback->isExpanded());
    EXPECT_FALSE(playback->isLoading());
    EXPECT_TRUE(logged(u"open failed after"_s));
}

TEST_F(PlaybackProviderTest, AChannelListAddressIsRefusedAsAStream) {
    runTask(playback->open(makeItem(u"pl"_s, u"http://h/list.m3u"_s), true));
    ASSERT_TRUE(playback->error());
    EXPECT_TRUE(playback->error()->startsWith(u"This URL is an M3U channel list, not a stream."_s));
    // The refused item still becomes the current one, so the message belongs to a visible session.
    // An item of a removed source, in the next test, leaves no session at all.
    EXPECT_EQ(playback->itemId(), u"pl"_s);
    EXPECT_FALSE(playback->opening());
}

TEST_F(PlaybackProviderTest, ALiveItemOfARemovedSourceIsSkipped) {
    const int epoch = playback->openEpoch();
    // The fixture has marked the source list as loaded, so an unknown source id means removed and
    // not merely unknown so far.
    runTask(playback->open(makeItem(u"ch"_s, u"http://h/7.ts"_s, MediaKind::live, u"7"_s, u"gone"_s), true));
    EXPECT_FALSE(playback->hasCurrentItem());
    // The check comes before the epoch is raised, so a skipped open does not cancel a session that
    // is already playing.
    EXPECT_EQ(playback->openEpoch(), epoch);
    EXPECT_TRUE(logged(u"open skipped dropped source id=ch sourceId=gone"_s));
}

TEST_F(PlaybackProviderTest, OpensWaitForTheLockAndTheSourceListBeforeTheirChecks) {
    // Stored: a PIN, and the source s1 hidden.
    {
        // A separate provider writes the settings and goes away with this scope. The locks made
        // below find them again through the same profile id.
        StoredParentalLockProvider stored(library->profileId(), Clock::system());
        runTask(stored.load());
        runTask(stored.setPin(u"1234"_s));
        runTask(stored.toggleHiddenSourceId(u"s1"_s));
    }
    struct Case {
        const char* name;
        bool pin;
        bool blocked;
    };
    // The order of the rows matters: the first needs the stored PIN and the second removes it for
    // good. The source stays hidden in both, which shows that hiding blocks nothing without a PIN.
    for (const Case& c : {Case{"hidden behind the PIN", true, true}, Case{"no PIN: plays", false, false}}) {
        if (!c.pin) {
            StoredParentalLockProvider stored(library->profileId(), Clock::system());
            runTask(stored.load());
            runTask(stored.clearPin(u"1234"_s));
        }
        // Each row gets a new lock that has not loaded, so the open has to wait again.
        auto lock = std::make_shared<StoredParentalLockProvider>(library->profileId(), Clock::system());
        library->sources().parentalLock = lock;
        // Started and left running, because the open cannot finish until the lock is loaded
        // further down.
        const auto run = start(playback->open(
            makeItem(u"f"_s, u"http://127.0.0.1:1/f.mp4"_s, MediaKind::vod, std::nullopt, u"s1"_s), true));
        advance(500ms);
        EXPECT_FALSE(run->done) << c.name;
        runTask(lock->load());
        // The open looks at the loaded state at intervals, so one interval after the load is
        // enough for it to go on.
        advance(PlaybackProvider::kLoadedStatePoll);
        ASSERT_TRUE(run->done) << c.name;
        EXPECT_EQ(playback->hasCurrentItem(), !c.blocked) << c.name;
        runTask(playback->stop());
    }
    EXPECT_TRUE(logged(u"open blocked by parental lock id=f sourceId=s1"_s));
}

TEST_F(PlaybackProviderTest, ALiveItemIsNotDroppedWhileTheSourceListStillLoads) {
    // The fixture's library already counts as loaded, so this case needs a second one whose list
    // is still pending.
    auto fresh = makeLibrary(u"p2"_s);
    PlaybackProvider own(fresh.get());
    const MediaItem channel =
        makeItem(u"ch"_s, u"http://127.0.0.1:1/7.ts"_s, MediaKind::live, u"7"_s, u"s1"_s);

    // The list arrives in time with the source: the open goes on.
    auto run = start(own.open(channel, true));
    advance(1s);
    EXPECT_FALSE(run->done);
    fresh->sources().setSources(
        {IptvSource({.id = u"s1"_s, .name = u"S1"_s, .createdAt = DateTime::utc(2026, 1, 1)})});
    // Marked after the sources are set, so an open that sees the list as loaded also finds s1 in
    // it. The other way round, s1 could pass for a removed source.
    fresh->sources().markSourceListLoaded();
    advance(PlaybackProvider::kLoadedStatePoll);
    ASSERT_TRUE(run->done);
    EXPECT_TRUE(own.hasCurrentItem());
    // The provider works on the library, so it is disposed first, in the same order as the
    // fixture's teardown.
    own.dispose();
    runTask(fresh->dispose());
}

TEST_F(PlaybackProviderTest, DisposeEndsNotification) {
    install(makeItem(u"a"_s, u"http://h/a.mp4"_s));
    // The teardown disposes the same provider again, so a second dispose() must do no harm.
    playback->dispose();
    playback->claimVideoSurface();
    playback->notifyPosition();
    playback->notifyTracks();
    runTask(playback->minimize());
    EXPECT_EQ(*changes, 0);
    EXPECT_TRUE(playback->isDisposed());
}

} // namespace
} // namespace zelv::test
