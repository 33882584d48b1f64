#pragma once

// Work split into slices that run side by side inside one worker computation: slice 0 on the
// calling thread, each other slice on a thread of its own, all joined before the call returns.
// For a few large, independent parts only (each thread costs about a millisecond to start).

#include <cstddef>
#include <thread>
#include <vector>

namespace zelv {

template <typename Slice> void runSlices(std::ptrdiff_t slices, const Slice& slice) {
    std::vector<std::jthread> helpers;
    if (slices > 1) helpers.reserve(size_t(slices - 1));
    for (std::ptrdiff_t k = 1; k < slices; ++k)
        helpers.emplace_back([&slice, k] { slice(k); });
    if (slices > 0) slice(std::ptrdiff_t(0));
}

} // namespace zelv
