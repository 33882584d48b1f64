// Logs 100,000 lines on the event loop under the loop probe, and prints how late the loop got:
// file work (appends, rotations, prunes) must stay off the loop.
#include "bench_loop_probe.h"

#include "foundation/diagnostics/log_files.h"
#include "foundation/diagnostics/zelv_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace zelv;

namespace {

// A zero-interval timer logs one slice per pass of the event loop until all lines are in, 400
// passes in all, while the probe watches the loop. The last slice starts a coroutine that awaits
// the log's flush and then quits the application, which lets main go on to print. The file figures
// are read only after that, so they describe what the flush left on disk.
constexpr int kLines = 100000;
constexpr int kSlice = 250; // lines per loop pass, as a busy caller would log them

struct Run {
    ZelvLog* log = nullptr;
    QElapsedTimer wall;
    // Sums only the time spent inside the slices, whereas flushedMs runs on the wall clock from
    // before the first slice to the end of the flush.
    double loggingMs = 0;
    double flushedMs = 0;
};

// Takes a pointer to main's Run, which must outlive the suspended coroutine; it does, since main
// stays in exec() until the quit below.
QCoro::Task<> finish(Run* run) {
    co_await run->log->flush();
    run->flushedMs = double(run->wall.nsecsElapsed()) / 1e6;
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ZelvLogOptions options;
    options.logFolder = dir.path() + QStringLiteral("/logs");
    options.temporaryFolder = dir.path();
    options.console = [](LogLevel, const QString&) {}; // the terminal is not what is measured
    ZelvLog log(options);

    Run run;
    run.log = &log;
    run.wall.start();

    bench::LoopProbe probe;

    int logged = 0;
    QTimer pump;
    pump.setInterval(0);
    pump.callOnTimeout([&] {
        QElapsedTimer slice;
        slice.start();
        for (int k = 0; k < kSlice && logged < kLines; ++k, ++logged) {
            log.info(
                u"bench",
                QStringLiteral("line %1 GET http://provider:8080/live/user/pass/%1.ts status=200 in 42 ms")
                    .arg(logged));
        }
        run.loggingMs += double(slice.nsecsElapsed()) / 1e6;
        if (logged < kLines) return;
        // Without this stop the timer would fire again while the flush is pending, and each empty
        // slice would start another finish.
        pump.stop();
        finish(&run);
    });
    pump.start();
    app.exec();
    probe.stop();

    int files = 0;
    int64_t bytes = 0;
    for (int n = 0; n < LogFiles::kFileCount; ++n) {
        const QFileInfo f(options.logFolder + u'/' + LogFiles::fileName(n));
        // Slots that were never filled are skipped, so the count is of files present, not of
        // kFileCount.
        if (!f.exists()) continue;
        ++files;
        bytes += f.size();
    }
    std::printf("zelv_log: %d lines in %.1f ms of loop time (%.2f us/line), all on disk after %.1f ms\n",
                kLines, run.loggingMs, run.loggingMs * 1000.0 / kLines, run.flushedMs);
    const QByteArray label = "logging in slices of " + QByteArray::number(kSlice) + " lines";
    bench::printLateness(label.constData(), probe.lateness());
    std::printf("zelv_log: %d files, %.2f MiB kept\n", files, double(bytes) / 1048576.0);
    return 0;
}
