// The process heap's settings, made before main() and before any thread starts.
//
// glibc gives each new thread an arena of its own and hands freed pages back to the system
// early, so work moved to a fresh worker (a decode, an ingest, a plan) paid the kernel for every
// page again; on a virtual machine that costs more than the work. One arena, blocks under
// 32 MiB from the heap rather than their own mappings, and freed pages kept up to 128 MiB let
// the next job reuse them.

#include <malloc.h>

namespace {

int tuneProcessHeap() {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    return 1;
}

} // namespace

// Every program's link names this symbol, so that the settings are part of each of them.
extern "C" const int zelv_process_heap_tuned = tuneProcessHeap();
