/*
 * Checks when the offer of a new version may appear after a start. StartupPrompts runs over fakes:
 * a test sets what the update check returns, whether the library is onboarded and whether a dialog
 * is open, starts maybePromptForAppUpdate() as a task and then moves the fake clock. Because the
 * task may wait on events, frames or timers, settle() pumps all three before the dialogs shown are
 * counted.
 */
#include "app/dialogs/startup_prompts.h"
#include "app/links/link_flows.h"
#include "app/router/zelv_router.h"
#include "foundation/async/recording_frame_scheduler.h"

#include "../services/fake_app_services.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

namespace {

class UpdatePrompt : public ::testing::Test, public RouterHost {
protected:
    bool libraryLoading() const override { return false; }
    bool onboardingCompleted() const override { return true; }
    bool openedViaExternalDeepLink() const override { return false; }
    bool handlingExternalLink() const override { return false; }
    void handleExternalDeepLink(const QString&) override {}
    bool parentalAllows(const MediaItem&) const override { return true; }

    std::unique_ptr<StartupPrompts> prompts(bool openedViaLink = false) {
        return std::make_unique<StartupPrompts>(
            StartupPromptParts{.presenter = presenter,
                               .router = router,
                               .library = library,
                               .links = flows,
                               .updates = updates,
                               .timers = timers,
                               .openedViaExternalDeepLink = openedViaLink});
    }
    // One round may queue work for the next, for example a timer whose callback posts an event, so
    // the three sources are pumped ten times. The tests move time themselves with
    // timers.advance().
    void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            frames.presentFrame();
            timers.runDue();
        }
    }
    int updateDialogs() const {
        int n = 0;
        for (const auto& s : presenter.shown)
            n += s.kind == u"update"_s;
        return n;
    }

    // Members are built in this order and destroyed in reverse: the clock comes before the timers
    // that use it, the fakes before flows, which is given them, and scope last, so it is destroyed
    // first.
    FakeClock clock;
    FakeTimerSource timers{clock};
    RecordingFrameScheduler frames;
    ScopedFrameScheduler installed{frames};
    FakeLinkLibrary library;
    FakeParentalLock parental;
    FakePresenter presenter;
    FakeLinkParsers parsers;
    FakePairClient pairClient;
    FakeUpdates updates{{}};
    ZelvRouter router{*this};
    LinkFlows flows{{.library = library,
                     .parental = parental,
                     .router = router,
                     .presenter = presenter,
                     .parsers = parsers,
                     .pairClient = pairClient,
                     .timers = timers}};
    TaskScope scope;
};

AppUpdateInfo offer() {
    return AppUpdateInfo({.versionName = u"2.4.0"_s, .versionCode = 240});
}

} // namespace

TEST_F(UpdatePrompt, WaitsForOnboardingAndForTheOpenDialogToClose) {
    updates.offer = offer();
    library.onboarded = false;
    presenter.open = true;
    auto p = prompts();
    scope.start(p->maybePromptForAppUpdate());
    settle();
    // The check itself does not wait: it has run once although onboarding is unfinished and a
    // dialog is open. Just the showing is held back.
    EXPECT_EQ(updates.checks, 1);
    EXPECT_EQ(updateDialogs(), 0);
    library.onboarded = true;
    library.notifyListeners();
    settle();
    timers.advance(std::chrono::milliseconds(1000));
    settle();
    EXPECT_EQ(updateDialogs(), 0); // a dialog is still open
    presenter.open = false;
    // With the blocking dialog gone, one 50 ms step is enough for the offer to appear.
    timers.advance(std::chrono::milliseconds(50));
    settle();
    ASSERT_EQ(updateDialogs(), 1);
    EXPECT_EQ(presenter.shown.back().title, u"2.4.0"_s);
}

TEST_F(UpdatePrompt, ShowsAfterAboutTenSecondsOfPollingAtTheLatest) {
    updates.offer = offer();
    presenter.open = true;
    auto p = prompts();
    scope.start(p->maybePromptForAppUpdate());
    settle();
    // That is 100 + 199 × 50 = 10,050 ms with a dialog open the whole time, and the offer is still
    // held back. The next 50 ms bring it to 10,100 ms, where the offer is shown although
    // presenter.open is still true.
    timers.advance(std::chrono::milliseconds(100 + 199 * 50));
    settle();
    EXPECT_EQ(updateDialogs(), 0);
    timers.advance(std::chrono::milliseconds(50));
    settle();
    EXPECT_EQ(updateDialogs(), 1);
}

TEST_F(UpdatePrompt, NothingInALinkStartedProcessOrAfterAFailedCheck) {
    updates.offer = offer();
    auto linked = prompts(true);
    scope.start(linked->maybePromptForAppUpdate());
    settle();
    // Thirty seconds is well past the 10,100 ms limit above, so an offer that was merely waiting
    // would have appeared by now.
    timers.runAll(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(updates.checks, 0);

    // The offer is still set, so it is the failure that keeps the dialog away. The count of one
    // further down shows that this check was tried.
    updates.fail = true;
    auto failing = prompts();
    scope.start(failing->maybePromptForAppUpdate());
    settle();
    timers.runAll(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(updates.checks, 1);
    EXPECT_EQ(updateDialogs(), 0);
}
