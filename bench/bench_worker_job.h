#pragma once

// One job line run by the built program's worker role alone, with its own data folder: the
// limit the benches of the library's sync paths compare with.

#include "ingest/sync_worker/sync_job.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace zelv::bench {

struct WorkerRun {
    double ms = 0;
    int exitCode = 0;
    QByteArray lastLine{}; // the worker's last line on its output
};

inline WorkerRun runWorkerJob(const QString& program, const QString& dataHome, const SyncJob& job) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.remove(QStringLiteral("ZELV_SYNC_INPROCESS"));
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, {QStringLiteral("--zelv-sync")});
    p.waitForStarted();
    p.write(QByteArray::fromStdString(job.toJson()) + '\n');
    p.closeWriteChannel();
    p.waitForFinished(600000);
    WorkerRun run;
    run.ms = double(t.nsecsElapsed()) / 1e6;
    run.exitCode = p.exitCode();
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    if (!lines.isEmpty()) run.lastLine = lines.last();
    return run;
}

} // namespace zelv::bench
