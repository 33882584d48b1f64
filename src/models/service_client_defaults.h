#pragma once

// Built-in application ids of outside services, kept in one place. They identify the
// application to the service; none is ever written to a log.

#include <QString>

namespace zelv {

// The SIMKL client id used whenever the user entered none of their own: the id the build was
// given (64 lower-case hex characters), or empty for a build given none. Empty, only a client
// id of the user's own configures SIMKL.
QString builtInSimklClientId();
// The build's id; what builtInSimklClientId() answers until another is installed.
QString buildSimklClientId();
// Written once at start-up from the SIMKL settings (tests install their own).
void installBuiltInSimklClientId(QString id);

} // namespace zelv
