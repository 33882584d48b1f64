#pragma once

// Where the library's files live: the app data folder "ZELV" inside the documents folder of
// the platform folders (portable mode included), with one folder per profile other than the
// default under "profiles". The first resolution of a run also moves what older releases wrote
// straight into the documents folder over into the app data folder, and stored absolute paths
// that still point at the old place are mapped to the new one.
//
// Profile ids become folder names only after they pass requireSafeFileId
// ([A-Za-z0-9_-]{1,64}); anything else fails with InvalidFileIdError before a file is touched.
// File work runs on a worker thread; the operations are awaited from the loop.

#include <QCoro/QCoroTask>
#include <QString>

namespace zelv {

class AppDocuments {
public:
    static inline const QString kFolderName = QStringLiteral("ZELV");
    static inline const QString kDefaultProfileId = QStringLiteral("default");

    AppDocuments() = delete;

    // The app data folder, existing when the task completes. Fails with the platform's error
    // when there is no documents folder, or with the failure of a migration step.
    static QCoro::Task<QString> directory();
    // The app data folder for "default", else profiles/<id> under it; created when missing.
    static QCoro::Task<QString> profileDirectory(QString profileId);
    // The profile's downloads folder, "downloads" in its folder (0700); created when missing.
    static QCoro::Task<QString> profileDownloadsDirectory(QString profileId);
    // The file's path in the profile's folder; only the app data folder is created.
    static QCoro::Task<QString> profileFilePath(QString profileId, QString fileName);
    // Moves the legacy files and folders from the documents folder into the app data folder.
    static QCoro::Task<> migrateLegacy(QString documents, QString appData);
    // The stored path mapped into the app data folder (or the trimmed input); synchronous.
    static QString tryRelocateSync(const QString& storedPath);
    // The stored path when something exists there, else its relocated form when that exists,
    // else the stored path.
    static QCoro::Task<QString> relocateIfMoved(QString storedPath);

    // The path under appRoot for a path under legacyRoot (outside appRoot); else the input.
    static QString relocate(const QString& path, const QString& legacyRoot, const QString& appRoot);
    // The blocking migration (on the caller's thread).
    static void migrateLegacyBlocking(const QString& documents, const QString& appData);

    // Forgets the recorded roots (tests).
    static void resetForTesting();
};

} // namespace zelv
