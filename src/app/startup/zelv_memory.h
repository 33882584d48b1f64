#pragma once

// The decoded-image cache is sized for the device at start-up, and emptied with the library's
// transient caches when the system reports memory pressure.

#include <functional>
#include <optional>

namespace zelv {

class DecodedImageCache;

struct ZelvMemory {
    // Low memory (a memory class of 1–128 MB) wins over the television shell.
    static void configureImageCache(DecodedImageCache& cache, bool tvShell, std::optional<int> memoryClassMb);
    static void handleMemoryPressure(DecodedImageCache& cache,
                                     const std::function<void()>& dropLibraryCaches);
};

} // namespace zelv
