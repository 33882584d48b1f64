// The screen tests' main: each run puts itself under xvfb-run, so that the interface opens a
// real X window (software GL), then runs the tests in a QApplication.

#include "app/zelv_app.h"
#include "ingest/sync_worker/sync_worker_main.h"
#include "support/crash_backtrace.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUnderXvfb = "ZELV_SCREEN_TEST_XVFB";

// Replaces the process with the same run under xvfb-run; returns only when that fails.
void reexecUnderXvfb(int argc, char** argv) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) return;
    const QByteArray program = QFile::encodeName(xvfbRun);
    std::vector<char*> args;
    args.push_back(const_cast<char*>(program.constData()));
    static char auto_[] = "-a";
    static char server[] = "-s";
    // Large enough for the biggest window the tests open.
    static char screen[] = "-screen 0 1920x1080x24 -nolisten tcp";
    args.push_back(auto_);
    args.push_back(server);
    args.push_back(screen);
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::setenv(kUnderXvfb, "1", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::execv(program.constData(), args.data());
}

} // namespace

int main(int argc, char** argv) {
    zelv::test::installCrashBacktrace();
    // The interface starts its sync worker as this program again: it takes the program's own
    // worker role.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (zelv::isZelvSyncWorkerArgs(args)) return zelv::runZelv(argc, argv);
    std::vector<char*> original(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!qEnvironmentVariableIsSet(kUnderXvfb)) {
        reexecUnderXvfb(static_cast<int>(original.size()), original.data());
        // Without xvfb-run the scenes still run, off screen.
        std::fprintf(stderr, "xvfb-run not found: the screen tests run off screen\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A private runtime folder and a home of our own; each session then makes its own home.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    // The program's own setting: the tray's menu needs widgets.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("zelv"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
