#pragma once

// Whole-file writes that never leave a half-written file: the bytes go to a private temporary
// file in the same folder and are renamed over the target, which is then 0600 whatever it was.
// Writes to one path are serialised across threads. Blocking: call it on a worker thread (or
// with small files).

#include "base/zelv_error.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace zelv {

class FileWriteError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

enum class Durability {
    // The file, then its folder, are forced to the device before the call returns: the new
    // contents survive a power cut. For user data.
    durable,
    // Only the replacement is atomic; a power cut may lose the new file. For bytes that can be
    // fetched again (the artwork cache).
    bestEffort,
};

// Throws FileWriteError ("cannot write <path>: <reason>"); the target is then unchanged and no
// temporary file is left.
void writeFileAtomically(const QString& path, QByteArrayView bytes,
                         Durability durability = Durability::durable);

class FilePathLock;

// The same replacement with the bytes handed over in pieces, for files too large to hold whole:
// each write goes to the temporary file at once (and, when durable, starts its way to the
// device, so the final sync waits for less). commit() syncs and renames; a stream dropped
// without a commit, or one whose write failed, leaves the target unchanged and no temporary file.
class AtomicFileStream {
public:
    explicit AtomicFileStream(const QString& path, Durability durability = Durability::durable);
    ~AtomicFileStream();
    AtomicFileStream(const AtomicFileStream&) = delete;
    AtomicFileStream& operator=(const AtomicFileStream&) = delete;

    void write(QByteArrayView bytes);
    void commit();

private:
    void abandon(int error);

    QString m_path;
    Durability m_durability;
    FilePathLock* m_lock = nullptr;
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    int64_t m_written = 0;
    int64_t m_flushedTo = 0; // handed to the device so far
};

// Holds the process's lock of one path (its absolute form) for as long as it lives; the writer
// and the damaged-file copy take it, so a copy never reads a file that is being replaced. Not
// reentrant. The table drops a path when its last holder goes.
class FilePathLock {
public:
    explicit FilePathLock(const QString& path);
    ~FilePathLock();
    FilePathLock(const FilePathLock&) = delete;
    FilePathLock& operator=(const FilePathLock&) = delete;

    // Paths locked or waited for right now, in the whole process.
    static int lockedPathCount();

    struct Entry; // the table's record of one path

private:
    QString m_key;
    Entry* m_entry;
};

// How many times this thread forced data to the device (file or folder) in writeFileAtomically.
uint64_t deviceSyncsOnThisThread();

} // namespace zelv
