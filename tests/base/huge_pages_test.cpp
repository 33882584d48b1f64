#include "base/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

using namespace zelv;

// A block is whole 2 MiB pages on a 2 MiB boundary, zero-filled and writable, and is owned by
// one object at a time.
TEST(HugePageBlock, AlignedZeroedAndMoved) {
    constexpr size_t kHuge = size_t(2) << 20;
    for (const size_t bytes : {size_t(1), kHuge, kHuge + 1, 5 * kHuge - 7}) {
        SCOPED_TRACE(bytes);
        HugePageBlock block(bytes);
        ASSERT_FALSE(block.isNull());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % kHuge, 0u);
        EXPECT_GE(block.size(), bytes);
        EXPECT_EQ(block.size() % kHuge, 0u);
        EXPECT_LT(block.size() - bytes, kHuge);
        const char* data = block.data();
        for (size_t at = 0; at < block.size(); at += 4096)
            ASSERT_EQ(data[at], 0);
        block.data()[block.size() - 1] = 1;

        HugePageBlock moved(std::move(block));
        EXPECT_TRUE(block.isNull());
        EXPECT_EQ(moved.data(), data);
        HugePageBlock assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(moved.isNull());
        EXPECT_EQ(assigned.data()[assigned.size() - 1], 1);
    }
    EXPECT_TRUE(HugePageBlock().isNull());
}
