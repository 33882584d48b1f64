/*
 * Works out which stretch of a channel's archive to record, and which length and end to suggest
 * for it. The two jobs are separate paths: one bends a requested start and length to fit the
 * archive and flags that it did, the other snaps a length to a fixed choice and then places the
 * end. Both take the current time as an argument and keep no state between calls.
 */
#include "models/downloads/dvr_download_math.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

namespace zelv {

namespace {
constexpr Duration kShortest = std::chrono::seconds(60);
constexpr Duration kLongest = std::chrono::seconds(14400);
constexpr Duration kOneSecond = std::chrono::seconds(1);
constexpr int64_t kMinuteMicros = 60'000'000;
constexpr std::array<int, 6> kRecordLengths{30, 60, 90, 120, 180, 240};

// Down to the last five-minute mark of the local clock, seconds and smaller parts dropped.
DateTime floorToFiveLocalMinutes(const DateTime& time) {
    const DateTime local = time.toLocal();
    const CivilTime c = local.civil();
    // 20:47:12.5 goes back 2 minutes and 12.5 seconds, to 20:45:00.
    return local.addMicros(
        -(int64_t(c.minute % 5) * kMinuteMicros + int64_t(c.second) * 1'000'000 + c.microsecond));
}
} // namespace

DvrDownloadWindow computeDvrDownloadWindow(Duration archiveDepth, const DateTime& now, Duration padAfter,
                                           Duration padBefore, Duration duration, const DateTime& start) {
    DvrDownloadWindow window;
    const DateTime earliest = now.addMicros(-archiveDepth.count());
    window.start = start.addMicros(-padBefore.count());
    // Moving the start leaves the length alone, so the end moves by the same amount.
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
    // With a start of 10:55, now at 12:00 and a padded length of 75 minutes, 65 minutes remain.
    // This runs after the one-minute minimum, so 20 available seconds give a 20-second window.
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

int snapCatchupRecordDurationMin(int minutes) {
    // Holding the value first also keeps the subtractions below from overflowing on extreme input.
    const int held = std::clamp(minutes, kRecordLengths.front(), kRecordLengths.back());
    int best = kRecordLengths.front();
    // 45 is 15 away from both 30 and 60; the rising order and <= let 60 win.
    for (const int length : kRecordLengths)
        if (std::abs(length - held) <= std::abs(best - held)) best = length;
    return best;
}

CatchupRecordEnd suggestCatchupRecordEndWindow(const DateTime& earliestStart,
                                               std::optional<int> initialLengthMinutes,
                                               std::optional<DateTime> initialStart, const DateTime& now) {
    CatchupRecordEnd out;
    out.lengthMinutes = snapCatchupRecordDurationMin(initialLengthMinutes.value_or(60));
    out.end = now;
    if (initialStart) {
        const DateTime end = initialStart->addMicros(out.lengthMinutes * kMinuteMicros);
        if (end.isAfter(now)) {
            const int64_t aired = (now.micros() - initialStart->micros()) / kMinuteMicros;
            // Started 100 minutes ago with a length of 180, the suggestion drops to 90. Under 30
            // aired minutes the length stays. The cap keeps the cast within int.
            if (aired >= 30)
                out.lengthMinutes = snapCatchupRecordDurationMin(int(std::min<int64_t>(aired, 100000)));
            out.end = now;
        } else if (end.isBefore(earliestStart)) {
            out.end = now;
        } else {
            out.end = end;
        }
    }
    out.end = floorToFiveLocalMinutes(out.end);
    // Needs the final length, and runs after the flooring, so an end set here can lie between
    // five-minute marks.
    const DateTime earliestEnd = earliestStart.addMicros(out.lengthMinutes * kMinuteMicros);
    if (out.end.isBefore(earliestEnd)) out.end = earliestEnd.isAfter(now) ? now : earliestEnd;
    if (out.end.isAfter(now)) out.end = now;
    return out;
}

} // namespace zelv
