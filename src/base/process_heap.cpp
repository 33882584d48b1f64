// The process heap's settings, made before main() and before any thread starts, and what the
// running process's allocator really is.
//
// glibc, as this build tunes it: glibc gives each new thread an arena of its own and hands
// freed pages back to the system early, so work moved to a fresh worker (a decode, an ingest, a
// plan) paid the kernel for every page again; on a virtual machine that costs more than the
// work. One arena, blocks under 32 MiB from the heap rather than their own mappings, and freed
// pages kept up to 128 MiB let the next job reuse them. The one arena also puts every thread
// behind its lock, which is why the allocator is a build choice, measured side by side.

#include "base/process_heap.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#ifndef ZELV_HEAP_ALLOCATOR
#error "ZELV_HEAP_ALLOCATOR names the build's allocator (see cmake/ZelvAllocator.cmake)"
#endif

namespace zelv {

namespace {

constexpr std::string_view kConfigured = ZELV_HEAP_ALLOCATOR;
constexpr bool kGlibcTuned = kConfigured == "glibc-one-arena" || kConfigured == "glibc";

int tuneProcessHeap() {
    if constexpr (kGlibcTuned) {
        if constexpr (kConfigured == "glibc-one-arena") mallopt(M_ARENA_MAX, 1);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
    }
    return 1;
}

// Looked up at run time, so the same code runs whichever allocator the program was linked with.
template <typename F> F symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// glibc's arenas as its own report lists them, one <heap> each.
int glibcArenaCount() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out) return 0;
    const bool written = malloc_info(0, out) == 0;
    std::fclose(out);
    int count = 0;
    if (written)
        for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at)
            ++count;
    std::free(text);
    return count;
}

HeapAllocator glibcKind() {
    // A thread's first block comes from an arena of its own unless the arenas are capped at one.
    std::thread([] {
        void* volatile block = std::malloc(64);
        std::free(block);
    }).join();
    return glibcArenaCount() > 1 ? HeapAllocator::glibc : HeapAllocator::glibcOneArena;
}

} // namespace

const char* heapAllocatorName(HeapAllocator allocator) {
    switch (allocator) {
    case HeapAllocator::glibcOneArena:
        return "glibc-one-arena";
    case HeapAllocator::glibc:
        return "glibc";
    case HeapAllocator::mimalloc:
        return "mimalloc";
    case HeapAllocator::jemalloc:
        return "jemalloc";
    case HeapAllocator::sanitizer:
        return "sanitizer";
    case HeapAllocator::unknown:
        break;
    }
    return "unknown";
}

HeapAllocator configuredHeapAllocator() {
    for (const HeapAllocator a : {HeapAllocator::glibcOneArena, HeapAllocator::glibc, HeapAllocator::mimalloc,
                                  HeapAllocator::jemalloc, HeapAllocator::sanitizer})
        if (kConfigured == heapAllocatorName(a)) return a;
    return HeapAllocator::unknown;
}

RunningHeap runningHeap() {
    RunningHeap out;
    void* volatile block = std::malloc(64);
    void* const owned = block;
    using Owns = int (*)(const void*);
    using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
    if (const auto owns = symbol<Owns>("__sanitizer_get_ownership"); owns && owns(owned)) {
        out.allocator = HeapAllocator::sanitizer;
    } else if (const auto inHeap = symbol<bool (*)(const void*)>("mi_is_in_heap_region");
               inHeap && inHeap(owned)) {
        out.allocator = HeapAllocator::mimalloc;
        if (const auto version = symbol<int (*)()>("mi_version")) {
            const int v = version(); // 209 for 2.0.9
            out.version =
                std::to_string(v / 100) + '.' + std::to_string(v / 10 % 10) + '.' + std::to_string(v % 10);
        }
    } else if (const auto mallctl = symbol<Mallctl>("mallctl")) {
        unsigned arena = 0;
        size_t arenaSize = sizeof arena;
        void* query = owned;
        if (mallctl("arenas.lookup", &arena, &arenaSize, &query, sizeof query) == 0) {
            out.allocator = HeapAllocator::jemalloc;
            const char* version = nullptr;
            size_t versionSize = sizeof version;
            if (mallctl("version", &version, &versionSize, nullptr, 0) == 0 && version) out.version = version;
        }
    }
    if (out.allocator == HeapAllocator::unknown) {
        // Else glibc's own malloc, when its symbol is the C library's.
        Dl_info info{};
        const void* malloc = dlsym(RTLD_DEFAULT, "malloc");
        if (malloc && dladdr(malloc, &info) && info.dli_fname && std::strstr(info.dli_fname, "/libc.so")) {
            out.allocator = glibcKind();
            out.version = gnu_get_libc_version();
        }
    }
    std::free(block);
    return out;
}

std::string runningHeapText() {
    const RunningHeap heap = runningHeap();
    std::string text = heapAllocatorName(heap.allocator);
    if (!heap.version.empty()) text += ' ' + heap.version;
    return text;
}

} // namespace zelv

// Every program's link names this symbol, so that the settings are part of each of them.
extern "C" const int zelv_process_heap_tuned = zelv::tuneProcessHeap();

// jemalloc's settings, which it reads from the program as it starts (other allocators never look
// at them). Freed pages go back to the system only after 30 s unused, not after jemalloc's 10:
// an ingest or a sync that follows another within seconds reuses its pages instead of faulting
// fresh ones in (a tenth of the ingest's time), and an idle program still gives them back.
extern "C" const char* malloc_conf = "dirty_decay_ms:30000,muzzy_decay_ms:30000";
