#include "foundation/files/atomic_file_writer.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace zelv {

// One lock per path, counted by its holders and waiters; the last one out removes it, so the
// table holds only paths in use (the artwork cache writes many thousands of names).
struct FilePathLock::Entry {
    int users = 0;
    bool held = false;
    std::condition_variable released;
};

namespace {

std::mutex g_tableMutex;
std::unordered_map<QString, FilePathLock::Entry*>& table() {
    static std::unordered_map<QString, FilePathLock::Entry*> t;
    return t;
}

thread_local uint64_t t_deviceSyncs = 0;

int syncToDevice(int fd) {
    ++t_deviceSyncs;
    return ::fsync(fd);
}

[[noreturn]] void fail(const QString& path, int error) {
    throw FileWriteError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") +
                         QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

FilePathLock::FilePathLock(const QString& path) : m_key(QFileInfo(path).absoluteFilePath()) {
    std::unique_lock lock(g_tableMutex);
    Entry*& slot = table()[m_key];
    if (!slot) slot = new Entry;
    m_entry = slot;
    ++m_entry->users;
    m_entry->released.wait(lock, [this] { return !m_entry->held; });
    m_entry->held = true;
}

FilePathLock::~FilePathLock() {
    std::lock_guard lock(g_tableMutex);
    m_entry->held = false;
    if (--m_entry->users == 0) {
        table().erase(m_key);
        delete m_entry;
        return;
    }
    m_entry->released.notify_one();
}

int FilePathLock::lockedPathCount() {
    std::lock_guard lock(g_tableMutex);
    return int(table().size());
}

uint64_t deviceSyncsOnThisThread() {
    return t_deviceSyncs;
}

void writeFileAtomically(const QString& path, QByteArrayView bytes, Durability durability) {
    static std::atomic<uint64_t> counter{0};
    const FilePathLock lock(path);
    const bool durable = durability == Durability::durable;

    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp-" + QByteArray::number(qint64(::getpid())) + '-' +
                            QByteArray::number(qulonglong(counter.fetch_add(1)));

    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(path, errno);
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        fail(path, error);
    };
    // Exactly 0600, whatever the umask.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) abandon(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) abandon(errno);
        if (n == 0) abandon(EIO);
        done += qsizetype(n);
    }
    if (durable && syncToDevice(fd) != 0) abandon(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        fail(path, e);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        fail(path, e);
    }
    if (!durable) return;
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        syncToDevice(dirFd);
        ::close(dirFd);
    }
}

} // namespace zelv
