/*
 * Replaces a whole file by writing a private temporary beside it and renaming that over the
 * target. A stream locks its path and creates the temporary when it is constructed, appends on
 * each write and swaps the files in commit; the one-call writer runs these three steps in a row.
 * The descriptor carries the stream's state: below zero it has been committed or has failed, and
 * further writes and commits are refused. Path locks share one process-wide table under one mutex.
 */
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

// The key is absolute, so a relative and an absolute spelling of one file share an entry; symbolic
// links are not resolved.
FilePathLock::FilePathLock(const QString& path) : m_key(QFileInfo(path).absoluteFilePath()) {
    std::unique_lock lock(g_tableMutex);
    Entry*& slot = table()[m_key];
    if (!slot) slot = new Entry;
    m_entry = slot;
    // Counted before the wait: a holder that leaves then sees the count go from 2 to 1 and keeps
    // the entry this thread is waiting on. The wait itself gives up the table mutex, so other
    // paths can be locked meanwhile.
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

namespace {

std::atomic<uint64_t> g_tempCounter{0};

// Past this much unsynced data a durable stream asks the device to start writing it.
constexpr int64_t kStartWriteBytes = int64_t(4) << 20;

} // namespace

AtomicFileStream::AtomicFileStream(const QString& path, Durability durability)
    : m_path(path), m_durability(durability), m_lock(new FilePathLock(path)) {
    m_target = QFile::encodeName(path);
    // The process id separates processes and the counter separates streams of one process, as in
    // "a.json.tmp-812-0" and "a.json.tmp-812-1".
    m_temp = m_target + ".tmp-" + QByteArray::number(qint64(::getpid())) + '-' +
             QByteArray::number(qulonglong(g_tempCounter.fetch_add(1)));
    m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        const int e = errno;
        // A constructor that throws gets no destructor call, so the lock is released by hand.
        delete m_lock;
        m_lock = nullptr;
        fail(path, e);
    }
    // Exactly 0600, whatever the umask.
    if (::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0) abandon(errno);
}

AtomicFileStream::~AtomicFileStream() {
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.constData());
    }
    delete m_lock;
}

void AtomicFileStream::abandon(int error) {
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temp.constData());
    delete m_lock;
    m_lock = nullptr;
    fail(m_path, error);
}

void AtomicFileStream::write(QByteArrayView bytes) {
    if (m_fd < 0) fail(m_path, EBADF);
    qsizetype done = 0;
    // The system may take fewer bytes than offered: of 10 bytes it may take 6, and the next round
    // offers the remaining 4.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) abandon(errno);
        if (n == 0) abandon(EIO);
        done += qsizetype(n);
    }
    m_written += bytes.size();
#ifdef __linux__
    // The device writes what is already here while the caller makes the next pieces.
    if (m_durability == Durability::durable && m_written - m_flushedTo >= kStartWriteBytes) {
        ::sync_file_range(m_fd, m_flushedTo, m_written - m_flushedTo, SYNC_FILE_RANGE_WRITE);
        // With pieces of 1.5 MiB the third brings the total to 4.5 MiB and starts the device; the
        // next start then comes at 8.5 MiB or later.
        m_flushedTo = m_written;
    }
#endif
}

// The path lock is kept until the stream is destroyed, so a second stream on the same path in the
// same thread must wait for that, not just for the commit.
void AtomicFileStream::commit() {
    if (m_fd < 0) fail(m_path, EBADF);
    const bool durable = m_durability == Durability::durable;
    if (durable && syncToDevice(m_fd) != 0) abandon(errno);
    const int fd = m_fd;
    // Cleared before the close, so that the destructor neither closes the descriptor again nor
    // unlinks a temporary that has become the target.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(m_temp.constData());
        fail(m_path, e);
    }
    if (::rename(m_temp.constData(), m_target.constData()) != 0) {
        const int e = errno;
        ::unlink(m_temp.constData());
        fail(m_path, e);
    }
    if (!durable) return;
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        syncToDevice(dirFd);
        ::close(dirFd);
    }
}

void writeFileAtomically(const QString& path, QByteArrayView bytes, Durability durability) {
    AtomicFileStream file(path, durability);
    file.write(bytes);
    file.commit();
}

} // namespace zelv
