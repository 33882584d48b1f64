#include "models/service_client_defaults.h"

// A release build passes the id under which the application is registered with SIMKL as the
// CMake cache value ZELV_SIMKL_CLIENT_ID; any other build has none.
#ifndef ZELV_SIMKL_CLIENT_ID
#define ZELV_SIMKL_CLIENT_ID ""
#endif

namespace zelv {

namespace {

QString& installed() {
    static QString id = buildSimklClientId();
    return id;
}

} // namespace

QString buildSimklClientId() {
    return QStringLiteral(ZELV_SIMKL_CLIENT_ID).trimmed();
}

QString builtInSimklClientId() {
    return installed();
}

void installBuiltInSimklClientId(QString id) {
    installed() = id.trimmed();
}

} // namespace zelv
