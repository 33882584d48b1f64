#include "app/zelv_app.h"

#include "app/interface_main.h"
#include "ingest/sync_worker/sync_worker_main.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstring>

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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << "zelv " << appVersion() << Qt::endl;
            return 0;
        }
    }
    return runInterface(argc, argv);
}

} // namespace zelv
