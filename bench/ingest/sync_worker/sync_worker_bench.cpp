// A guide job through the built program in its worker role: a generated 32 MB XMLTV file of
// about 100,000 programmes loaded into a fresh profile, then its warm rerun. Prints the wall
// time of each run (start to exit, as the client sees it) and the worker's peak RSS, beside
// the targets (under 3 s and 350 MB for the cold run).

#include "bench_figures.h"
#include "bench_xmltv_guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray makeGuide(int programmes, int channels) {
    return zelv::bench::makeXmltvGuide(programmes, channels,
                                       {.doctype = false,
                                        .channelIcons = false,
                                        .descriptionEnd = "where an old mystery returns to the quiet town."});
}

struct Run {
    double wallMs = 0;
    QByteArray lastLine;
    int exitCode = -1;
};

// Blocks until the worker exits, so the two calls in main never overlap. The clock starts before
// the process does, so the figure includes process creation and loading as well as the job.
Run runJob(const QString& dataHome, const QByteArray& job) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // A value inherited from the shell must not reach the worker.
    env.remove(QStringLiteral("ZELV_PORTABLE"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(ZELV_PROGRAM_PATH), {QStringLiteral("--zelv-sync")});
    p.waitForStarted();
    p.write(job);
    // Ends the worker's standard input, so it sees end of file after the one job.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    Run r;
    // Read before the output is split, so that work stays out of the figure.
    r.wallMs = double(t.nsecsElapsed()) / 1e6;
    r.exitCode = p.exitCode();
    // Trimming drops the final newline, which would otherwise leave an empty last piece: "a\nb\n"
    // gives "b".
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    r.lastLine = lines.isEmpty() ? QByteArray() : lines.last();
    return r;
}

// RUSAGE_CHILDREN covers children that have ended and been waited for, and its peak is that of the
// largest one, not a sum.
double childPeakRssMiB() {
    return zelv::bench::peakRssKiB(RUSAGE_CHILDREN) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("guide.xml"));
    {
        // The block frees the guide's bytes and closes the file, flushing its buffer, before a
        // worker opens it.
        const QByteArray bytes = makeGuide(100000, 500);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(bytes);
        std::printf("guide: %.1f MB, 100000 programmes, 500 channels\n", double(bytes.size()) / 1e6);
    }
    const QString dataHome = QDir(dir.path()).filePath(QStringLiteral("data"));
    const QByteArray source =
        R"("source":{"id":"xmltv-merged","name":"XMLTV","type":"xmltv","createdAt":"1970-01-01T00:00:00.000Z"})";
    const QByteArray url = '"' + path.toUtf8() + '"';
    const QByteArray cold = R"({"v":1,"t":"job","op":"xmltvEpg","reason":"manual","profileId":"default",)" +
                            source + R"(,"epgUrls":[)" + url + "]}\n";
    // Same profile, source and data folder as the cold job, so this run finds what that one
    // stored; only warmEpgUrls is added.
    const QByteArray warm = R"({"v":1,"t":"job","op":"xmltvEpg","reason":"manual","profileId":"default",)" +
                            source + R"(,"epgUrls":[)" + url + R"(],"warmEpgUrls":[)" + url + "]}\n";

    const Run first = runJob(dataHome, cold);
    // Taken before the second run, whose peak would otherwise count too.
    const double rss = childPeakRssMiB();
    std::printf("cold guide job: %.0f ms wall (target < 3000 ms, ours / limit %.2f), exit %d\n", first.wallMs,
                first.wallMs / 3000.0, first.exitCode);
    // The factor turns MiB into MB to match the target: 300 MiB is 314.6 MB, a ratio of 0.90.
    std::printf("worker peak RSS: %.0f MiB (target < 350 MB, ours / limit %.2f)\n", rss,
                rss * 1.048576 / 350.0);
    std::printf("  %s\n", first.lastLine.constData());
    const Run again = runJob(dataHome, warm);
    std::printf("warm rerun: %.0f ms wall, exit %d\n  %s\n", again.wallMs, again.exitCode,
                again.lastLine.constData());
    // Only the workers' exit codes decide the result; a missed target shows in the printed ratios
    // alone.
    return first.exitCode == 0 && again.exitCode == 0 ? 0 : 1;
}
