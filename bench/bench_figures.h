#pragma once

// Figures of the benchmark programs: several runs of a path and of its limit (what the
// hardware does at best on the same input, measured in the same program), printed as
// min/median/max with the ratio of the medians. The machine may be shared: the ratio holds
// better than the absolute figures.

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zelv::bench {

struct Runs {
    std::vector<double> values; // one figure per run

    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    // The value below which 95 in 100 of the figures lie.
    double p95() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
    }
};

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Processor time this thread has used, in ms: on a shared machine it moves less with the load
// than the time on the clock.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The peak resident size so far, in KiB as the kernel counts it: of this process, or with
// RUSAGE_CHILDREN of the largest child waited for.
inline double peakRssKiB(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_maxrss);
}

// The bytes the process's allocator has handed out and not taken back, asked of the allocator
// the program runs on (glibc's own count knows nothing of another's blocks).
inline double heapBytesInUse() {
    using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
    if (const auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"))) {
        // jemalloc refreshes its statistics when the epoch is written.
        uint64_t epoch = 1;
        size_t epochSize = sizeof epoch;
        mallctl("epoch", &epoch, &epochSize, &epoch, epochSize);
        size_t allocated = 0;
        size_t size = sizeof allocated;
        if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) == 0) return double(allocated);
    }
    using MiStats = void (*)(size_t*, size_t*, size_t*, size_t*, size_t*, size_t*, size_t*, size_t*);
    if (const auto info = reinterpret_cast<MiStats>(dlsym(RTLD_DEFAULT, "mi_process_info"))) {
        // mimalloc tells only its committed pages.
        size_t elapsed = 0, user = 0, system = 0, rss = 0, peakRss = 0, commit = 0, peakCommit = 0,
               faults = 0;
        info(&elapsed, &user, &system, &rss, &peakRss, &commit, &peakCommit, &faults);
        return double(commit);
    }
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// Runs f n times; each run's figure is its time in milliseconds.
template <typename F> Runs timeRuns(int n, F f) {
    Runs r;
    for (int i = 0; i < n; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f(i);
        r.values.push_back(msSince(start));
    }
    return r;
}

inline void printRuns(const char* label, const Runs& r, const char* unit = "ms") {
    std::printf("  %-34s min %9.2f  median %9.2f  max %9.2f %s\n", label, r.min(), r.median(), r.max(), unit);
}

// The path beside its limit and "ours / limit" of the medians, with the ratio it must keep.
inline void printBeside(const char* title, const Runs& ours, const char* limitLabel, const Runs& limit,
                        double targetRatio, const char* unit = "ms") {
    std::printf("%s (%zu runs)\n", title, ours.values.size());
    printRuns("ours", ours, unit);
    printRuns(limitLabel, limit, unit);
    std::printf("  ours / limit %.2f (target <= %.2f)\n", ours.median() / limit.median(), targetRatio);
}

// The number of rows a database bench works on: ZELV_BENCH_ROWS when set to a positive number,
// else its own default.
inline int benchRows(int fallback) {
    const char* text = std::getenv("ZELV_BENCH_ROWS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 && n <= 100000000 ? int(n) : fallback;
}

// 400000 → "400,000", as the labels write counts.
inline std::string countLabel(long long n) {
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

// A figure that scripts/bench compares across the sizes it runs a bench at (ZELV_BENCH_ROWS).
inline void printGrowthFigure(const char* name, double value) {
    std::printf("  [growth] %s = %.3f\n", name, value);
}

} // namespace zelv::bench
