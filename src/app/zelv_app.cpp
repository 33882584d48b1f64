#include "app/zelv_app.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstring>

namespace zelv {

QString appVersion() {
    return QStringLiteral(ZELV_VERSION);
}

int runZelv(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << "zelv " << appVersion() << Qt::endl;
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelv"));
    QCoreApplication::setApplicationVersion(appVersion());
    QTextStream(stdout) << "zelv " << appVersion() << ": the user interface is not built yet" << Qt::endl;
    return 0;
}

} // namespace zelv
