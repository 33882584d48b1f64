// The D-Bus notifier against a fake notification server on a private bus (its own dbus-daemon):
// the Notify arguments, replaces_id, CloseNotification, markup only for a server that reads it,
// a server that is gone; and the reminder service showing and closing through it. Skipped when
// dbus-daemon is not installed.

#include "services/app_services/dbus_notifier.h"

#include "foundation/async/timer_source.h"
#include "services/app_services/epg_reminder_service.h"
#include "support/coro_test.h"
#include "support/dbus_session.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;

class DbusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << bus.skipReason().toStdString();
        server = std::make_unique<FakeNotificationServer>(bus.connect(u"zelv-test-server"_s));
        ASSERT_TRUE(server->registered());
    }

    DbusSession bus;
    std::unique_ptr<FakeNotificationServer> server;
};

TEST_F(DbusNotifierTest, NotifyCarriesTheReminderAndReplacesAndClosesById) {
    DbusNotifier notifier(bus.connect(u"zelv-test-client"_s));
    const uint32_t first =
        runTask(notifier.notify({.summary = u"News"_s, .body = u"Starting now on Q&A <HD>"_s}));
    EXPECT_EQ(first, 1u);
    ASSERT_EQ(server->notified.size(), 1);
    const FakeNotificationServer::Notified& n = server->notified[0];
    EXPECT_EQ(n.appName, u"Zelv"_s);
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.appIcon, QString());
    EXPECT_EQ(n.summary, u"News"_s);
    EXPECT_EQ(n.body, u"Starting now on Q&A <HD>"_s) << "a plain-text server gets the text as it is";
    EXPECT_TRUE(n.actions.isEmpty()) << "nothing to tap";
    EXPECT_EQ(n.expireTimeout, -1);

    EXPECT_EQ(runTask(notifier.notify({.replacesId = first, .summary = u"News"_s, .body = u"b"_s})), first);
    ASSERT_EQ(server->notified.size(), 2);
    EXPECT_EQ(server->notified[1].replacesId, first);

    runTask(notifier.close(first));
    ASSERT_TRUE(spinUntil([&] { return !server->closed.isEmpty(); }));
    EXPECT_EQ(server->closed, QList<uint>{first});
}

TEST_F(DbusNotifierTest, AServerThatReadsMarkupGetsTheBodyEscaped) {
    server->capabilities = {u"body"_s, u"body-markup"_s, u"persistence"_s};
    DbusNotifier notifier(bus.connect(u"zelv-test-client"_s));
    runTask(notifier.notify({.summary = u"Q&A"_s, .body = u"Starting now on Q&A <HD>"_s}));
    ASSERT_EQ(server->notified.size(), 1);
    EXPECT_EQ(server->notified[0].body, u"Starting now on Q&amp;A &lt;HD&gt;"_s);
    EXPECT_EQ(server->notified[0].summary, u"Q&A"_s) << "the summary is never markup";
}

TEST_F(DbusNotifierTest, AServerThatIsGoneFailsTheShowingButNotTheClose) {
    DbusNotifier notifier(bus.connect(u"zelv-test-client"_s));
    server->unregister();
    try {
        runTask(notifier.notify({.summary = u"News"_s, .body = u"b"_s}));
        FAIL() << "no error";
    } catch (const NotifierError& e) {
        EXPECT_TRUE(e.message().startsWith(u"The notification server refused the reminder"_s))
            << e.message().toStdString();
    }
    LogCapture log;
    EXPECT_NO_THROW(runTask(notifier.close(7)));
    EXPECT_EQ(log.messages(u"epg").filter(u"reminder close 7"_s).size(), 1);

    // A server that comes back is asked again what it reads.
    server = std::make_unique<FakeNotificationServer>(bus.connect(u"zelv-test-server-2"_s));
    ASSERT_TRUE(server->registered());
    server->capabilities = {u"body-markup"_s};
    runTask(notifier.notify({.summary = u"News"_s, .body = u"A&B"_s}));
    ASSERT_EQ(server->notified.size(), 1);
    EXPECT_EQ(server->notified[0].body, u"A&amp;B"_s);
}

TEST_F(DbusNotifierTest, TheReminderServiceShowsAndClosesThroughTheBus) {
    FakeClock clock{DateTime::utc(2024, 5, 1, 10, 0)};
    FakeTimerSource timers{clock};
    EpgReminderService service(std::make_shared<DbusNotifier>(bus.connect(u"zelv-test-client"_s)), timers,
                               clock);
    const EpgReminder news({.id = u"ch-1|1714561200000|News"_s,
                            .mediaItemId = u"ch-1"_s,
                            .channelTitle = u"TF1"_s,
                            .programTitle = u"News"_s,
                            .start = DateTime::utc(2024, 5, 1, 11, 0)});
    runTask(service.schedule(news));
    timers.advance(std::chrono::minutes(60));
    ASSERT_TRUE(spinUntil([&] { return service.isShown(news); }));
    ASSERT_EQ(server->notified.size(), 1);
    EXPECT_EQ(server->notified[0].summary, u"News"_s);
    EXPECT_EQ(server->notified[0].body, u"Starting now on TF1"_s);
    runTask(service.cancel(news));
    ASSERT_TRUE(spinUntil([&] { return !server->closed.isEmpty(); }));
    EXPECT_EQ(server->closed, QList<uint>{server->notified[0].id});
}

} // namespace
} // namespace zelv::test
