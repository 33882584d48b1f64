#pragma once

// Time-shift clips of a live channel's archive: the start stamps their addresses carry, the
// clip id the session shows, how long a clip to ask for, and whether a seek stays inside the
// open clip. Pure; stamps are read as UTC.

#include "base/date_time.h"

#include <QString>

#include <chrono>
#include <optional>

namespace zelv {

// A continuous clip from now on, and one from the past.
inline constexpr std::chrono::seconds kTimeshiftAheadClip{1800};
inline constexpr std::chrono::seconds kTimeshiftPastClip{10800};

// "2024-03-07:21-05", "2024-03-07-21-05", "2024-03-07:21:05", "2024-03-07 21:05[:09]",
// "2024-03-07T21:05[:09]" or fourteen digits; percent-encoded forms read the same.
std::optional<DateTime> parseTimeshiftStamp(const QString& text);
// The `start` query parameter, else the segment four after "timeshift"
// (".../timeshift/<user>/<password>/<minutes>/<start>/<stream>.ts").
std::optional<DateTime> parseTimeshiftStart(const QString& url);
// "dvr-<stream id>-<start ms>".
QString catchupClipId(const QString& streamId, const DateTime& start);
// 1800 s from now on, 10800 s for any start in the past.
Duration continuousTimeshiftDuration(const DateTime& now, const DateTime& start);
// A clip ending this close before now hands over to live.
bool shouldJoinLiveAfterTimeshift(std::chrono::milliseconds behind);

struct OpenClip {
    bool hls = false;
    std::chrono::milliseconds duration{0};
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds buffer{0};
};
// Whether an offset into the open clip can be sought without opening another one.
bool canSeekWithinTimeshiftClip(std::chrono::milliseconds offset, const OpenClip& clip);

} // namespace zelv
