#pragma once

// The sync worker role of the program: started again with "--zelv-sync", it shows no user
// interface, reads one job line from standard input, runs it with the sync engine and reports
// JSON event lines on standard output, which carries nothing else (the log goes to standard
// error and into no file).

#include "ingest/sync_worker/sync_engine.h"
#include "ingest/sync_worker/sync_job.h"

#include <QStringList>

#include <cstdio>

namespace zelv {

inline const QString kSyncWorkerArg = QStringLiteral("--zelv-sync");

// True when an argument is "--zelv-sync" or begins with "--zelv-sync=".
bool isZelvSyncWorkerArgs(const QStringList& args);

// The first job line of the input. Blank lines, JSON that is no object and objects whose "t" is
// not "job" are passed over; text that is not JSON or not UTF-8 fails; an input without a job
// fails with "sync worker: no job on stdin".
SyncJob readSyncJob(std::FILE* input);

// The worker's main routine; needs a QCoreApplication and no GUI object. Returns the exit code
// (0 after a done line, 1 after an error line).
int runSyncWorkerMain(QStringList args, SyncEngineOptions options = {});

} // namespace zelv
