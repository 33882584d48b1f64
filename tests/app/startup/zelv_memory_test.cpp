/*
 * Checks the limits the image cache gets for a shell type and a device memory class, and that
 * memory pressure empties that cache and calls the given callback once.
 */
#include "app/startup/zelv_memory.h"
#include "foundation/images/decoded_image_cache.h"

#include <gtest/gtest.h>

using namespace zelv;

TEST(ZelvMemory, ImageCacheLimitsByDevice) {
    struct Case {
        bool tvShell;
        std::optional<int> memoryClassMb;
        int entries;
        int64_t bytes;
    };
    // The low tier holds up to and including 128 MB, for both shells. Zero, negative and absent
    // classes count as unknown and fall back to the shell's tier: -4 on a television gives 800
    // entries.
    const Case cases[] = {
        {true, 128, 500, 67108864}, // low memory wins over the television shell
        {false, 1, 500, 67108864},
        {true, 129, 800, 100663296},
        {true, 0, 800, 100663296},
        {true, -4, 800, 100663296},
        {true, std::nullopt, 800, 100663296},
        {false, 129, 1500, 201326592},
        {false, std::nullopt, 1500, 201326592},
    };
    for (const Case& c : cases) {
        DecodedImageCache cache;
        ZelvMemory::configureImageCache(cache, c.tvShell, c.memoryClassMb);
        // An absent class prints as -99, a value no case uses.
        EXPECT_EQ(cache.maximumSize(), c.entries) << c.tvShell << " " << c.memoryClassMb.value_or(-99);
        EXPECT_EQ(cache.maximumSizeBytes(), c.bytes) << c.tvShell << " " << c.memoryClassMb.value_or(-99);
    }
}

TEST(ZelvMemory, PressureDropsTheLibraryCachesToo) {
    DecodedImageCache cache;
    int dropped = 0;
    ZelvMemory::handleMemoryPressure(cache, [&] { ++dropped; });
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(cache.currentSize(), 0);
}
