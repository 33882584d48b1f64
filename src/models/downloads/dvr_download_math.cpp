#include "models/downloads/dvr_download_math.h"

#include <chrono>

namespace zelv {

namespace {
constexpr Duration kShortest = std::chrono::seconds(60);
constexpr Duration kLongest = std::chrono::seconds(14400);
constexpr Duration kOneSecond = std::chrono::seconds(1);
} // namespace

DvrDownloadWindow computeDvrDownloadWindow(Duration archiveDepth, const DateTime& now, Duration padAfter,
                                           Duration padBefore, Duration duration, const DateTime& start) {
    DvrDownloadWindow window;
    const DateTime earliest = now.addMicros(-archiveDepth.count());
    window.start = start.addMicros(-padBefore.count());
    if (window.start.isBefore(earliest)) {
        window.start = earliest;
        window.clamped = true;
    }
    if (window.start.isAfter(now)) {
        window.start = now;
        window.clamped = true;
    }
    window.duration = duration + padBefore + padAfter;
    if (window.duration < kShortest) {
        window.duration = kShortest;
        window.clamped = true;
    }
    const Duration available(now.micros() - window.start.micros());
    if (available >= kOneSecond && available < window.duration) {
        window.duration = available;
        window.clamped = true;
    }
    if (window.duration > kLongest) {
        window.duration = kLongest;
        window.clamped = true;
    }
    if (window.duration < kOneSecond) {
        window.duration = kShortest;
        window.clamped = true;
    }
    return window;
}

} // namespace zelv
