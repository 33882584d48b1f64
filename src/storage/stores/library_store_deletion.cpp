// Deleting a profile's data: its preferences, every secret of it, its folders and picture.

#include "foundation/async/zelv_compute.h"
#include "foundation/host/platform_directories.h"
#include "storage/sqlite/sqlite_connection.h"
#include "storage/stores/app_documents.h"
#include "storage/stores/library_store_sections.h"
#include "storage/stores/parental_controls_store.h"
#include "storage/stores/profile_avatar_store.h"
#include "storage/stores/profile_lock_store.h"
#include "storage/stores/sync_settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelv {

using namespace library_store_detail;

namespace {

// Source ids of the stored list, read leniently: every element with a text "id" counts, so
// even a list that no longer loads gives up its secrets.
QStringList storedSourceIds(const LibraryStore::ScopedPrefs& prefs) {
    QStringList ids;
    const QString text = prefs.getString(sections().sources.key).value_or(QString());
    if (!text.isEmpty()) {
        QString reason;
        if (auto doc = parseText(text, &reason); doc && doc->root().isArray()) {
            const JsonArray elements = doc->root().toArray();
            for (const JsonValue& element : elements) {
                if (!element.isObject()) continue;
                const JsonValue id = element.toObject().value("id");
                if (id.isString() && !ids.contains(id.toString())) ids.append(id.toString());
            }
        }
    }
    // Plex sources leave their reachable address behind, named by the source id.
    const QString plexPrefix = prefs.k(sections().plexActiveUrl.key);
    for (const QString& key : prefs.store().keys(plexPrefix)) {
        const QString id = key.mid(plexPrefix.size());
        if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
    }
    return ids;
}

bool isStrictlyInside(const QString& path, const QString& root) {
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    return !canonicalPath.isEmpty() && !canonicalRoot.isEmpty() &&
           canonicalPath.startsWith(canonicalRoot + u'/');
}

// Deletes a folder tree only when it lies inside the root (never the root itself).
QCoro::Task<> removeTreeUnder(QString folder, QString root) {
    if (!QFileInfo(folder).isDir()) co_return;
    if (!isStrictlyInside(folder, root)) {
        logW(u"storage", QStringLiteral("Refused to delete a folder outside the app data folder: ") + folder);
        co_return;
    }
    co_await runOnWorkerThread<void>([folder] {
        // A file still closing could write its log back beside a new file of the same name.
        SqliteConnection::waitForClosedFiles();
        if (!QDir(folder).removeRecursively())
            logW(u"storage", QStringLiteral("Could not delete all of ") + folder);
    });
}

} // namespace

QCoro::Task<> LibraryStore::deleteProfileData() {
    if (isDefaultProfile()) co_return;
    std::shared_ptr<Frame> frame = m_frame;
    ScopedPrefs prefs = co_await ensurePrefsIn(frame);

    // The secrets are listed before the preferences that name them are gone.
    QStringList secretKeys;
    for (const QString& id : storedSourceIds(prefs)) {
        secretKeys.append(frame->secureKey(sourcePasswordKey(id)));
        secretKeys.append(frame->secureKey(sourcePlexAccountKey(id)));
        secretKeys.append(frame->secureKey(sourceAddressKey(id)));
    }
    for (const QString& name : sections().secretSectionKeys())
        secretKeys.append(frame->secureKey(name));
    secretKeys.append(ProfileLockStore::pinKey(frame->profileId));
    secretKeys.append(ParentalControlsStore::pinKey(frame->profileId));
    secretKeys.append(SyncSettingsStore::keyFor(frame->profileId));
    secretKeys.append(SyncSettingsStore::passphraseKeyFor(frame->profileId));

    for (const QString& key : prefs.store().keys(frame->prefix)) {
        co_await prefs.store().remove(key);
    }

    for (const QString& key : secretKeys) {
        try {
            co_await frame->secrets->remove(key);
        } catch (const std::exception& e) {
            logW(u"storage", QStringLiteral("A secret of a deleted profile was not removed: ") +
                                 QString::fromUtf8(e.what()));
        }
    }

    try {
        const QString root = co_await AppDocuments::directory();
        const QString folder = co_await AppDocuments::profileDirectory(frame->profileId);
        co_await removeTreeUnder(folder, root);
    } catch (const std::exception& e) {
        logW(u"storage", QStringLiteral("The folder of a deleted profile was not removed: ") +
                             QString::fromUtf8(e.what()));
    }

    try {
        const QString support = PlatformDirectories::current().supportDirectory();
        co_await removeTreeUnder(support + QStringLiteral("/caption_fonts/") + frame->profileId, support);
        QFile::remove(ProfileAvatarStore::filePath(frame->profileId));
    } catch (const std::exception& e) {
        logW(u"storage",
             QStringLiteral("Files of a deleted profile were not removed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelv
