/*
 * Keeps each sync document as a UTF-8 file below a root folder. A call first turns its path into a
 * file name, then does the blocking work on a worker thread, in a lambda that holds copies and not
 * this object. Both kinds of write take the lock of the document and then replace the file
 * atomically. Reads take no lock: the replacement lets them see either the old text or the new
 * one.
 */
#include "services/profile_sync/local_folder_remote.h"

#include "foundation/async/worker.h"
#include "foundation/files/atomic_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zelv {

namespace {

// Blocking helpers; they run on worker threads.

std::optional<QString> readText(const QString& file) {
    QFile f(file);
    // Only a missing file gives none. A file that exists but cannot be opened must throw, or
    // writeIfUnchanged would take it for absent and replace it.
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw ZelvError(QStringLiteral("Cannot read ") + file + QStringLiteral(": ") + f.errorString());
    const QByteArray bytes = f.readAll();
    // Stateless makes a sequence cut off at the end of the file an error; otherwise the decoder
    // would hold it back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) throw ZelvError(file + QStringLiteral(" is not valid UTF-8"));
    return text;
}

// Callers hold the FileLock of the same file, so no other writer that takes the lock comes between
// their check and this replacement.
void writeText(const QString& file, const QString& text) {
    const QString parent = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(parent)) throw ZelvError(QStringLiteral("Cannot create the folder ") + parent);
    writeFileAtomically(file, text.toUtf8());
}

// flock on "<file>.lock" for the life of the object: the lock ends with the process too, so a
// writer that dies never leaves the document locked.
class FileLock {
public:
    // Blocks until the present holder lets go. The lock sits on a file of its own because the
    // atomic write puts a new file in the document's place, and a lock on the old one would not
    // cover it.
    explicit FileLock(const QString& file) {
        const QString parent = QFileInfo(file).absolutePath();
        // The lock file is opened before writeText runs, so the folder has to be made here
        // already.
        QDir().mkpath(parent);
        const QByteArray path = QFile::encodeName(file + QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw ZelvError(QStringLiteral("Cannot lock ") + file + QStringLiteral(": ") +
                            QString::fromLocal8Bit(std::strerror(errno)));
        // A signal can end the wait without the lock, so EINTR tries again.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            // Kept aside because close may change errno. The close is needed here, as the
            // destructor does not run when the constructor throws.
            const int error = errno;
            ::close(m_fd);
            throw ZelvError(QStringLiteral("Cannot lock ") + file + QStringLiteral(": ") +
                            QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    ~FileLock() {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    // A copy would unlock and close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

LocalFolderRemote::LocalFolderRemote(QString root) : m_root(std::move(root)) {}

// Empty segments are skipped: "a//b/" becomes root/a/b, a leading slash stays below the root, and
// an empty path is the root itself.
QString LocalFolderRemote::resolve(const QString& path) const {
    QString out = m_root;
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        // A relative path never climbs out of the root.
        if (segment == u"." || segment == u"..")
            throw SyncRemoteException(QStringLiteral("Invalid sync path: ") + path);
        out += QDir::separator() + segment;
    }
    return out;
}

QCoro::Task<std::optional<QString>> LocalFolderRemote::read(QString path) {
    const QString file = resolve(path);
    co_return co_await runOnWorkerThread<std::optional<QString>>([file] { return readText(file); });
}

QCoro::Task<RemoteRead> LocalFolderRemote::readWithRevision(QString path) {
    const QString file = resolve(path);
    // Hashed where it was read: a large document would hold the loop.
    co_return co_await runOnWorkerThread<RemoteRead>([file] {
        std::optional<QString> text = readText(file);
        // A missing document is an empty RemoteRead, not an error.
        if (!text) return RemoteRead{};
        // Has to come before the text is moved into the result below.
        QString revision = fingerprint(*text);
        return RemoteRead{.text = std::move(text), .revision = std::move(revision)};
    });
}

// The absolute path gives a relative and a full spelling of one folder the same identity.
QString LocalFolderRemote::identity() const {
    return u"folder " + QDir(m_root).absolutePath();
}

QCoro::Task<> LocalFolderRemote::write(QString path, QString text) {
    const QString file = resolve(path);
    co_await runOnWorkerThread<void>([file, text = std::move(text)] {
        // An unconditional write locks too, so that it cannot land between the compare and the
        // rename of writeIfUnchanged.
        FileLock lock(file);
        writeText(file, text);
    });
}

QCoro::Task<bool> LocalFolderRemote::writeIfUnchanged(QString path, QString text,
                                                      std::optional<QString> expected) {
    const QString file = resolve(path);
    co_return co_await runOnWorkerThread<bool>(
        [file, text = std::move(text), expected = std::move(expected)] {
            // The revision is read again under the lock, just before the rename.
            FileLock lock(file);
            const std::optional<QString> current = readText(file);
            const std::optional<QString> revision =
                current ? std::optional<QString>(fingerprint(*current)) : std::nullopt;
            // An expected value of none means that the document must not exist yet: with no file
            // both sides are none and the write goes ahead, with a file it returns false.
            if (revision != expected) return false;
            writeText(file, text);
            return true;
        });
}

QCoro::Task<QStringList> LocalFolderRemote::list(QString folder) {
    const QString dir = resolve(folder);
    co_return co_await runOnWorkerThread<QStringList>([dir] {
        QDir d(dir);
        // A folder not made yet lists as empty, as no document has been written there.
        if (!d.exists()) return QStringList{};
        return d.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    });
}

// Tries a write first, and success ends the probe. After a failed write, a folder that can be
// listed is still enough unless requireWrite is set.
QCoro::Task<> LocalFolderRemote::probe(bool requireWrite) {
    const QString root = m_root;
    co_await runOnWorkerThread<void>([root, requireWrite] {
        if (!QFileInfo(root).isDir()) throw SyncRemoteException(QStringLiteral("Folder not found: ") + root);
        const QString testFile = root + QDir::separator() + QStringLiteral(".zelv-write-test");
        QFile f(testFile);
        QString failure;
        // The flush pushes the buffered bytes out, so a full disk shows here. The error text is
        // taken before close, which clears it.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write("ok") != 2 || !f.flush())
            failure = f.errorString();
        f.close();
        if (failure.isEmpty()) {
            QFile::remove(testFile);
            return;
        }
        if (requireWrite)
            throw SyncRemoteException(QStringLiteral("Folder is not writable: ") + failure +
                                      QStringLiteral(". On Android, pick a folder ZELV can write to (or use "
                                                     "Google Drive)."));
        // Reading the first entry is enough to know the folder can be listed.
        const auto unreadable = [](int error) {
            return SyncRemoteException(QStringLiteral("Folder is not readable: ") +
                                       QString::fromLocal8Bit(std::strerror(error)));
        };
        DIR* dir = ::opendir(QFile::encodeName(root).constData());
        if (!dir) throw unreadable(errno);
        // readdir returns null both at the end and on failure. Only errno tells them apart, so it
        // is cleared first.
        errno = 0;
        const bool read = ::readdir(dir) != nullptr || errno == 0;
        // Read before closedir, which may overwrite it.
        const int error = errno;
        ::closedir(dir);
        if (!read) throw unreadable(error);
    });
}

} // namespace zelv
