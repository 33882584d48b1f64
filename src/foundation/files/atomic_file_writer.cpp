#include "foundation/files/atomic_file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace zelv {

namespace {

std::shared_ptr<std::mutex> pathLock(const QString& path) {
    static std::mutex registryMutex;
    static QHash<QString, std::shared_ptr<std::mutex>> locks;
    std::lock_guard guard(registryMutex);
    auto& slot = locks[QFileInfo(path).absoluteFilePath()];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

[[noreturn]] void fail(const QString& path, int error) {
    throw FileWriteError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") +
                         QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

void writeFileAtomically(const QString& path, std::string_view bytes) {
    static std::atomic<uint64_t> counter{0};
    const auto lock = pathLock(path);
    std::lock_guard guard(*lock);

    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp-" + QByteArray::number(qint64(::getpid())) + '-' +
                            QByteArray::number(qulonglong(counter.fetch_add(1)));

    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(path, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            ::unlink(temp.constData());
            fail(path, e);
        }
        done += size_t(n);
    }
    int e = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) {
        ::unlink(temp.constData());
        fail(path, e);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        fail(path, e);
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace zelv
