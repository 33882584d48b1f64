#pragma once

// What a source sync reports besides its content: the removal of its source while it ran, and
// what it measured.

#include "base/zelv_error.h"
#include "models/iptv_source.h"

#include <cstdint>

namespace zelv {

// A write of a sync for a source that was removed meanwhile: nothing of it stays written, and
// the sync ends without storing its record.
class SourceRemovedDuringSync : public ZelvError {
public:
    SourceRemovedDuringSync() : ZelvError(QStringLiteral("Source not found")) {}
};

// What one sync measured, for its log lines and trace.
struct SourceSyncTimings {
    int64_t fetchMs = 0;
    int64_t liveDbMs = 0;
    int64_t saveMs = 0;
    bool catalogTouched = false;
};

} // namespace zelv
