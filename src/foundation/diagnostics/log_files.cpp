/*
 * Keeps the log in a numbered set of files, where 0 is the current one and higher numbers are
 * older. append() writes a batch to the current file, then rotates the set once the size limit is
 * reached and prunes lines older than the cutoff when asked or after a rotation. Pruning and
 * reading share one line filter, so both judge age the same way. Writing and pruning need a
 * private folder, and append() reports its failures through a default result, while the other
 * operations may throw.
 */
#include "foundation/diagnostics/log_files.h"

#include "base/zelv_error.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace zelv {

namespace {

QString pathIn(const QString& folder, int number) {
    return folder + u'/' + LogFiles::fileName(number);
}

// A refused folder is told once per folder on standard error (the log can't tell it).
void tellRefusedOnce(const QString& folder, const QString& reason) {
    // The mutex guards the set across threads. append() also passes the log file's own path as the
    // key, so a refused link is told separately from a refused folder.
    static std::mutex mutex;
    static QSet<QString> told;
    {
        std::lock_guard lock(mutex);
        if (told.contains(folder)) return;
        told.insert(folder);
    }
    std::fprintf(stderr, "zelv: log files are not written: %s\n", reason.toLocal8Bit().constData());
}

// A planted link must not lead our lines (or our rewrites) into another file.
bool isLink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

// Always throws; callers rely on it not returning.
void fail(const QString& what, const QString& path, const QString& reason) {
    const QString where = what + u' ' + QDir::toNativeSeparators(path);
    throw ZelvError(reason.isEmpty() ? where : where + QStringLiteral(": ") + reason);
}

} // namespace

QString LogFiles::fileName(int number) {
    return number == 0 ? QStringLiteral("zelv.log") : archiveName(number);
}

std::optional<DateTime> LogFiles::lineTimestamp(QStringView line) {
    if (line.isEmpty() || line[0] < u'0' || line[0] > u'9') return std::nullopt;
    const qsizetype blank = line.indexOf(u' ');
    // The stamp must fill at least 20 characters before the first blank, as "2024-01-01T00:00:00Z"
    // just does. A line such as "12 channels" has its blank at index 2 and counts as unstamped.
    if (blank < 20) return std::nullopt;
    const auto t = DateTime::parse(line.left(blank).toString());
    if (!t) return std::nullopt;
    return t->toUtc();
}

// A line without a timestamp shares the fate of the stamped line before it, so a multi-line
// message is kept or dropped whole. Unstamped lines at the very start are kept. Every kept line
// ends in a newline, even if the last one had none.
QString LogFiles::keepRecent(const QString& text, int64_t cutoffMillis) {
    if (text.isEmpty()) return text;
    const int64_t cutoffMicros = cutoffMillis * 1000;
    QString out;
    out.reserve(text.size());
    bool keep = true;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        const qsizetype nl = text.indexOf(u'\n', start);
        const qsizetype end = nl < 0 ? n : nl;
        const QStringView line = QStringView(text).mid(start, end - start);
        if (const auto t = lineTimestamp(line)) keep = t->micros() >= cutoffMicros;
        if (keep) {
            out += line;
            out += u'\n';
        }
        if (nl < 0) break;
        start = nl + 1;
    }
    return out;
}

LogFiles::AppendResult LogFiles::append(const AppendJob& job) {
    try {
        // A folder others could write into may hold what they planted: refused, not tightened.
        if (QFileInfo(job.folder).isDir()) requirePrivateFolder(job.folder);
        ensurePrivateDirectory(job.folder);
        requirePrivateFolder(job.folder);
    } catch (const PathError& e) {
        tellRefusedOnce(job.folder, e.message());
        return {};
    }
    const QString path = pathIn(job.folder, 0);
    const QFileInfo info(path);
    const bool existed = info.exists();
    // A size the caller already knows takes precedence over the one on disk.
    int64_t size = job.knownSize ? *job.knownSize : (existed ? info.size() : 0);

    // Never through a link; a new file is private from the start.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // O_NOFOLLOW makes open() fail with ELOOP when the last path component is a symbolic link.
        if (errno == ELOOP) tellRefusedOnce(path, path + QStringLiteral(" is a link"));
        return {};
    }
    QFile file;
    // Once this succeeds, the QFile owns the descriptor and closes it; on failure it must be
    // closed by hand.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // QFile buffers writes, so a full count from write() alone doesn't show that the bytes reached
    // the system; flush() must succeed too.
    const bool written = file.write(job.bytes) == job.bytes.size() && file.flush();
    file.close();
    if (!written) return {};
    size += job.bytes.size();

    try {
        if (size < kRotateBytes) {
            if (!job.prune) return {size, false};
            return {prune(job.folder, job.cutoffMillis), true};
        }
        // The rotation follows the batch that crosses 1 MiB, so the file may pass it by one batch.
        rotate(job.folder);
        prune(job.folder, job.cutoffMillis);
        // The current file has just been renamed to number 1, so the next batch starts from size
        // 0.
        return {0, true};
    } catch (...) {
        return {};
    }
}

// Files that are missing, links, unreadable or not rewritable are skipped, so one bad file doesn't
// stop the rest. Returns the size of the current file afterwards, or 0 if it is gone, which
// append() hands on as the new size.
int64_t LogFiles::prune(const QString& folder, int64_t cutoffMillis) {
    requirePrivateFolder(folder);
    for (int n = 0; n < kFileCount; ++n) {
        const QString path = pathIn(folder, n);
        if (!QFileInfo::exists(path) || isLink(path)) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        file.close();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        // Text that isn't valid UTF-8 is left as it is, since writing it back would turn the bad
        // bytes into replacement characters.
        if (decoder.hasError()) continue;
        const QString kept = keepRecent(text, cutoffMillis);
        if (kept.isEmpty()) {
            QFile::remove(path);
            continue;
        }
        // Unchanged files aren't rewritten.
        if (kept != text) {
            try {
                writeFileAtomically(path, kept.toUtf8());
            } catch (const ZelvError&) {
                continue;
            }
        }
    }
    const QFileInfo current(pathIn(folder, 0));
    return current.exists() ? current.size() : 0;
}

void LogFiles::rotate(const QString& folder) {
    const QString oldest = pathIn(folder, kFileCount - 1);
    if (QFileInfo::exists(oldest) && !QFile::remove(oldest))
        fail(QStringLiteral("Could not delete"), oldest, {});
    // Goes from the oldest number down, because QFile::rename() doesn't overwrite: each target was
    // deleted or moved on just before. With three files, 2 is deleted, 1 becomes 2 and 0 becomes
    // 1. Gaps in the numbering are skipped.
    for (int n = kFileCount - 1; n >= 1; --n) {
        const QString from = pathIn(folder, n - 1);
        if (!QFileInfo::exists(from)) continue;
        QFile file(from);
        if (!file.rename(pathIn(folder, n)))
            fail(QStringLiteral("Could not rename"), from, file.errorString());
    }
}

QString LogFiles::readRecent(const QString& folder, int64_t cutoffMillis, qsizetype maxChars) {
    QString joined;
    // The newest archive comes before the current file, so the text runs from old to new. Both are
    // joined before filtering, so unstamped lines at the start of the current file follow the last
    // stamped line of the archive.
    for (int n : {1, 0}) {
        const QString path = pathIn(folder, n);
        if (!QFileInfo::exists(path) || isLink(path)) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Could not read"), path, file.errorString());
        joined += QString::fromUtf8(file.readAll());
    }
    QString kept = keepRecent(joined, cutoffMillis);
    // Drops the oldest characters, not whole lines, so the result can begin in the middle of a
    // line.
    if (kept.size() > maxChars) kept = kept.right(maxChars);
    return kept;
}

// Counts every regular file directly in the folder, hidden ones included, not just the numbered
// logs; links and subfolders are left out.
int64_t LogFiles::measure(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) return 0;
    int64_t total = 0;
    const auto entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && !entry.isSymLink()) total += entry.size();
    }
    return total;
}

// Missing files are fine, but the first failed deletion throws and leaves the higher numbers in
// place.
void LogFiles::removeAll(const QString& folder) {
    for (int n = 0; n < kFileCount; ++n) {
        const QString path = pathIn(folder, n);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            fail(QStringLiteral("Could not delete"), path, {});
    }
}

} // namespace zelv
