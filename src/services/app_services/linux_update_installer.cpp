/*
 * Replaces the program's folder with the contents of a ZIP package. install runs the steps in
 * order on a worker thread: unpack writes into a new folder beside the program, checkVersion runs
 * the unpacked program and compares what it prints, and swap exchanges the folders by renaming.
 * Until swap the program folder is untouched, and a failure throws UpdateInstallError while a
 * guard deletes the new folder. The old folder stays under an ".old-" name until
 * removeAsideFolders is called. canInstall tells beforehand whether the folder's place and
 * permissions allow this.
 */
#include "services/app_services/linux_update_installer.h"

#include "foundation/async/worker.h"
#include "foundation/diagnostics/zelv_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zelv {

namespace {

const QString kTag = QStringLiteral("update");

[[noreturn]] void refuse(const QString& why) {
    throw UpdateInstallError(QStringLiteral("Update package refused: ") + why);
}

struct ZipCloser {
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The folder is deleted unless released: every refusal leaves nothing behind.
struct FolderGuard {
    // An empty path means released; clearing it is how ownership passes on.
    QString path;
    ~FolderGuard() {
        if (!path.isEmpty()) QDir(path).removeRecursively();
    }
};

// Refuses a name that is absolute, climbs out or is no plain relative path; the cleaned parts.
QStringList safeParts(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        refuse(QStringLiteral("an entry has an unsafe name"));
    QStringList parts;
    // Empty and "." parts are dropped, so "app//./lib/a.so" gives app, lib, a.so. Any ".." is
    // refused, even in "a/../b", which would stay inside.
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        if (part == u"..") refuse(QStringLiteral("an entry climbs out of the folder"));
        parts.append(part);
    }
    if (parts.isEmpty()) refuse(QStringLiteral("an entry has an unsafe name"));
    return parts;
}

void makeFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0755) == 0) return;
    struct stat st {};
    // An existing folder is fine, since many entries share parents. lstat does not follow links,
    // so a link to a folder is refused here.
    if (errno == EEXIST && ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    refuse(QStringLiteral("a folder could not be made"));
}

// Makes the first count parts below root, one level at a time. For "bin/zelv" a count of 1 makes
// only bin and leaves the last part to be written as a file.
void makeParents(const QString& root, const QStringList& parts, qsizetype count) {
    QString path = root;
    for (qsizetype i = 0; i < count; ++i) {
        path += u'/' + parts[i];
        makeFolder(path);
    }
}

// The folder that holds the program: the unpacked folder itself, or its only subfolder.
QString programRootIn(const QString& folder) {
    if (QFileInfo(folder + QStringLiteral("/zelv")).isFile()) return folder;
    // Hidden entries count too: one stray dot file beside the subfolder makes two entries, and the
    // package is refused.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (entries.size() == 1 && QFileInfo(folder + u'/' + entries.first()).isDir() &&
        QFileInfo(folder + u'/' + entries.first() + QStringLiteral("/zelv")).isFile())
        return folder + u'/' + entries.first();
    refuse(QStringLiteral("the package holds no program"));
}

} // namespace

bool LinuxUpdateInstaller::canInstall(const QString& programFolder) {
    if (programFolder.isEmpty()) return false;
    // Resolves links, so a link that leads into /usr is judged by its target; the result is empty
    // when the folder does not exist.
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty() || folder == u"/usr" || folder.startsWith(QStringLiteral("/usr/"))) return false;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder) return false;
    const QByteArray f = QFile::encodeName(folder);
    const QByteArray p = QFile::encodeName(parent);
    // The parent must be writable as well, because unpack makes its folder there and swap renames
    // entries in it.
    if (::access(f.constData(), W_OK | X_OK) != 0 || ::access(p.constData(), W_OK | X_OK) != 0) return false;
    struct stat fs {};
    struct stat ps {};
    if (::stat(f.constData(), &fs) != 0 || ::stat(p.constData(), &ps) != 0) return false;
    // The user's own folder, not one made read-only (even the superuser leaves that alone).
    if (fs.st_uid != ::geteuid() || !(fs.st_mode & S_IWUSR)) return false;
    // rename can't cross file systems, so a program folder that is itself a mount point is turned
    // down.
    return fs.st_dev == ps.st_dev;
}

QString LinuxUpdateInstaller::unpack(const QString& zipPath, const QString& parentFolder,
                                     const UpdateUnpackLimits& limits) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error));
    if (!archive) refuse(QStringLiteral("it is not a ZIP archive"));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) refuse(QStringLiteral("it is not a ZIP archive"));
    if (count > limits.maxEntries)
        refuse(QStringLiteral("it has more than %1 entries").arg(limits.maxEntries));

    // mkdtemp fills in the X's in place, so the array holds the real name afterwards. Being beside
    // the program keeps the folder on the same file system for the later rename.
    QByteArray pattern = QFile::encodeName(parentFolder + QStringLiteral("/.zelv-update-XXXXXX"));
    if (!::mkdtemp(pattern.data())) refuse(QStringLiteral("no folder beside the program could be made"));
    FolderGuard guard{QFile::decodeName(pattern)};
    const QString root = guard.path;

    int64_t written = 0;
    std::vector<char> buffer(size_t(256) * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            refuse(QStringLiteral("an entry can't be read"));
        const QString name = QString::fromUtf8(st.name);
        const QStringList parts = safeParts(name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        mode_t mode = 0;
        if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            mode = mode_t(attributes >> 16);
        const mode_t type = mode & S_IFMT;
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            refuse(QStringLiteral("an entry is a link or a device: ") + parts.join(u'/'));
        const bool isFolder = name.endsWith(u'/') || type == S_IFDIR;
        if (isFolder) {
            makeParents(root, parts, parts.size());
            continue;
        }
        // Parents are made for each file too, since an archive need not list its folders, or may
        // list them later.
        makeParents(root, parts, parts.size() - 1);
        const QString target = root + u'/' + parts.join(u'/');
        // Never a set-id bit, never a mode of the package's choosing beyond "executable".
        const mode_t fileMode = (mode & 0111) ? 0755 : 0644;
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first. From
        // here to the close no guard owns fd, so each refusal has to close it before it throws.
        const int fd = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
        if (fd < 0) refuse(QStringLiteral("an entry could not be written: ") + parts.join(u'/'));
        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!in) {
            ::close(fd);
            refuse(QStringLiteral("an entry can't be read: ") + parts.join(u'/'));
        }
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                ::close(fd);
                refuse(QStringLiteral("an entry is damaged: ") + parts.join(u'/'));
            }
            if (n == 0) break;
            // Counts the bytes really unpacked, over all entries together, not the sizes the
            // archive states. The block that passes the limit is not written; reaching the limit
            // exactly is allowed.
            written += n;
            if (written > limits.maxBytes) {
                ::close(fd);
                refuse(QStringLiteral("it unpacks to more than %1 bytes").arg(limits.maxBytes));
            }
            // write may take only part of the block, so the rest is offered again from done on.
            for (zip_int64_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, buffer.data() + done, size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    ::close(fd);
                    refuse(QStringLiteral("the disk refused the package"));
                }
                done += w;
            }
        }
        ::fchmod(fd, fileMode);
        // A delayed write error may show up only at close, so its result counts as well.
        if (::close(fd) != 0) refuse(QStringLiteral("the disk refused the package"));
    }
    // Called only for its refusal: a package without the program fails while the guard still owns
    // the folder.
    programRootIn(root);
    guard.path.clear();
    return root;
}

void LinuxUpdateInstaller::checkVersion(const QString& folder, const QString& versionName,
                                        std::chrono::milliseconds timeout) {
    QProcess program;
    // Error output is merged in, so anything printed beside the version line makes the comparison
    // below fail.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(programRootIn(folder) + QStringLiteral("/zelv"), {QStringLiteral("--version")});
    // The timeout applies to the start and to the finish separately, so the call can take about
    // twice as long.
    if (!program.waitForStarted(int(timeout.count())))
        throw UpdateInstallError(QStringLiteral("The new version does not start"));
    if (!program.waitForFinished(int(timeout.count()))) {
        program.kill();
        // Waits for the killed process to end before the caller's guard deletes the folder it ran
        // from.
        program.waitForFinished(1000);
        throw UpdateInstallError(QStringLiteral("The new version did not answer"));
    }
    const QString printed = QString::fromUtf8(program.readAll()).trimmed();
    // The output must match entirely once trimmed: for version 1.4.0 that is "zelv 1.4.0" with
    // exit code 0.
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0 ||
        printed != QStringLiteral("zelv ") + versionName)
        throw UpdateInstallError(QStringLiteral("The package holds another version than ") + versionName);
}

// Moves the old folder aside, then the new one into its place, and returns where the old one went.
// mkdtemp creates folders with mode 0700, so the mode is widened first for a program lying
// directly in the unpacked folder.
QString LinuxUpdateInstaller::swap(const QString& programFolder, const QString& newFolder) {
    const QString root = programRootIn(newFolder);
    const QString aside =
        programFolder + QStringLiteral(".old-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    ::chmod(QFile::encodeName(root).constData(), 0755);
    const QByteArray from = QFile::encodeName(programFolder);
    const QByteArray away = QFile::encodeName(aside);
    const QByteArray incoming = QFile::encodeName(root);
    if (::rename(from.constData(), away.constData()) != 0)
        throw UpdateInstallError(QStringLiteral("The program folder could not be moved: ") +
                                 QString::fromLocal8Bit(std::strerror(errno)));
    if (::rename(incoming.constData(), from.constData()) != 0) {
        // Saved first, because the rename that puts the old folder back may overwrite errno.
        const int why = errno;
        ::rename(away.constData(), from.constData());
        throw UpdateInstallError(QStringLiteral("The new program folder could not be moved in: ") +
                                 QString::fromLocal8Bit(std::strerror(why)));
    }
    // When the program lay in a subfolder, only that was moved; the emptied outer folder is
    // removed here.
    if (root != newFolder) QDir(newFolder).removeRecursively();
    return aside;
}

void LinuxUpdateInstaller::removeAsideFolders(const QString& programFolder) {
    const QFileInfo program(programFolder);
    // The name is escaped so that its dots match only dots. For a folder zelv,
    // "zelv.old-1700000000000" matches and "zelv.old-copy" does not. The pattern must stay in step
    // with the name built in swap.
    const QRegularExpression aside(QStringLiteral("^") + QRegularExpression::escape(program.fileName()) +
                                   QStringLiteral("\\.old-\\d+$"));
    const QDir parent = program.absoluteDir();
    for (const QFileInfo& entry : parent.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A link with a matching name is left alone; only real folders are deleted.
        if (entry.isSymLink() || !aside.match(entry.fileName()).hasMatch()) continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ZelvLog::i(kTag, QStringLiteral("the previous version's folder was removed"));
    }
}

QCoro::Task<QString> LinuxUpdateInstaller::install(QString zipPath, QString programFolder,
                                                   QString versionName) {
    // Unpacking and waiting for the process both block, so they are kept off the calling thread;
    // the strings are captured by copy for the same reason.
    co_return co_await runOnWorkerThread<QString>([zipPath, programFolder, versionName] {
        const QString parent = QFileInfo(programFolder).absolutePath();
        const QString fresh = unpack(zipPath, parent);
        // unpack has released its own guard, so this one owns the folder while the version check
        // and the swap can still fail.
        FolderGuard guard{fresh};
        checkVersion(fresh, versionName);
        const QString aside = swap(programFolder, fresh);
        // Released only after swap returned, when the new folder has become the program folder.
        guard.path.clear();
        return aside;
    });
}

} // namespace zelv
