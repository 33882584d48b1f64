#pragma once

// Portable mode keeps every folder of the application in "data" beside the executable. It is
// decided once at start-up, by the user-interface process and the sync worker alike, with the
// same rules, so both share one data root.

#include "foundation/host/host_environment.h"

#include <QMap>
#include <QString>

namespace zelv {

// Decides portable mode and, when on, installs the portable folder provider process-wide.
// Returns whether portable mode is on.
bool registerPortablePathProviderIfNeeded(const HostEnvironment& host = HostEnvironment::current());

// An install folder never runs portable; then "ZELV_PORTABLE" (trimmed, any case) decides when
// it names a known value; else a "portable" or "portable.txt" file beside the executable.
bool resolvePortableMode(const QMap<QString, QString>& env, const QString& exeDir);

// The folder is inside WindowsApps, the per-user install folder or a Program Files "zelv".
bool looksLikeWindowsInstallDir(const QString& exeDir, const QMap<QString, QString>& env);

// Trimmed, "/" separators, lower case, no doubled or trailing "/".
QString canonWindowsPath(const QString& path);

QString portableDataRoot(const QString& exeDir);
QString portableMarkerPath(const QString& exeDir);

} // namespace zelv
