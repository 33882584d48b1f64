# The process's allocator: one choice for every program of the build (the program and its sync
# worker role, the benches, the test programs), taken with the process heap's settings through
# zelv_common_cfg. src/base/process_heap.cpp tunes glibc for the two glibc choices and tells at
# run time which allocator the process really runs on.
#   glibc-one-arena  glibc, every thread on one arena, freed pages kept
#   glibc            glibc's per-thread arenas, the same thresholds
#   mimalloc         Debian's libmimalloc (2.0)
#   jemalloc         Debian's libjemalloc (5.3), the default: side by side on the heap's benches
#                    (scripts/bench-allocators) it kept the loop's worst lateness lowest while a
#                    worker freed a large index under load, and four threads building at once
#                    went 1.35 x faster than on one glibc arena, at the same ingest speed and
#                    with the resident size after a sync well inside its limit
# Sanitized and fuzz builds keep their runtime's own allocator, untuned.
set(_zelv_allocators glibc-one-arena glibc mimalloc jemalloc)
set(ZELV_ALLOCATOR "jemalloc" CACHE STRING "The process allocator: ${_zelv_allocators}")
set_property(CACHE ZELV_ALLOCATOR PROPERTY STRINGS ${_zelv_allocators})
if(NOT ZELV_ALLOCATOR IN_LIST _zelv_allocators)
  message(FATAL_ERROR "ZELV_ALLOCATOR is one of ${_zelv_allocators}, not \"${ZELV_ALLOCATOR}\"")
endif()
if(ZELV_SANITIZE OR ZELV_FUZZ)
  set(ZELV_HEAP_ALLOCATOR sanitizer)
else()
  set(ZELV_HEAP_ALLOCATOR ${ZELV_ALLOCATOR})
endif()
message(STATUS "Process allocator: ${ZELV_HEAP_ALLOCATOR}")
if(ZELV_HEAP_ALLOCATOR STREQUAL "mimalloc" OR ZELV_HEAP_ALLOCATOR STREQUAL "jemalloc")
  find_library(ZELV_ALLOCATOR_LIBRARY_${ZELV_HEAP_ALLOCATOR} ${ZELV_HEAP_ALLOCATOR} REQUIRED)
  # The shared library, so that its malloc stands in for the C library's in every library the
  # program loads. A program built with a sanitizer of its own (ZELV_SANITIZER_HEAP on the
  # target) keeps the sanitizer's.
  target_link_libraries(zelv_common_cfg INTERFACE
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:ZELV_SANITIZER_HEAP>>>:${ZELV_ALLOCATOR_LIBRARY_${ZELV_HEAP_ALLOCATOR}}>")
endif()
