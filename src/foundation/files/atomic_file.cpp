#include "foundation/files/atomic_file.h"

#include "base/zelv_error.h"
#include "foundation/files/damaged_copy.h"
#include "foundation/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace zelv {

namespace {

std::shared_ptr<std::mutex> pathMutex(const QString& path) {
    static std::mutex guard;
    static std::unordered_map<QString, std::weak_ptr<std::mutex>> locks;
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(guard);
    auto& slot = locks[key];
    auto m = slot.lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        slot = m;
    }
    return m;
}

} // namespace

void AtomicFile::write(const QString& path, const QByteArray& bytes) {
    auto m = pathMutex(path);
    std::lock_guard lock(*m);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ZelvError(u"Cannot write " + path + u": " + file.errorString());
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw ZelvError(u"Cannot write " + path + u": " + file.errorString());
    }
    // commit() flushes to disk and renames over the target.
    if (!file.commit()) throw ZelvError(u"Cannot write " + path + u": " + file.errorString());
    makeFilePrivate(path);
}

QString AtomicFile::keepDamaged(const QString& path, const QString& reason, const Clock& clock) {
    auto m = pathMutex(path);
    std::lock_guard lock(*m);
    const QFileInfo info(path);
    const QString copy = info.dir().filePath(damagedCopyName(info.fileName(), clock.nowUtc()));
    if (QFile::exists(copy) || !QFile::copy(path, copy)) {
        reportDamage(path, QString(), reason);
        return QString();
    }
    makeFilePrivate(copy);
    reportDamage(path, copy, reason);
    return copy;
}

} // namespace zelv
