#pragma once

// Whole-file writes that never leave a half-written file: the bytes go to a temporary file in
// the same folder, are flushed to disk and renamed over the target. Writes to one path are
// serialised across threads. New files are private (0600). Blocking: call from a worker
// thread (or with small files).

#include "base/date_time.h"

#include <QByteArray>
#include <QString>

namespace zelv {

class AtomicFile {
public:
    AtomicFile() = delete;

    // Throws ZelvError with the file system's message.
    static void write(const QString& path, const QByteArray& bytes);
    // Copies a file that can't be decoded aside ("<name>.damaged-<time>") before anything may
    // overwrite it, and reports the damage. Returns the copy's path, empty when it failed.
    static QString keepDamaged(const QString& path, const QString& reason,
                               const Clock& clock = Clock::system());
};

} // namespace zelv
