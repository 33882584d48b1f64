#pragma once

// Installing a downloaded package on Linux: the package is a ZIP of the new program folder. It
// is unpacked into a fresh private folder beside the program folder, its program must print
// the offered version, and then two renames swap the folders (the old one kept aside as
// "<name>.old-<time>"); a failed rename is undone. Links, devices, absolute paths and paths
// that climb out are refused, as are too many entries or too many bytes, counted as written.
// Nothing is swapped before everything has been checked, and a refusal deletes the unpacked
// folder. No script runs. A folder the user can't write, or one under /usr, is check-only.

#include "base/zelv_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>

namespace zelv {

class UpdateInstallError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

struct UpdateUnpackLimits {
    int64_t maxEntries = 20000;
    int64_t maxBytes = int64_t(1) << 30;
};

class LinuxUpdateInstaller {
public:
    // The program folder can be replaced: the user's own and writable (not made read-only), its
    // parent writable, on the same file system, and not under /usr.
    static bool canInstall(const QString& programFolder);

    // Blocking. The fresh folder's path; on a refusal it is gone and UpdateInstallError names
    // the reason.
    static QString unpack(const QString& zipPath, const QString& parentFolder,
                          const UpdateUnpackLimits& limits = {});
    // Blocking. "<folder>/zelv --version" must print "zelv <versionName>" within the time.
    static void checkVersion(const QString& folder, const QString& versionName,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Blocking. The aside folder's path; on a failure nothing has moved.
    static QString swap(const QString& programFolder, const QString& newFolder);
    // Folders "<name>.old-<digits>" beside the program folder, left by an earlier swap.
    static void removeAsideFolders(const QString& programFolder);

    // All of it on a worker thread: unpack, check the version, swap. The aside folder's path.
    static QCoro::Task<QString> install(QString zipPath, QString programFolder, QString versionName);
};

} // namespace zelv
