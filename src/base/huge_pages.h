#pragma once

// Memory with random access over many megabytes (hash tables, parse arenas), asked for in 2 MiB
// pages: with 4 KiB pages nearly every access to such a table also misses the processor's
// address cache, and a fresh worker thread faults its memory in a page at a time.

#include <cstddef>

namespace zelv {

// Asks the kernel to back the whole 2 MiB pages inside [start, start + bytes) with huge pages.
// Advice only: without them everything works as before.
void adviseHugePages(const void* start, size_t bytes);

// A zero-filled private mapping of at least the given size, aligned to 2 MiB and advised huge;
// null when the mapping fails (the caller then uses the heap). Unmapped whole when destroyed.
class HugePageBlock {
public:
    HugePageBlock() = default;
    explicit HugePageBlock(size_t bytes);
    ~HugePageBlock();
    HugePageBlock(HugePageBlock&& other) noexcept;
    HugePageBlock& operator=(HugePageBlock&& other) noexcept;
    HugePageBlock(const HugePageBlock&) = delete;
    HugePageBlock& operator=(const HugePageBlock&) = delete;

    char* data() const { return m_base; }
    size_t size() const { return m_size; }
    bool isNull() const { return m_base == nullptr; }

private:
    void release();

    char* m_mapping = nullptr;
    size_t m_mappingSize = 0;
    char* m_base = nullptr;
    size_t m_size = 0;
};

} // namespace zelv
