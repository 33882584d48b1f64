/*
 * Runs LinkFlows against fakes for the library, parental lock, presenter, parsers and pairing
 * client, but with a real ZelvRouter. Each test scripts the fakes' answers, hands in a link and
 * then compares the library calls, the dialogs shown and the router's path. Time, timers and
 * frames move only when a test or the fixture moves them, so waits can be checked to the
 * millisecond. Since the flows drop a repeated link within two seconds, tests that send one again
 * usually advance the clock first.
 */
#include "app/links/link_flows.h"
#include "app/router/zelv_router.h"
#include "app/services/windows_protocol.h"
#include "foundation/async/recording_frame_scheduler.h"

#include "../services/fake_app_services.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

// Serves mainly as a key: the fake parser returns whatever request a test stores under this text.
// That is why the name and password in the expected results do not appear in the link.
const QString kXtreamLink = u"zelv://add?type=xtream&url=http://127.0.0.1:8080&username=alice"_s;

ZelvSourceAddRequest xtreamRequest(const QString& user) {
    return {.type = IptvSourceType::xtream,
            .url = u"http://127.0.0.1:8080"_s,
            .name = u"My TV"_s,
            .username = user,
            .password = u"pw"_s};
}

IptvSource xtreamSource(const QString& id, const QString& user) {
    return IptvSource({.id = id,
                       .name = u"Living room"_s,
                       .type = IptvSourceType::xtream,
                       .serverUrl = u"http://127.0.0.1:8080"_s,
                       .username = user});
}

// Fixture and router host in one. The members refer to each other, so their declaration order is
// also the required construction order: clock before timers, frames before the scheduler installed
// from them, fakes and router before the flows.
class LinkFlowsTest : public ::testing::Test, public RouterHost {
protected:
    bool libraryLoading() const override { return false; }
    bool onboardingCompleted() const override { return library.onboarded; }
    bool openedViaExternalDeepLink() const override { return false; }
    // The router asks while it is being built, before the flows exist (as the application's
    // state answers: no flows yet, no link being handled).
    bool handlingExternalLink() const override { return flowsBuilt && flows.handling(); }
    void handleExternalDeepLink(const QString& link) override { deliver(link); }
    bool parentalAllows(const MediaItem& item) const override { return parental.allows(item); }

    // Starts handling a link and runs the loop, the frames and the due timers until it settles.
    void deliver(const QString& link) {
        // The task is started and not awaited, so a test gets control back while a dialog is held
        // open or a wait is still running.
        scope.start(flows.handleExternalDeepLink(link));
        settle();
    }
    void settle() {
        // One step often only enables the next, such as an event that requests a frame whose end
        // arms a timer, so several rounds are needed. The number is fixed because a flow held by a
        // dialog would not finish however long the loop ran. The clock does not move here; only
        // timers already due are run.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            frames.presentFrame();
            timers.runDue();
        }
    }
    QString path() const { return router.currentPath(); }

    // A constructor body runs after all members are initialised, so the flag turns true only once
    // flows exists.
    LinkFlowsTest() { flowsBuilt = true; }

    // Declared before the router so that it already reads false when the router's construction
    // calls handlingExternalLink.
    bool flowsBuilt = false;
    FakeClock clock;
    FakeTimerSource timers{clock};
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed{frames};
    FakeLinkLibrary library;
    FakeParentalLock parental;
    FakePresenter presenter;
    FakeLinkParsers parsers;
    FakePairClient pairClient;
    ZelvRouter router{*this};
    LinkFlows flows{{.library = library,
                     .parental = parental,
                     .router = router,
                     .presenter = presenter,
                     .parsers = parsers,
                     .pairClient = pairClient,
                     .timers = timers}};
    // Declared last and so destroyed first, before the flows and fakes that its tasks refer to.
    TaskScope scope;
};

} // namespace

TEST_F(LinkFlowsTest, ANewSourceIsConfirmedAddedAndAnnounced) {
    parsers.sourceLinks[kXtreamLink] = xtreamRequest(u"alice"_s);
    presenter.confirmAnswers = {u"action"_s};
    deliver(kXtreamLink);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, u"Add Xtream Codes?"_s);
    // The dialog names the user but leaves out the password, although the request carries one and
    // the add below receives it.
    EXPECT_EQ(presenter.shown[0].body, u"Name: My TV\n\nServer: http://127.0.0.1:8080\nUsername: alice"_s);
    // The dash stands where an alternate server would be; this request has none.
    EXPECT_EQ(library.calls, QStringList{u"addXtream http://127.0.0.1:8080 - My TV alice pw"_s});
    EXPECT_EQ(presenter.snackBars, QStringList{u"Added \"My TV\" — syncing in background"_s});
    EXPECT_EQ(path(), u"/home"_s);
    EXPECT_FALSE(flows.handling());
}

TEST_F(LinkFlowsTest, TheConfirmationRunsTheAddOfTheRequestsType) {
    struct Case {
        const char* name;
        ZelvSourceAddRequest request;
        const char* call;
    };
    // None of the requests has a name, so the names in the expected calls are the defaults for
    // each type. The Xtream row ends in two blanks because its user and password are empty but
    // still joined with spaces.
    const Case cases[] = {
        {"custom",
         {.type = IptvSourceType::custom, .url = u"http://127.0.0.1/c.json"_s},
         "addCustom http://127.0.0.1/c.json Custom catalog"},
        {"m3u with a guide",
         {.type = IptvSourceType::m3u,
          .url = u"http://127.0.0.1/a.m3u"_s,
          .epgUrl = u"http://127.0.0.1/g.xml"_s},
         "addM3u M3U Source http://127.0.0.1/a.m3u http://127.0.0.1/g.xml"},
        {"xtream without user",
         {.type = IptvSourceType::xtream,
          .url = u"http://127.0.0.1:8080"_s,
          .alternateServerUrl = u"http://127.0.0.2:8080"_s},
         "addXtream http://127.0.0.1:8080 http://127.0.0.2:8080 Xtream Source  "},
        {"stalker",
         {.type = IptvSourceType::stalker,
          .url = u"http://127.0.0.1/c/"_s,
          .username = u"00:1A:79:00:00:01"_s,
          .password = u"SN1"_s},
         "addStalker 00:1A:79:00:00:01 Stalker Source http://127.0.0.1/c/ SN1"},
        {"a type links cannot add", {.type = IptvSourceType::plex, .url = u"http://127.0.0.1/p"_s}, ""},
    };
    for (const Case& c : cases) {
        // The rows share one fixture, so calls of the previous row must be cleared before
        // comparing.
        library.calls.clear();
        bool done = false;
        // Calls the add step directly, past the gate and the confirmation, so no clock advance or
        // dialog answer is needed between rows.
        flows.addFromDeepLinkRequest(c.request, c.request.displayName()).then([&] { done = true; });
        settle();
        // Needed for the row that expects no call: an empty list alone would look the same if the
        // task had got stuck.
        EXPECT_TRUE(done) << c.name;
        const QStringList expected = *c.call ? QStringList{QString::fromUtf8(c.call)} : QStringList{};
        EXPECT_EQ(library.calls, expected) << c.name;
    }
}

TEST_F(LinkFlowsTest, AnXtreamServerAlreadyAddedWithTheSameUserOffersASync) {
    library.sourceList = {xtreamSource(u"x1"_s, u"alice"_s)};
    // The blanks around the user are deliberate; the stored source has plain "alice" and must
    // still be found.
    parsers.sourceLinks[kXtreamLink] = xtreamRequest(u" alice "_s);
    presenter.confirmAnswers = {u"action"_s};
    deliver(kXtreamLink);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, u"Source already added"_s);
    // The text opens with the stored source's own name and then lists the details from the link,
    // so both names appear.
    EXPECT_TRUE(
        presenter.shown[0].body.startsWith(u"\"Living room\" is already in your sources.\n\nName: My TV"_s))
        << presenter.shown[0].body.toStdString();
    EXPECT_EQ(library.calls, QStringList{u"resync x1"_s});
    // After a successful sync the user stays with the sources.
    EXPECT_EQ(path(), u"/sources"_s);

    // A failed sync is shown inside the dialog as the plain error; leaving it goes home.
    clock.advanceSeconds(3);
    library.failWith = u"portal answered 500"_s;
    presenter.confirmAnswers = {u"action"_s};
    deliver(kXtreamLink);
    // The error lands in the dialog's failures, unlike a failing media link, whose error becomes a
    // snack bar.
    EXPECT_EQ(presenter.failures, QStringList{u"portal answered 500"_s});
    EXPECT_EQ(path(), u"/home"_s);

    // The same server with another user is a new source.
    clock.advanceSeconds(3);
    library.failWith.reset();
    const QString other = u"zelv://add?type=xtream&url=http://127.0.0.1:8080&username=bob"_s;
    parsers.sourceLinks[other] = xtreamRequest(u"bob"_s);
    // No answer is queued for this dialog; only its title matters, which shows that a different
    // user on the same server is not taken for the stored source.
    deliver(other);
    EXPECT_EQ(presenter.shown.back().title, u"Add Xtream Codes?"_s);
}

TEST_F(LinkFlowsTest, AStalkerMacIsMatchedAfterNormalising) {
    library.sourceList = {IptvSource({.id = u"s1"_s,
                                      .name = u"Portal"_s,
                                      .type = IptvSourceType::stalker,
                                      .serverUrl = u"http://127.0.0.1/c/"_s,
                                      .username = u"00:1A:79:12:34:56"_s})};
    const QString link = u"zelv://add?type=stalker&portal=http://127.0.0.1/c/&mac=00-1a-79-12-34-56"_s;
    parsers.sourceLinks[link] = {
        .type = IptvSourceType::stalker, .url = u"http://127.0.0.1/c/"_s, .username = u"00-1a-79-12-34-56"_s};
    // The two spellings of the MAC differ in both separator and letter case. No confirmation
    // answer is queued, and the fake then cancels.
    deliver(link);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, u"Source already added"_s);
    EXPECT_EQ(path(), u"/home"_s); // cancelled
}

TEST_F(LinkFlowsTest, RepeatsWithinTwoSecondsAndLinksWhileOneRunsAreDropped) {
    parsers.sourceLinks[kXtreamLink] = xtreamRequest(u"alice"_s);
    // Keeps the dialog open until release is called, which keeps the flow running across the next
    // deliveries.
    presenter.confirmAnswers = {u"hold"_s};
    deliver(kXtreamLink);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(flows.handling());
    // While the confirmation is open: the same link, and another one, are not queued.
    deliver(kXtreamLink);
    // Past the repeat window, and the next link is a different one, so the open confirmation is
    // the only reason left to drop it.
    clock.advanceSeconds(5);
    deliver(u"https://127.0.0.1/film.mkv"_s);
    EXPECT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(library.calls.isEmpty());
    presenter.release(ConfirmAnswer::cancel);
    settle();
    EXPECT_FALSE(flows.handling());
    EXPECT_EQ(path(), u"/home"_s);

    // Within two seconds of the last time it was taken, the same link is dropped; later it runs.
    deliver(u"https://127.0.0.1/film.mkv"_s);
    EXPECT_EQ(library.calls.size(), 1);
    clock.advanceMillis(1500);
    deliver(u"https://127.0.0.1/film.mkv"_s);
    EXPECT_EQ(library.calls.size(), 1);
    // Now 3000 ms after the link was last taken but only 1500 ms after it was dropped. It runs, so
    // a dropped repeat does not extend the window.
    clock.advanceMillis(1500);
    deliver(u"https://127.0.0.1/film.mkv"_s);
    EXPECT_EQ(library.calls.size(), 2);
}

TEST_F(LinkFlowsTest, APlexSignInReturnDoesNothing) {
    // Starts away from home, so that any navigation caused by the links would show in the path.
    router.pushTo(u"/search"_s, {});
    deliver(u"zelv://plex-auth?code=1"_s);
    deliver(u"zelv://open/plex-auth"_s);
    EXPECT_EQ(path(), u"/search"_s);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(library.calls.isEmpty());
}

TEST_F(LinkFlowsTest, TheParentalLockGuardsTheSources) {
    parsers.sourceLinks[kXtreamLink] = xtreamRequest(u"alice"_s);
    parental.pin = true;
    // Refused: back home, no confirmation.
    presenter.pinAnswer = false;
    deliver(kXtreamLink);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, u"pin"_s);
    EXPECT_EQ(path(), u"/home"_s);

    // Entered: the confirmation follows on the sources screen.
    clock.advanceSeconds(3);
    presenter.pinAnswer = true;
    presenter.confirmAnswers = {u"hold"_s};
    deliver(kXtreamLink);
    // The refused PIN, the accepted PIN and the confirmation; the list keeps growing over the
    // whole test.
    ASSERT_EQ(presenter.shown.size(), 3u);
    EXPECT_EQ(presenter.shown[2].kind, u"confirm"_s);
    EXPECT_EQ(path(), u"/sources"_s);
    presenter.release(ConfirmAnswer::cancel);
    settle();

    // Unlocked already: no PIN asked.
    clock.advanceSeconds(3);
    parental.isUnlocked = true;
    deliver(kXtreamLink);
    EXPECT_EQ(presenter.shown.back().kind, u"confirm"_s);
    // Only one more entry than before, so no PIN dialog came ahead of the confirmation.
    EXPECT_EQ(presenter.shown.size(), 4u);
}

TEST_F(LinkFlowsTest, AnUnreadableAddLinkShowsWhatWasReceived) {
    // The fake parser has no entry for this text, which makes it unreadable to the flow.
    const QString link = u"zelv://add?type=xtream"_s;
    presenter.alertAnswer = AlertAnswer::dismissed;
    deliver(link);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, u"Invalid link"_s);
    EXPECT_EQ(presenter.shown[0].body,
              u"This ZELV link could not be read.\n\nReceived:\nzelv://add?type=xtream\n\n"
              u"Expected:\nzelv://add?type=custom|m3u|xtream&url=https://…"_s);
    // Dismissed without its button, the sources screen stays.
    EXPECT_EQ(path(), u"/sources"_s);
    // The same link is sent again, so the clock has to leave the repeat window or the second alert
    // would not appear.
    clock.advanceSeconds(3);
    presenter.alertAnswer = AlertAnswer::button;
    deliver(link);
    EXPECT_EQ(path(), u"/home"_s);
}

TEST_F(LinkFlowsTest, ALinkWaitsForTheLibraryAndTheParentalLock) {
    parsers.sourceLinks[kXtreamLink] = xtreamRequest(u"alice"_s);
    library.isLoading = true;
    library.onboarded = false;
    parental.isLoaded = false;
    deliver(kXtreamLink);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(flows.handling());
    // This ends only the first of two waits. The lock has still not loaded, so no dialog may
    // appear yet.
    library.finishLoading();
    settle();
    EXPECT_TRUE(presenter.shown.empty());
    // The lock's wait gives up after 10 s; a lock that never loaded counts as engaged only
    // when it has a PIN.
    timers.advance(std::chrono::milliseconds(9999));
    settle();
    EXPECT_TRUE(presenter.shown.empty());
    // 9999 ms and this one make the full 10 s. The lock has no PIN here, so the single dialog that
    // follows is the confirmation and not a PIN prompt.
    timers.advance(std::chrono::milliseconds(1));
    settle();
    ASSERT_EQ(presenter.shown.size(), 1u);
    // Onboarding was completed for the link.
    EXPECT_EQ(library.calls, QStringList{u"completeOnboarding"_s});
}

TEST_F(LinkFlowsTest, WithoutARootViewTheSameLinkMayComeAgainAtOnce) {
    parsers.sourceLinks[kXtreamLink] = xtreamRequest(u"alice"_s);
    // Without a context the flow gives up early and must also forget the link; otherwise the
    // second delivery, at the same clock time, would be dropped as a repeat.
    presenter.context = false;
    deliver(kXtreamLink);
    EXPECT_FALSE(flows.handling());
    EXPECT_TRUE(presenter.shown.empty());
    // No time has passed, yet the same link is taken again.
    presenter.context = true;
    deliver(kXtreamLink);
    EXPECT_EQ(presenter.shown.size(), 1u);
}

TEST_F(LinkFlowsTest, TheNavigatorWaitGivesUpAfterFortyPolls) {
    parsers.sourceLinks[kXtreamLink] = xtreamRequest(u"alice"_s);
    // The navigator does not become ready at any point in this test, so the flow can only go on by
    // using up its polls.
    presenter.ready = false;
    deliver(kXtreamLink);
    // Two waits of 40 polls, 50 ms apart (before and after the sources open), each followed by
    // the end of a frame.
    timers.advance(std::chrono::milliseconds(2000));
    settle();
    EXPECT_EQ(path(), u"/sources"_s);
    // 39 of the second wait's 40 polls, 39 × 50 = 1950 ms, so the dialog must still be absent; the
    // last 50 ms bring the fortieth.
    timers.advance(std::chrono::milliseconds(1950));
    settle();
    EXPECT_TRUE(presenter.shown.empty());
    timers.advance(std::chrono::milliseconds(50));
    settle();
    EXPECT_EQ(presenter.shown.size(), 1u);
}

TEST_F(LinkFlowsTest, HandedOverMediaIsStoredOnceAndPlayed) {
    library.onboarded = false;
    deliver(u"magnet:?xt=urn:btih:abc"_s);
    // The order matters: the item is stored before onboarding is marked complete.
    EXPECT_EQ(library.calls, (QStringList{u"upsert magnet:?xt=urn:btih:abc"_s, u"completeOnboarding"_s}));
    EXPECT_EQ(path(), u"/player"_s);
    EXPECT_EQ(router.depth(), 2); // over "/home"
    const auto first = mediaItemOfExtra(router.top().extra);
    ASSERT_TRUE(first.has_value());

    clock.advanceSeconds(3);
    deliver(u"magnet:?xt=urn:btih:abc"_s);
    const auto second = mediaItemOfExtra(router.top().extra);
    ASSERT_TRUE(second.has_value());
    // The same link gives the same id, so storing it again replaces the first entry and the
    // library keeps one item instead of two.
    EXPECT_EQ(second->id(), first->id());
    EXPECT_EQ(library.localMedia.size(), 1);
}

TEST_F(LinkFlowsTest, AFailingFlowIsShownAsASnackBar) {
    // Makes the library call fail, so the error has to travel out of the flow and end as the snack
    // bar text.
    library.failWith = u"disk full"_s;
    deliver(u"https://127.0.0.1/film.mkv"_s);
    EXPECT_EQ(presenter.snackBars, QStringList{u"disk full"_s});
    EXPECT_FALSE(flows.handling());
    EXPECT_EQ(path(), u"/home"_s);
}

TEST_F(LinkFlowsTest, PairLinks) {
    const QString good = u"zelv://pair?host=127.0.0.1&port=8600&token=t&pin=1234"_s;
    parsers.pairLinks[good] = {.host = u"127.0.0.1"_s, .port = 8600, .token = u"t"_s, .pin = u"1234"_s};
    deliver(good);
    ASSERT_EQ(pairClient.opened.size(), 1);
    EXPECT_EQ(pairClient.opened[0].port, 8600);
    EXPECT_TRUE(presenter.shown.empty()); // no parental gate for pairing

    // Moves off the home screen so that the return after the alert is visible in the path.
    router.pushTo(u"/search"_s, {});
    // Has no token or pin and no entry in the fake parser. As its text differs from the first
    // link, it passes the repeat check without a clock advance.
    deliver(u"zelv://pair?host=127.0.0.1&port=8600"_s);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].body,
              u"This pairing link is incomplete. Open device pairing on the other device "
              u"and scan again."_s);
    EXPECT_EQ(path(), u"/home"_s);
}

TEST_F(LinkFlowsTest, AReminderLaunchWaitsForTheLibraryToLoad) {
    const MediaItem channel({.id = u"ch1"_s,
                             .title = u"News"_s,
                             .playUrl = u"http://127.0.0.1/live/1.ts"_s,
                             .kind = MediaKind::live,
                             .sourceId = u"s1"_s});
    library.items = {channel};
    library.isLoading = true;
    // Frames are presented by hand here instead of through settle, so the test can look at the
    // path after each one.
    flows.openFromEpgReminder(u"ch1"_s);
    frames.presentFrame();
    frames.presentFrame();
    EXPECT_EQ(path(), u"/home"_s);
    // The flag is changed without finishLoading, so no completion is announced; the waiting
    // reminder has to notice it on the next frame.
    library.isLoading = false;
    frames.presentFrame();
    EXPECT_EQ(path(), u"/player"_s);
    const auto played = mediaItemOfExtra(router.top().extra);
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->id(), u"ch1"_s);

    // A channel that is gone, or hidden while the lock is engaged, opens nothing.
    router.go(u"/home"_s);
    flows.openFromEpgReminder(u"gone"_s);
    // Hiding a channel counts only while the lock is engaged, so the PIN is set along with the
    // hidden id.
    parental.pin = true;
    parental.hiddenIds = {u"ch1"_s};
    flows.openFromEpgReminder(u"ch1"_s);
    EXPECT_EQ(path(), u"/home"_s);
}

TEST_F(LinkFlowsTest, TheLaunchLinkIsTakenOnce) {
    WindowsProtocol protocol;
    protocol.captureLaunchArgs({u"https://127.0.0.1/film.mkv"_s});
    ASSERT_TRUE(protocol.hasInitialLink());
    // With no answer from the host, the link captured from the launch arguments is used. Taking it
    // empties the holder, so a later call cannot open it again.
    scope.start(flows.consumeInitialDeepLink(std::nullopt, protocol, true, u"/"_s));
    settle();
    EXPECT_FALSE(protocol.hasInitialLink());
    EXPECT_EQ(library.calls, QStringList{u"upsert https://127.0.0.1/film.mkv"_s});

    // The host's answer comes first; with none and nothing held, a process not started by a
    // link opens nothing.
    clock.advanceSeconds(3);
    scope.start(flows.consumeInitialDeepLink(u"magnet:?xt=urn:btih:def"_s, protocol, false, u"/"_s));
    scope.start(flows.consumeInitialDeepLink(std::nullopt, protocol, false, u"magnet:?xt=urn:btih:xyz"_s));
    settle();
    // One call from the first launch and one from the host's answer; the link in the last call's
    // route adds none.
    EXPECT_EQ(library.calls.size(), 2);
    EXPECT_EQ(library.calls.last(), u"upsert magnet:?xt=urn:btih:def"_s);
}
