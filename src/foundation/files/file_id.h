#pragma once

// Ids that name files or folders (profile ids, source ids, font and avatar names) come from
// outside: only [A-Za-z0-9_-]{1,64} may become part of a path.

#include "base/zelv_error.h"

#include <QString>
#include <QStringView>

namespace zelv {

class InvalidFileIdError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

bool isSafeFileId(QStringView id);
// Throws InvalidFileIdError before any file is touched.
void requireSafeFileId(QStringView id);
// folder + "/" + id + suffix, once the id has passed requireSafeFileId.
QString safeChildPath(const QString& folder, QStringView id, QStringView suffix = {});

} // namespace zelv
