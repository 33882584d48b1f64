/*
 * Gives the decoded-image cache one of three pairs of limits, and under memory pressure empties it
 * together with the other image memory and the library's caches.
 */
#include "app/startup/zelv_memory.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/images/decoded_image_cache.h"
#include "foundation/images/zelv_image_cache.h"

namespace zelv {

void ZelvMemory::configureImageCache(DecodedImageCache& cache, bool tvShell,
                                     std::optional<int> memoryClassMb) {
    // An absent class and a value below 1 count as unknown, not as low: 128 is low, while 129, 0
    // and no value go on to the shell test.
    const bool lowMemory = memoryClassMb && *memoryClassMb >= 1 && *memoryClassMb <= 128;
    // The total size is set before the entry count.
    if (lowMemory) {
        cache.setMaximumSizeBytes(64LL << 20);
        cache.setMaximumSize(500);
    } else if (tvShell) {
        cache.setMaximumSizeBytes(96LL << 20);
        cache.setMaximumSize(800);
    } else {
        cache.setMaximumSizeBytes(192LL << 20);
        cache.setMaximumSize(1500);
    }
}

void ZelvMemory::handleMemoryPressure(DecodedImageCache& cache,
                                      const std::function<void()>& dropLibraryCaches) {
    // Both figures are read before clear(), or the log line would describe an empty cache. 52 428
    // 800 bytes are written as 50.0 MB.
    const int entries = cache.currentSize();
    const int64_t bytes = cache.currentSizeBytes();
    cache.clear();
    ZelvImageCache::instance().dropTransientMemory();
    if (dropLibraryCaches) dropLibraryCaches();
    ZelvLog::i(u"memory", QStringLiteral("pressure: cleared imageCache (was %1 imgs / %2 MB)")
                              .arg(entries)
                              .arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 1));
}

} // namespace zelv
