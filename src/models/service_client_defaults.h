#pragma once

// Built-in application ids of outside services, kept in one place. They identify the
// application to the service; none is ever written to a log.

#include <QString>

namespace zelv {

// The SIMKL client id used whenever the user entered none of their own (64 lower-case hex
// characters). Never empty.
QString builtInSimklClientId();

} // namespace zelv
