#pragma once

// When a catch-up clip aired, read from its item id ("dvr-<stream id>-<start ms>"; a download's
// "dvr-dl-…" id keeps the start as its last number too), and how that time is written.

#include "base/date_time.h"

#include <QString>

#include <optional>

namespace zelv {

class MediaItem;

// The start of a catch-up item, as local time: the digits after the id's last "-". None for an
// item of another kind, an id of another form, or digits too large for a time.
std::optional<DateTime> catchupStartOf(const MediaItem& item);

// "2024-03-07 21:05": the local date and time, every part but the year in two digits.
QString formatCatchupAirDate(const DateTime& time);

// The item's release date (trimmed) when it has one, else its formatted catch-up start.
std::optional<QString> catchupAirDateLabelOf(const MediaItem& item);

// The wall-clock point where watching a clip resumes: the start plus the progress (held to
// 0..1) of its length, the programme's when it is at least a millisecond, else the item's. A
// progress of 2 % or less resumes at the start, one of 95 % or more at 95 %; no start, none.
std::optional<DateTime> catchupResumeWallClock(std::optional<Duration> itemDuration,
                                               std::optional<Duration> programDuration,
                                               std::optional<DateTime> start, double progress);

} // namespace zelv
