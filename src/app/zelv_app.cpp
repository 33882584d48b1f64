#include "app/zelv_app.h"

#include "app/interface_main.h"
#include "app/startup/command_line.h"
#include "ingest/sync_worker/sync_worker_main.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace zelv {

QString appVersion() {
    return QStringLiteral(ZELV_VERSION);
}

int runZelv(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // The sync worker role is decided before any GUI object exists: it runs with only a core
    // application, so it needs no display.
    if (isZelvSyncWorkerArgs(args)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zelv"));
        QCoreApplication::setApplicationVersion(appVersion());
        return runSyncWorkerMain(args);
    }
    // Help, version and mistakes are answered before any window or profile is touched.
    const CommandLine line = parseCommandLine(args);
    switch (line.action) {
    case CommandLine::Action::help:
        QTextStream(stdout) << line.usage;
        return 0;
    case CommandLine::Action::version:
        QTextStream(stdout) << "zelv " << appVersion() << Qt::endl;
        return 0;
    case CommandLine::Action::error:
        QTextStream(stderr) << "zelv: " << line.error << "\n\n" << line.usage;
        return 2;
    case CommandLine::Action::run:
        break;
    }
    // The links are kept in memory only: a password in one must not stay in the process list.
    wipeLaunchArguments(argc, argv, line.launchArgs);
    args.clear();
    return runInterface(argc, argv, line.launchArgs);
}

} // namespace zelv
