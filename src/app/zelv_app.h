#pragma once

#include <QString>

namespace zelv {

// The application's version text.
QString appVersion();

// Runs the application with the process's arguments; returns the exit code.
int runZelv(int argc, char** argv);

} // namespace zelv
