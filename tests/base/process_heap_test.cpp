#include "base/process_heap.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace zelv;

// The program runs on the allocator its build was configured with: found by asking whose block
// malloc hands out, not by reading the configuration back.
TEST(ProcessHeap, RunsOnTheConfiguredAllocator) {
    const HeapAllocator configured = configuredHeapAllocator();
    ASSERT_NE(configured, HeapAllocator::unknown) << "the build names no known allocator";
    const RunningHeap running = runningHeap();
    EXPECT_STREQ(heapAllocatorName(running.allocator), heapAllocatorName(configured));
    if (configured != HeapAllocator::sanitizer) EXPECT_FALSE(running.version.empty());
    EXPECT_EQ(runningHeapText().rfind(heapAllocatorName(configured), 0), 0u) << runningHeapText();
}

// The allocator's own entry points are reachable exactly when it is the one linked, and the
// blocks of operator new and of other threads are its too.
TEST(ProcessHeap, TheChosenAllocatorOwnsEveryThreadsBlocks) {
    const HeapAllocator configured = configuredHeapAllocator();
    const bool mimalloc = dlsym(RTLD_DEFAULT, "mi_version") != nullptr;
    const bool jemalloc = dlsym(RTLD_DEFAULT, "mallctl") != nullptr;
    EXPECT_EQ(mimalloc, configured == HeapAllocator::mimalloc);
    EXPECT_EQ(jemalloc, configured == HeapAllocator::jemalloc);

    using Owns = bool (*)(const void*);
    using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
    const auto miOwns = reinterpret_cast<Owns>(dlsym(RTLD_DEFAULT, "mi_is_in_heap_region"));
    const auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
    const auto owned = [&](void* block) {
        if (configured == HeapAllocator::mimalloc) return miOwns && miOwns(block);
        if (configured == HeapAllocator::jemalloc) {
            unsigned arena = 0;
            size_t size = sizeof arena;
            return mallctl && mallctl("arenas.lookup", &arena, &size, &block, sizeof block) == 0;
        }
        return true;
    };
    const auto newBlock = std::make_unique<char[]>(100);
    EXPECT_TRUE(owned(newBlock.get()));
    // A large block too, which glibc would map apart.
    void* large = std::malloc(size_t(64) << 20);
    EXPECT_TRUE(owned(large));
    std::free(large);
    bool otherThread = false;
    std::thread([&] {
        void* block = std::malloc(48);
        otherThread = owned(block);
        std::free(block);
    }).join();
    EXPECT_TRUE(otherThread);
}

// jemalloc reads the program's own settings: freed pages are kept 30 s before they go back.
TEST(ProcessHeap, JemallocKeepsFreedPagesAsTheProgramSetsIt) {
    if (configuredHeapAllocator() != HeapAllocator::jemalloc) GTEST_SKIP() << "not a jemalloc build";
    using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
    const auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
    ASSERT_NE(mallctl, nullptr);
    for (const char* option : {"opt.dirty_decay_ms", "opt.muzzy_decay_ms"}) {
        SCOPED_TRACE(option);
        ssize_t ms = 0;
        size_t size = sizeof ms;
        ASSERT_EQ(mallctl(option, &ms, &size, nullptr, 0), 0);
        EXPECT_EQ(ms, 30000);
    }
}
