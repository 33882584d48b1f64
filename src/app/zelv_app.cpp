#include "app/zelv_app.h"

#include "app/interface_main.h"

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
    return runInterface(argc, argv);
}

} // namespace zelv
