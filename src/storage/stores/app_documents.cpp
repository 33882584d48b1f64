/*
 * Finds the app data folder, moves older files into it and maps stored paths to their new place.
 * directory() is the way in: it starts prepare(), which migrates on a worker thread and then
 * records both roots, while calls that arrive meanwhile wait for the same run. The profile calls
 * build on directory(). tryRelocateSync() only reads the recorded roots under their mutex, so it
 * changes nothing until a preparation has succeeded.
 */
#include "storage/stores/app_documents.h"

#include "foundation/async/shared_task.h"
#include "foundation/async/zelv_compute.h"
#include "foundation/files/file_id.h"
#include "foundation/files/private_files.h"
#include "foundation/host/platform_directories.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <optional>

namespace zelv {

namespace {

const char16_t* const kLegacyFiles[] = {
    u"live_channels.db",      u"vod_catalog.db",          u"epg_programs.db",         u"media_catalog.json",
    u"vod_stream_cache.json", u"live_channel_index.json", u"home_shelf_snapshot.json"};
// What SQLite keeps beside a database: the write-ahead log, its shared memory index and the
// rollback journal.
const char16_t* const kCompanions[] = {u"-wal", u"-shm", u"-journal"};
const char16_t* const kLegacyFolders[] = {u"downloads", u"profiles"};

// Both paths are set together under the mutex, so a reader never sees one without the other.
struct Roots {
    std::mutex mutex;
    std::optional<QString> documents;
    std::optional<QString> appData;
};

Roots& roots() {
    static Roots r;
    return r;
}

struct InFlight {
    SharedTask<> task;
    // Lets a call clear only the run it started itself, not a newer one.
    uint64_t id = 0;
};

// Loop thread only.
std::optional<InFlight>& inFlight() {
    static std::optional<InFlight> f;
    return f;
}
uint64_t g_preparationSeq = 0;

QString clean(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// The slash is added so that /docs2/a does not count as inside /docs. A root such as / already
// ends with one.
bool isInside(const QString& path, const QString& root) {
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

[[noreturn]] void fail(const QString& what, const QString& path) {
    throw PathError(what + QStringLiteral(" ") + QDir::toNativeSeparators(path));
}

// Never overwrites: a missing source or an existing target returns false and leaves both as they
// are. That makes the migration repeatable, since files already moved are passed over.
bool moveFile(const QString& source, const QString& target) {
    const QFileInfo src(source);
    if (!src.exists() || QFileInfo::exists(target)) return false;
    ensurePrivateDirectory(QFileInfo(target).absolutePath());
    if (QFile::rename(source, target)) return true;
    // Across volumes: copy, then delete.
    if (!QFile::copy(source, target)) fail(QStringLiteral("Cannot copy"), source);
    if (!QFile::remove(source)) fail(QStringLiteral("Cannot delete"), source);
    return true;
}

void copyDirectory(const QString& source, const QString& target) {
    ensurePrivateDirectory(target);
    const QDir dir(source);
    if (!dir.exists()) fail(QStringLiteral("Cannot list"), source);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries) {
        // Links are not followed; one that points to a parent folder would make the recursion
        // endless.
        if (e.isSymLink()) continue;
        const QString to = target + u'/' + e.fileName();
        if (e.isDir()) {
            copyDirectory(e.filePath(), to);
        } else if (e.isFile()) {
            if (QFileInfo::exists(to)) continue; // the app data folder's copy wins
            if (!QFile::copy(e.filePath(), to)) fail(QStringLiteral("Cannot copy"), e.filePath());
        }
    }
}

void moveDirectory(const QString& source, const QString& target) {
    if (!QFileInfo(source).isDir()) return;
    // A plain rename works only while the target is missing. Otherwise, or when the rename fails,
    // the trees are merged, and the source is deleted only after copyDirectory() returned without
    // throwing.
    if (!QFileInfo::exists(target)) {
        ensurePrivateDirectory(QFileInfo(target).absolutePath());
        if (QDir().rename(source, target)) return;
    }
    copyDirectory(source, target);
    if (!QDir(source).removeRecursively()) fail(QStringLiteral("Cannot delete"), source);
}

void record(const QString& documents, const QString& appData) {
    auto& r = roots();
    std::lock_guard lock(r.mutex);
    r.documents = documents;
    r.appData = appData;
}

// The paths are taken by value because the coroutine needs them after it resumes, when the
// caller's strings may be gone. The roots are recorded last, so a failed migration leaves the
// earlier ones in place.
QCoro::Task<> prepare(QString documents, QString appData) {
    co_await runOnWorkerThread<void>([documents, appData] {
        ensurePrivateDirectory(appData);
        AppDocuments::migrateLegacyBlocking(documents, appData);
    });
    record(documents, appData);
}

// Rejects both kinds of slash on every platform, as well as "." and "..", so the name stays a
// single component of the path built from it.
void requireFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QChar(0)))
        throw InvalidFileIdError(QStringLiteral("Invalid file name: \"") + name + u'"');
}

} // namespace

void AppDocuments::migrateLegacyBlocking(const QString& documents, const QString& appData) {
    // With equal folders each file would be its own target, so there is nothing to move.
    if (clean(QFileInfo(documents).absoluteFilePath()) == clean(QFileInfo(appData).absoluteFilePath()))
        return;
    if (!QFileInfo(documents).isDir()) return;
    ensurePrivateDirectory(appData);
    for (const char16_t* name : kLegacyFiles) {
        const QString file = QString::fromUtf16(name);
        const bool moved = moveFile(documents + u'/' + file, appData + u'/' + file);
        // The companions follow only a database that was moved just now. Its log can hold commits
        // that are not in the main file yet, and beside a different database it would not belong.
        if (moved && file.endsWith(u".db")) {
            for (const char16_t* suffix : kCompanions)
                moveFile(documents + u'/' + file + suffix, appData + u'/' + file + suffix);
        }
    }
    for (const char16_t* name : kLegacyFolders)
        moveDirectory(documents + u'/' + QString::fromUtf16(name), appData + u'/' + QString::fromUtf16(name));
}

QCoro::Task<> AppDocuments::migrateLegacy(QString documents, QString appData) {
    co_await runOnWorkerThread<void>([documents, appData] { migrateLegacyBlocking(documents, appData); });
}

// Each call that finds no run in flight goes through prepare() again, which finds little to do
// once the files have moved.
QCoro::Task<QString> AppDocuments::directory() {
    const QString documents = PlatformDirectories::current().documentsDirectory();
    const QString appData = documents + u'/' + kFolderName;
    auto& running = inFlight();
    if (!running) {
        const uint64_t id = ++g_preparationSeq;
        SharedTask<> task(prepare(documents, appData));
        // Stored before the first co_await, so calls that arrive while this one is suspended find
        // the run and join it.
        running = InFlight{task, id};
        try {
            co_await task.future();
        } catch (...) {
            // A failed run is cleared too, so the next call starts afresh instead of joining the
            // failure.
            if (inFlight() && inFlight()->id == id) inFlight().reset();
            throw;
        }
        if (inFlight() && inFlight()->id == id) inFlight().reset();
        co_return appData;
    }
    // A copy, because the call that started the run may reset the shared entry while this one
    // waits.
    SharedTask<> other = running->task;
    co_await other.future();
    bool sameDocuments = false;
    {
        auto& r = roots();
        std::lock_guard lock(r.mutex);
        // The run that was joined may have prepared another documents folder than the one read by
        // this call. In that case this call prepares its own below.
        sameDocuments = r.documents == documents;
    }
    if (sameDocuments) {
        ensurePrivateDirectory(appData);
    } else {
        co_await prepare(documents, appData);
    }
    co_return appData;
}

QCoro::Task<QString> AppDocuments::profileDirectory(QString profileId) {
    requireSafeFileId(profileId);
    const QString appData = co_await directory();
    if (profileId == kDefaultProfileId) co_return appData;
    const QString folder = appData + QStringLiteral("/profiles/") + profileId;
    ensurePrivateDirectory(folder);
    co_return folder;
}

QCoro::Task<QString> AppDocuments::profileDownloadsDirectory(QString profileId) {
    const QString profile = co_await profileDirectory(profileId);
    const QString folder = profile + QStringLiteral("/downloads");
    ensurePrivateDirectory(folder);
    co_return folder;
}

QCoro::Task<QString> AppDocuments::profileFilePath(QString profileId, QString fileName) {
    requireSafeFileId(profileId);
    requireFileName(fileName);
    const QString appData = co_await directory();
    if (profileId == kDefaultProfileId) co_return appData + u'/' + fileName;
    co_return appData + QStringLiteral("/profiles/") + profileId + u'/' + fileName;
}

QString AppDocuments::relocate(const QString& path, const QString& legacyRoot, const QString& appRoot) {
    const QString p = clean(path);
    const QString legacy = clean(legacyRoot);
    const QString app = clean(appRoot);
    // Tested before the legacy root because the app folder normally lies inside it; a path already
    // moved would otherwise be moved down again. With roots /docs and /docs/ZELV,
    // /docs/downloads/a.ts becomes /docs/ZELV/downloads/a.ts. Paths that need no change are
    // returned as given, not cleaned, and relocateIfMoved() relies on that to tell whether
    // anything changed.
    if (isInside(p, app)) return path;
    if (!isInside(p, legacy)) return path;
    const QString relative = QDir(legacy).relativeFilePath(p);
    if (relative.isEmpty() || relative == u".") return path;
    // Matters when appRoot lies elsewhere: a path in the legacy root's own app folder is left
    // alone.
    if (relative == kFolderName || relative.startsWith(kFolderName + u'/')) return path;
    return app + u'/' + relative;
}

QString AppDocuments::tryRelocateSync(const QString& storedPath) {
    const QString trimmed = storedPath.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    auto& r = roots();
    std::lock_guard lock(r.mutex);
    if (!r.documents || !r.appData) return trimmed;
    return relocate(trimmed, *r.documents, *r.appData);
}

QCoro::Task<QString> AppDocuments::relocateIfMoved(QString storedPath) {
    const QString path = storedPath.trimmed();
    if (path.isEmpty()) co_return path;
    // A path that still exists is answered without starting a preparation.
    if (QFileInfo::exists(path)) co_return path;
    try {
        co_await directory();
    } catch (...) {
        // A failed preparation is not passed on; the stored path is still a usable answer.
        co_return path;
    }
    const QString moved = tryRelocateSync(path);
    if (moved != path && QFileInfo::exists(moved)) co_return moved;
    co_return path;
}

// Until the next preparation, tryRelocateSync() returns its trimmed input. A run in flight is not
// stopped and will record its roots again.
void AppDocuments::resetForTesting() {
    auto& r = roots();
    std::lock_guard lock(r.mutex);
    r.documents.reset();
    r.appData.reset();
}

} // namespace zelv
