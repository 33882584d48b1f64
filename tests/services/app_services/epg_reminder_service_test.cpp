// The reminder service on an injected clock and timer source: the notification at the start,
// the one-minute re-arming against suspends and clock changes, the five-minute limit at wake,
// replacing and cancelling by notification number, and the order of the notifier's calls.

#include "services/app_services/epg_reminder_service.h"

#include "fake_notifier.h"
#include "foundation/async/timer_source.h"
#include "support/coro_test.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Where the fixture's clock starts. Most reminders below start at or after kEleven, an hour later,
// so they span many of the one-minute waits.
const DateTime kTen = DateTime::utc(2024, 5, 1, 10, 0);
const DateTime kEleven = DateTime::utc(2024, 5, 1, 11, 0);

// The id is put together from the channel, the start and the title, so a second call with the same
// arguments gives an equal reminder. The tests rely on this when they build one again just to ask
// isShown() or to cancel it.
EpgReminder reminder(const QString& title, const DateTime& start, const QString& channel = u"TF1"_s) {
    return EpgReminder({.id = u"ch-"_s + channel + u'|' + QString::number(start.millis()) + u'|' + title,
                        .mediaItemId = u"ch-"_s + channel,
                        .channelTitle = channel,
                        .programTitle = title,
                        .start = start});
}

// The service is declared last because it is given the other three, and so it is also destroyed
// first. The timers are built on the same clock, so advance() moves the wall clock and the waits
// together.
class EpgReminderServiceTest : public ::testing::Test {
protected:
    FakeClock clock{kTen};
    FakeTimerSource timers{clock};
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    EpgReminderService service{notifier, timers, clock};

    // Moves the wall clock without the loop's timers seeing time pass, as a suspend or a clock
    // change does.
    void jumpWallClock(const DateTime& to) { clock.set(to); }
};

TEST_F(EpgReminderServiceTest, ShowsTitleAndChannelAtTheStartOnOneTimerRearmedEveryMinute) {
    EXPECT_TRUE(runTask(service.requestPermissions()));
    runTask(service.schedule(reminder(u"News"_s, kEleven)));
    runTask(service.schedule(reminder(u"Film"_s, kEleven.addSeconds(1800), u"Arte"_s)));
    EXPECT_EQ(timers.liveTimers(), 1);
    // The nearest start is an hour away, yet the wait is capped at one minute, so that the wall
    // clock is looked at again regularly.
    EXPECT_EQ(timers.nextDueInMillis(), 60000);

    // The last full wait is set at 10:59:00 and has 60000 ms to run, of which 59999 have passed
    // here.
    timers.advance(minutes(59) + seconds(59) + milliseconds(999));
    EXPECT_TRUE(notifier->shown.isEmpty());
    EXPECT_EQ(timers.nextDueInMillis(), 1) << "the last wait ends on the start itself";
    timers.advance(milliseconds(1));
    ASSERT_EQ(notifier->shown.size(), 1);
    EXPECT_EQ(notifier->shown[0].summary, u"News"_s);
    EXPECT_EQ(notifier->shown[0].body, u"Starting now on TF1"_s);
    // Zero stands for a first showing that replaces nothing.
    EXPECT_EQ(notifier->shown[0].replacesId, 0u);
    EXPECT_TRUE(service.isShown(reminder(u"News"_s, kEleven)));
    ASSERT_EQ(service.pending().size(), 1);

    timers.advance(minutes(30));
    EXPECT_EQ(notifier->bodies(), (QStringList{u"Starting now on TF1"_s, u"Starting now on Arte"_s}));
    EXPECT_TRUE(service.pending().isEmpty());
    EXPECT_EQ(timers.pendingTimers(), 0) << "nothing left to wait for";
    // The timer object is kept for the next reminder. It is just not running.
    EXPECT_EQ(timers.liveTimers(), 1);
}

TEST_F(EpgReminderServiceTest, OnlyAStartAfterNowIsScheduled) {
    struct Case {
        const char* name;
        DateTime start;
        bool scheduled;
    };
    const Case cases[] = {
        {"one millisecond ahead", kTen.addMillis(1), true},
        {"one minute ahead", kTen.addSeconds(60), true},
        {"starting right now", kTen, false},
        {"one second ago", kTen.addSeconds(-1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own clock, timers and service, so time advanced in one does not reach
        // the next.
        FakeClock caseClock{kTen};
        FakeTimerSource caseTimers{caseClock};
        auto caseNotifier = std::make_shared<FakeNotifier>();
        EpgReminderService s{caseNotifier, caseTimers, caseClock};
        runTask(s.schedule(reminder(u"P"_s, c.start)));
        EXPECT_EQ(s.pending().size(), c.scheduled ? 1 : 0);
        // Two minutes pass the latest start in the table, and a wrongly accepted reminder would
        // also show up here, being less than five minutes old.
        caseTimers.advance(minutes(2));
        EXPECT_EQ(caseNotifier->shown.size(), c.scheduled ? 1 : 0);
    }
}

TEST_F(EpgReminderServiceTest, AfterASuspendOnlyAReminderWithinFiveMinutesOfItsStartIsShown) {
    struct Case {
        const char* name;
        DateTime firesAt; // the wall clock when the timer next fires
        bool shown;
    };
    const Case cases[] = {
        {"woke at 11:04", kEleven.addSeconds(240), true},
        {"woke exactly five minutes late", kEleven.addSeconds(300), true},
        {"woke a millisecond later", kEleven.addMillis(300001), false},
        {"woke two hours late", kEleven.addSeconds(7200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock caseClock{kTen};
        FakeTimerSource caseTimers{caseClock};
        auto caseNotifier = std::make_shared<FakeNotifier>();
        EpgReminderService s{caseNotifier, caseTimers, caseClock};
        runTask(s.schedule(reminder(u"P"_s, kEleven)));
        LogCapture log;
        // The loop's timers stood still while the machine slept; the wall clock did not.
        caseClock.set(c.firesAt.addSeconds(-60));
        caseTimers.advance(seconds(60));
        EXPECT_EQ(caseNotifier->shown.size(), c.shown ? 1 : 0);
        EXPECT_EQ(log.messages(u"epg").filter(u"missed while asleep"_s).size(), c.shown ? 0 : 1);
        // Shown or missed, the reminder is used up either way and is not tried again.
        EXPECT_TRUE(s.pending().isEmpty());
    }
}

TEST_F(EpgReminderServiceTest, AClockSetBackOrForwardIsFollowedWithinAMinute) {
    runTask(service.schedule(reminder(u"P"_s, kEleven)));
    // Set back an hour: the minute's check finds nothing due and waits again.
    jumpWallClock(kTen.addSeconds(-3600));
    timers.advance(seconds(60));
    EXPECT_TRUE(notifier->shown.isEmpty());
    EXPECT_EQ(timers.nextDueInMillis(), 60000);
    // Set forward to 10:59:30: the next check waits only for what is left.
    jumpWallClock(kEleven.addSeconds(-90));
    timers.advance(seconds(60));
    EXPECT_TRUE(notifier->shown.isEmpty());
    EXPECT_EQ(timers.nextDueInMillis(), 30000);
    timers.advance(seconds(30));
    EXPECT_EQ(notifier->shown.size(), 1);
}

TEST_F(EpgReminderServiceTest, TheSameReminderIsOneNotificationWaitingOrShown) {
    const EpgReminder news = reminder(u"News"_s, kEleven);
    runTask(service.schedule(news));
    runTask(service.schedule(news));
    EXPECT_EQ(service.pending().size(), 1);
    timers.advance(minutes(60));
    ASSERT_EQ(notifier->shown.size(), 1);

    // The clock goes back before the start and the reminder is handed over again: its second
    // showing replaces the first on the server.
    jumpWallClock(kEleven.addSeconds(-30));
    runTask(service.rescheduleAll({news}));
    timers.advance(seconds(30));
    ASSERT_EQ(notifier->shown.size(), 2);
    // 100 is the number the fake server gave to the first showing. The service has kept it, so the
    // old notification is replaced and does not have to be closed.
    EXPECT_EQ(notifier->shown[1].replacesId, 100u);
    EXPECT_TRUE(notifier->closed.isEmpty());
}

TEST_F(EpgReminderServiceTest, CancelStopsTheWaitOrClosesWhatWasShown) {
    const EpgReminder news = reminder(u"News"_s, kEleven);
    const EpgReminder film = reminder(u"Film"_s, kEleven.addSeconds(600));
    runTask(service.schedule(news));
    runTask(service.schedule(film));
    // Not shown yet, so cancelling only takes it out of the waiting list and there is nothing to
    // close on the server.
    runTask(service.cancel(film));
    EXPECT_EQ(service.pending().size(), 1);
    runTask(service.cancel(reminder(u"Unknown"_s, kEleven))); // nothing of it: no error
    timers.advance(minutes(60));
    EXPECT_EQ(notifier->shown.size(), 1);
    EXPECT_EQ(timers.pendingTimers(), 0) << "the cancelled one keeps no wait";

    // This one is already on screen, so cancelling closes it by its number and forgets the number.
    // That is why the second cancel below sends nothing.
    runTask(service.cancel(news));
    EXPECT_EQ(notifier->closed, QList<uint32_t>{100u});
    EXPECT_FALSE(service.isShown(news));
    runTask(service.cancel(news));
    EXPECT_EQ(notifier->closed.size(), 1) << "closed once";
    // Goes past 11:10, the start of the cancelled film, to show that it really stays away.
    timers.advance(minutes(30));
    EXPECT_EQ(notifier->shown.size(), 1);
}

TEST_F(EpgReminderServiceTest, RescheduleAllCancelsThePastAndSchedulesTheRest) {
    const EpgReminder shownEarlier = reminder(u"Early"_s, kTen.addSeconds(30));
    runTask(service.schedule(shownEarlier));
    timers.advance(seconds(30));
    ASSERT_EQ(notifier->shown.size(), 1);
    const EpgReminder later = reminder(u"Later"_s, kEleven);
    // The clock stands at 10:00:30, exactly the start of the first reminder, which therefore
    // counts as past and has its notification closed. The last one, from 09:50, was never
    // scheduled and is passed over without an error.
    runTask(service.rescheduleAll({shownEarlier, later, reminder(u"Gone"_s, kTen.addSeconds(-600))}));
    EXPECT_EQ(notifier->closed, QList<uint32_t>{100u});
    ASSERT_EQ(service.pending().size(), 1);
    EXPECT_EQ(service.pending()[0].id(), later.id());
}

TEST_F(EpgReminderServiceTest, ACancelDuringAShowingClosesWhatItShowed) {
    // Makes the fake hold back its answer. It must be in place before the start is reached, since
    // the showing begins inside advance().
    notifier->hold.emplace();
    const EpgReminder news = reminder(u"News"_s, kEleven);
    runTask(service.schedule(news));
    timers.advance(minutes(60));
    // The fake records the call as soon as it is made, while the service counts a reminder as
    // shown only once it has the number.
    ASSERT_EQ(notifier->shown.size(), 1);
    EXPECT_FALSE(service.isShown(news)) << "the server has not answered yet";

    bool cancelled = false;
    // Everything comes in as parameters, which are kept in the coroutine's own frame. Captures
    // would belong to the lambda object instead.
    auto cancelling = [](EpgReminderService* s, EpgReminder r, bool* done) -> QCoro::Task<> {
        co_await s->cancel(r);
        *done = true;
    };
    // A QCoro task starts running at once, up to its first real wait. The flag still being false
    // therefore means that cancel() is waiting, not that it has not begun.
    QCoro::Task<> running = cancelling(&service, news, &cancelled);
    EXPECT_FALSE(cancelled) << "waits for the showing";
    // The answer brings the number 100, and only with it can the waiting cancel close the
    // notification.
    notifier->hold->complete();
    runTask(std::move(running));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(notifier->closed, QList<uint32_t>{100u});
}

TEST_F(EpgReminderServiceTest, AFailedShowingIsLoggedAndTheNextStillShows) {
    LogCapture log;
    // Only the next showing is refused. The service has to log that and still keep its timer going
    // for the film a minute later.
    notifier->failNext = true;
    runTask(service.schedule(reminder(u"News"_s, kEleven)));
    runTask(service.schedule(reminder(u"Film"_s, kEleven.addSeconds(60))));
    timers.advance(minutes(60));
    EXPECT_EQ(log.messages(u"epg").filter(u"reminder not shown"_s).size(), 1);
    EXPECT_TRUE(log.messages(u"epg").filter(u"refused"_s).size() == 1);
    timers.advance(minutes(1));
    // The refused call is in the fake's list as well, so two entries stand for one failure and one
    // success. isShown() below tells them apart.
    ASSERT_EQ(notifier->shown.size(), 2);
    EXPECT_TRUE(service.isShown(reminder(u"Film"_s, kEleven.addSeconds(60))));
    EXPECT_FALSE(service.isShown(reminder(u"News"_s, kEleven)));
}

TEST_F(EpgReminderServiceTest, TheServiceGoneBeforeTheServerAnswersTouchesNothing) {
    auto held = std::make_shared<FakeNotifier>();
    held->hold.emplace();
    {
        // Destroyed at the end of the block while its showing is still waiting. The notifier,
        // timers and clock live on outside it.
        EpgReminderService shortLived{held, timers, clock};
        runTask(shortLived.schedule(reminder(u"News"_s, kEleven)));
        timers.advance(minutes(60));
        ASSERT_EQ(held->shown.size(), 1);
    }
    // The resumed coroutine gets its number, but the service that would have kept it no longer
    // exists, so it has to end without using any of the service's members or calling the notifier
    // again.
    held->hold->complete(); // the showing resumes after its owner is gone
    EXPECT_TRUE(held->closed.isEmpty());
}

} // namespace
} // namespace zelv::test
