#pragma once

// Progress of a catalogue replacement: rows written so far, the total, and whether it is done.

#include <cstdint>

namespace zelv {

struct VodReplaceProgress {
    int64_t written = 0;
    int64_t total = 0;
    bool done = false;

    static constexpr VodReplaceProgress emptyDone() { return {0, 0, true}; }
    bool operator==(const VodReplaceProgress&) const = default;
};

} // namespace zelv
