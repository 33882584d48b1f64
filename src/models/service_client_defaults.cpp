#include "models/service_client_defaults.h"

// A release build passes the id under which the application is registered with SIMKL, as a
// compiler definition: ZELV_SIMKL_CLIENT_ID="<64 hex characters>". The fallback below only
// stands in for it; SIMKL refuses it as an unknown client.
#ifndef ZELV_SIMKL_CLIENT_ID
#define ZELV_SIMKL_CLIENT_ID "0000000000000000000000000000000000000000000000000000000000000000"
#endif

namespace zelv {

namespace {
constexpr char kSimklClientIdDefault[] = ZELV_SIMKL_CLIENT_ID;
static_assert(sizeof(kSimklClientIdDefault) == 65, "the built-in SIMKL client id has 64 characters");
} // namespace

QString builtInSimklClientId() {
    return QString::fromLatin1(kSimklClientIdDefault);
}

} // namespace zelv
