/*
 * Keeps the bytes of unreadable stored data by copying the file aside, and reports the damage to
 * the log and to one process-wide listener. Keeping a file first looks beside it for an earlier
 * copy with equal bytes, makes a new one only when none is found, and reports in both cases. The
 * listener is shared between threads and guarded by its own mutex.
 */
#include "foundation/files/damaged_copy.h"

#include "base/log_hook.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace zelv {

namespace {
std::mutex& listenerMutex() {
    static std::mutex m;
    return m;
}
DamageListener& listener() {
    static DamageListener l;
    return l;
}
} // namespace

QString damagedStamp(const DateTime& when) {
    const CivilTime c = when.toUtc().civil();
    return QString::asprintf("%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                             c.second);
}

QString damagedCopyName(QStringView name, const DateTime& when) {
    return name.toString() + kDamagedInfix + damagedStamp(when);
}

void setDamageListener(DamageListener l) {
    std::lock_guard lock(listenerMutex());
    listener() = std::move(l);
}

void reportDamage(const QString& what, const QString& copiedTo, const QString& reason) {
    logW(u"storage", QStringLiteral("Unreadable stored data in ") + what + QStringLiteral(" (") + reason +
                         QStringLiteral("); kept as ") + copiedTo);
    // The listener is copied under the mutex and called after it is released, so a listener may
    // itself call setDamageListener without deadlocking.
    DamageListener l;
    {
        std::lock_guard lock(listenerMutex());
        l = listener();
    }
    if (l) l(what, copiedTo);
}

QString copyDamagedFile(const QString& path, const DateTime& when,
                        std::initializer_list<QStringView> companionSuffixes) {
    // Held until the return, companions included. The lock is not reentrant, so a caller must not
    // already hold it for this path.
    const FilePathLock lock(path);
    const QString copy = damagedCopyName(path, when);
    // Stamps count whole seconds, so a second copy within the same second finds the name taken and
    // returns empty; the first copy is not overwritten.
    if (QFile::exists(copy) || !QFile::copy(path, copy)) return QString();
    makeFilePrivate(copy);
    for (const QStringView suffix : companionSuffixes) {
        const QString companion = path + suffix;
        const QString companionCopy = copy + suffix;
        if (QFileInfo::exists(companion) && QFile::copy(companion, companionCopy))
            makeFilePrivate(companionCopy);
    }
    return copy;
}

namespace {
// An earlier copy of the same damaged bytes, so that reading the file again copies nothing more.
QString identicalCopyOf(const QString& path) {
    const QFileInfo info(path);
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly)) return QString();
    QByteArray bytes;
    const QDir folder = info.dir();
    for (const QFileInfo& copy :
         folder.entryInfoList({info.fileName() + kDamagedInfix + u'*'}, QDir::Files)) {
        // Equal bytes need equal sizes, so a copy of another size is ruled out without reading
        // either file.
        if (copy.size() != info.size()) continue;
        // Read at the first copy of matching size and reused for later ones.
        if (bytes.isNull()) bytes = original.readAll();
        QFile other(copy.filePath());
        if (other.open(QIODevice::ReadOnly) && other.readAll() == bytes) return copy.filePath();
    }
    return QString();
}
} // namespace

QString keepDamagedFile(const QString& path, const QString& reason, const Clock& clock) {
    // An unreadable original also gives an empty answer here, and the code goes on to try the
    // copy.
    if (const QString earlier = identicalCopyOf(path); !earlier.isEmpty()) {
        reportDamage(path, earlier, reason);
        return earlier;
    }
    const QString copy = copyDamagedFile(path, clock.nowUtc());
    reportDamage(path, copy, reason);
    return copy;
}

} // namespace zelv
