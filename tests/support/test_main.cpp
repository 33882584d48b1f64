#include "support/crash_backtrace.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

// One QCoreApplication for every test program, so Qt's event loop and objects work.
int main(int argc, char** argv) {
    zelv::test::installCrashBacktrace();
    // A library under test that starts "this program" as its sync worker gets a quick failure,
    // never a second run of the whole suite.
    if (qEnvironmentVariable("ZELV_SYNC_WORKER") == QLatin1String("1")) return 3;
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
