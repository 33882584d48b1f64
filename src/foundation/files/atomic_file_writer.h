#pragma once

// Whole-file writes that never leave a half-written file: the bytes go to a private temporary
// file in the same folder, are flushed to disk and renamed over the target. Writes to one
// path are serialised. Blocking: call it on a worker thread.

#include "base/zelv_error.h"

#include <QString>

#include <string_view>

namespace zelv {

class FileWriteError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

// Throws FileWriteError ("cannot write <path>: <reason>"); the target is then unchanged.
void writeFileAtomically(const QString& path, std::string_view bytes);

} // namespace zelv
