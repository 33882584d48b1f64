/*
 * Creates folders that only their owner can enter, and checks or tightens ones that exist.
 * ensurePrivateDirectory makes the path absolute, then either hands an existing folder to
 * tightenExisting or creates the missing parts one by one with makeOne. requirePrivateFolder only
 * inspects and changes nothing. Failures leave as PathError through fail or refuse, which never
 * return.
 */
#include "foundation/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelv {

namespace {

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw PathError(QStringLiteral("Cannot create folder ") + QDir::toNativeSeparators(path) +
                    QStringLiteral(": ") + reason);
}

// The mode is given to mkdir itself, so the folder is never open to others, not even briefly.
// errno is saved at once because the Qt calls that follow may overwrite it.
void makeOne(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), S_IRWXU) == 0) return;
    const int err = errno;
    // Lost a race with another creator, or it was there all along.
    if (err == EEXIST && QFileInfo(path).isDir()) return;
    if (err == EEXIST) fail(path, QStringLiteral("not a folder"));
    fail(path, errnoText(err));
}

[[noreturn]] void refuse(const QString& path, const QString& reason) {
    throw PathError(QStringLiteral("Refusing folder ") + QDir::toNativeSeparators(path) +
                    QStringLiteral(": ") + reason);
}

// An existing folder: refused when another user owns it, else made 0700. Opened without
// following a link so the mode is changed on the folder that was checked, not on one swapped in.
void tightenExisting(const QString& path, uint ownerId) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved before stat can change errno: if stat fails as well, the message reports why the
        // open failed.
        const int err = errno;
        struct stat st {};
        // A link (ELOOP) is checked where it leads, and left as it is.
        if (::stat(native.constData(), &st) != 0) fail(path, errnoText(err));
        if (st.st_uid != ownerId) refuse(path, QStringLiteral("owned by another user"));
        return;
    }
    // Closes the descriptor on every way out, including the exceptions thrown by fail and refuse.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(path, errnoText(errno));
    if (st.st_uid != ownerId) refuse(path, QStringLiteral("owned by another user"));
    if (st.st_mode & S_ISVTX) return; // shared by design
    // Masks the group and other bits: 0755 leaves 055 and goes on to fchmod, while 0700 leaves 0
    // and needs no change.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
    if (::fchmod(fd, S_IRWXU) != 0) fail(path, QStringLiteral("cannot make it private: ") + errnoText(errno));
}

} // namespace

void ensurePrivateDirectory(const QString& path) {
    ensurePrivateDirectory(path, uint(::geteuid()));
}

void ensurePrivateDirectory(const QString& path, uint ownerId) {
    if (path.isEmpty()) throw PathError(QStringLiteral("Cannot create a folder without a path"));
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QFileInfo info(clean);
    if (info.isDir()) {
        tightenExisting(clean, ownerId);
        return;
    }
    if (info.exists()) fail(clean, QStringLiteral("not a folder"));

    // Create from the deepest existing ancestor downwards.
    QStringList missing;
    QString cursor = clean;
    // Climbs until something exists, prepending so that parents come before children. For /a/b/c
    // where only /a exists, missing becomes /a/b, /a/b/c. The root is its own parent, which ends
    // the climb there.
    while (!QFileInfo(cursor).exists()) {
        missing.prepend(cursor);
        const QString parent = QFileInfo(cursor).path();
        if (parent == cursor) break;
        cursor = parent;
    }
    if (QFileInfo(cursor).exists() && !QFileInfo(cursor).isDir())
        fail(cursor, QStringLiteral("not a folder"));
    // A dangling link counts as missing above, but mkdir then reports EEXIST and makeOne fails
    // with "not a folder".
    for (const QString& p : missing)
        makeOne(p);
}

void requirePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        throw PathError(QStringLiteral("Cannot use folder ") + QDir::toNativeSeparators(path) +
                        QStringLiteral(": ") + errnoText(errno));
    if (!S_ISDIR(st.st_mode))
        throw PathError(QStringLiteral("Cannot use folder ") + QDir::toNativeSeparators(path) +
                        QStringLiteral(": not a folder"));
    if (st.st_uid != ::geteuid()) refuse(path, QStringLiteral("owned by another user"));
    // Only write access matters here: 0755 passes, 0775 is refused for its group bit, and a sticky
    // 1777 folder is refused too.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) refuse(path, QStringLiteral("others may write to it"));
}

bool makeFilePrivate(const QString& path) {
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace zelv
