#include "app/startup/diagnostics_startup.h"
#include "base/process_heap.h"
#include "foundation/async/recording_frame_scheduler.h"
#include "foundation/diagnostics/ui_stall_watchdog.h"
#include "foundation/diagnostics/zelv_log.h"
#include "storage/stores/preference_store.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace zelv;

TEST(StoreLogPreferences, ReadsAtOnceAndWritesAfterTheNextFrame) {
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    StoreLogPreferences adapter(prefs);
    EXPECT_EQ(test::runTask(adapter.readBool(LogPreferences::kVerboseHitchKey)), std::nullopt);

    RecordingFrameScheduler frames;
    ScopedFrameScheduler scoped(frames);
    bool written = false;
    TaskScope scope;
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
    const QDeadlineTimer deadline(30000); // ends only a run that went wrong
    while (heapLines() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(heapLines(), 1) << qPrintable(ZelvLog::instance().recentLines().join(u'\n'));
    // The log's file work (the start-up prune) is done before the test ends.
    test::runTask(ZelvLog::instance().flush());
    PreferenceStore::setInstance(nullptr);
}
