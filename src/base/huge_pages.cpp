/*
 * Rounds address ranges to 2 MiB boundaries, asks the kernel for huge pages there, and maps blocks
 * that are aligned that way. A block keeps both the raw mapping and the aligned base inside it,
 * and moving empties the source, so each mapping is unmapped once.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace zelv {

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;

} // namespace

void adviseHugePages(const void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
    // The start rounds up and the end rounds down, so memory outside the range is never advised: 4
    // MiB from address 3 MiB leaves just 4 to 6 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kHuge - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

HugePageBlock::HugePageBlock(size_t bytes) {
    const size_t size = (bytes + kHuge - 1) & ~(kHuge - 1);
    // One huge page more, so that an aligned start fits.
    void* mapping = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    m_mapping = static_cast<char*>(mapping);
    m_mappingSize = size + kHuge;
    m_base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mapping) + kHuge - 1) & ~(kHuge - 1));
    m_size = size;
    adviseHugePages(m_base, m_size);
}

HugePageBlock::~HugePageBlock() {
    release();
}

HugePageBlock::HugePageBlock(HugePageBlock&& other) noexcept
    : m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappingSize(std::exchange(other.m_mappingSize, 0)), m_base(std::exchange(other.m_base, nullptr)),
      m_size(std::exchange(other.m_size, 0)) {}

HugePageBlock& HugePageBlock::operator=(HugePageBlock&& other) noexcept {
    if (this != &other) {
        release();
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingSize = std::exchange(other.m_mappingSize, 0);
        m_base = std::exchange(other.m_base, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void HugePageBlock::release() {
    // munmap needs the address and length that mmap was given back with, not the aligned base,
    // which can lie almost 2 MiB further in.
    if (m_mapping) ::munmap(m_mapping, m_mappingSize);
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_base = nullptr;
    m_size = 0;
}

} // namespace zelv
