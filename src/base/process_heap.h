#pragma once

// The allocator every program of a build runs on: one choice made when the build is configured
// (ZELV_ALLOCATOR), linked the same way into the program, its worker role, the benches and the
// test programs. Sanitized builds run on their runtime's own allocator, untouched.

#include <string>

namespace zelv {

enum class HeapAllocator {
    glibcOneArena, // glibc with every thread on one arena and freed pages kept
    glibc,         // glibc with its per-thread arenas and the same thresholds
    mimalloc,
    jemalloc,
    sanitizer, // the sanitizer runtime's allocator
    unknown,
};

// As the build option spells it: "glibc-one-arena", "glibc", "mimalloc", "jemalloc", "sanitizer",
// "unknown".
const char* heapAllocatorName(HeapAllocator allocator);

// The choice this build was configured with.
HeapAllocator configuredHeapAllocator();

struct RunningHeap {
    HeapAllocator allocator = HeapAllocator::unknown;
    std::string version{}; // the allocator's own, where it tells one
};

// What this process's malloc really is, found at run time: the owner of a block it hands out
// (each allocator's own ownership query), and for glibc whether a new thread's block came from
// an arena of its own. Starts and joins one short thread for that.
RunningHeap runningHeap();

// "mimalloc 2.0.9": the running allocator and its version, for the log.
std::string runningHeapText();

} // namespace zelv
