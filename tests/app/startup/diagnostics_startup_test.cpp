/*
 * Checks the adapter that keeps log preferences in a preference store, and the start-up that opens
 * the log session. The first test presents a frame by hand to show that a write waits for it. The
 * second installs a memory store and a build description, starts diagnostics twice and reads the
 * outcome from the log's recent lines. Store and build are process-wide, so they are set before
 * the start and taken back at the end.
 */
#include "app/startup/diagnostics_startup.h"
#include "base/process_heap.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "services/app_services/update_settings.h"
#include "storage/stores/preference_store.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

TEST(StoreLogPreferences, ReadsAtOnceAndWritesAfterTheNextFrame) {
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    StoreLogPreferences adapter(prefs);
    EXPECT_EQ(test::runTask(adapter.readBool(LogPreferences::kVerboseHitchKey)), std::nullopt);

    RecordingFrameScheduler frames;
    ScopedFrameScheduler scoped(frames);
    bool written = false;
    TaskScope scope;
    // The write cannot simply be awaited, since it waits for the frame this test presents further
    // down. The lambda takes pointers as parameters because a coroutine keeps its parameters,
    // while captures would die with the temporary lambda.
    scope.start([](StoreLogPreferences* a, bool* done) -> QCoro::Task<> {
        co_await a->writeBool(LogPreferences::kVerboseHitchKey, true);
        *done = true;
    }(&adapter, &written));
    QCoreApplication::processEvents();
    EXPECT_EQ(prefs->getBool(LogPreferences::kVerboseHitchKey), std::nullopt);
    frames.presentFrame();
    for (int i = 0; i < 5 && !written; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(written);
    EXPECT_EQ(prefs->getBool(LogPreferences::kVerboseHitchKey), std::optional(true));
}

TEST(DiagnosticsStartup, PrintedTextReachesTheLogAndTheWatchdogRuns) {
    PreferenceStore::setInstance(std::make_shared<MemoryPreferenceStore>());
    // The header names the build the updater compares, on the updater's channel.
    UpdateServiceSettings build;
    build.versionName = u"9.8.7"_s;
    // The spaces have to be trimmed on the way: the header checked below reads (2105).
    build.buildNumber = u" 2105 "_s;
    build.channel = u"dev"_s;
    UpdateServiceSettings::install(build);
    // The destructor also runs when a failed ASSERT leaves the test early.
    const struct RestoreBuild {
        ~RestoreBuild() { UpdateServiceSettings::restoreDefaults(); }
    } restoreBuild;
    test::runTask(DiagnosticsStartup::start());
    // A second start changes nothing.
    test::runTask(DiagnosticsStartup::start());
    EXPECT_TRUE(UiStallWatchdog::isStarted());
    qDebug("a printed line for the log");
    qCritical("a toolkit error for the log");
    bool printed = false;
    bool error = false;
    for (const QString& line : ZelvLog::instance().recentLines()) {
        printed = printed || line.contains(u"a printed line for the log");
        error = error || (line.contains(u"E/qt") && line.contains(u"a toolkit error for the log"));
    }
    EXPECT_TRUE(printed);
    EXPECT_TRUE(error);
    // The session names the allocator the process runs on, once, after its header.
    const QString heapLine = u"heap allocator=" + QString::fromStdString(runningHeapText());
    const auto heapLines = [&] {
        qsizetype n = 0;
        for (const QString& line : ZelvLog::instance().recentLines())
            n += line.contains(u"I/session") && line.contains(heapLine);
        return n;
    };
    // The heap line may be written after start() has returned, so events are pumped until it shows
    // up.
    const QDeadlineTimer deadline(30000); // ends only a run that went wrong
    while (heapLines() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(heapLines(), 1) << qPrintable(ZelvLog::instance().recentLines().join(u'\n'));
    const QStringList headers = ZelvLog::instance().recentLines().filter(u"I/session: ZELV "_s);
    // Two starts, one header: a second session would make this 2.
    ASSERT_EQ(headers.size(), 1);
    EXPECT_TRUE(headers.first().contains(u"I/session: ZELV 9.8.7 (2105) host="_s))
        << headers.first().toStdString();
    EXPECT_TRUE(headers.first().contains(u" update=dev "_s)) << headers.first().toStdString();
    // The log's file work (the start-up prune) is done before the test ends.
    test::runTask(ZelvLog::instance().flush());
    PreferenceStore::setInstance(nullptr);
}
