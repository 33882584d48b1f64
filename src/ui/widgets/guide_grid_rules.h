#pragma once

// The arithmetic of the programme guide grid: the time window around now, the x of an instant
// (2.4 px a minute), the tick and range labels, how one programme box looks at its width, the
// rows a prefetch reaches and the offsets that centre a focused element. No state.

#include "base/date_time.h"
#include "models/epg_program.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>

namespace zelv {

struct GuideWindow {
    DateTime start{};
    DateTime end{};
    int hoursBack = 0;
};

enum class GuideCellState { airing, ended, upcoming };
enum class GuideCellMark { none, history, bell };

// One programme box as the grid draws it.
struct GuideCellLook {
    GuideCellState state = GuideCellState::upcoming;
    bool replayable = false;
    // The box inside its row (x along the timeline, y from the row's top).
    QRectF box{};
    double inset = 0;
    bool showTitle = false;
    bool showTime = false;
    bool bold = false;
    GuideCellMark mark = GuideCellMark::none;
    QColor background{};
    QColor border{};
    QColor timeColor{};
};

class GuideGridRules {
public:
    GuideGridRules() = delete;

    static constexpr double kPxPerMinute = 2.4;
    static constexpr double kRowHeight = 44;
    static constexpr double kTvRowHeight = 52;
    static constexpr double kChannelColumnWidth = 112;
    static constexpr double kHeaderHeight = 28;
    static constexpr double kTickWidth = 72;
    static constexpr double kNowLineWidth = 2;
    static constexpr double kLiveInset = 80;
    static constexpr int kJumpMs = 280;
    static constexpr int kFocusMs = 180;
    static constexpr double kNearEndPx = 600;
    static constexpr int kPrefetchBelow = 8;
    static constexpr int kPrefetchBatch = 18;
    static constexpr int kPrefetchConcurrency = 6;
    static constexpr int kPrefetchDebounceMs = 80;
    static constexpr double kAssumedViewport = 800;
    static constexpr int kFutureHours = 12;

    static inline const QColor kAccent{0xE1, 0x1D, 0x48};
    static inline const QColor kNowLine{0x22, 0xC5, 0x5E};
    static inline const QColor kHeader{0x1C, 0x1F, 0x28};
    static inline const QColor kUpcoming{0x14, 0x16, 0x1C};
    static inline const QColor kEnded{0x1C, 0x1F, 0x28};
    static inline const QColor kDivider{0x2A, 0x2F, 0x3A};
    static inline const QColor kBright{0xF4, 0xF5, 0xF7};
    static inline const QColor kMuted{0x9A, 0xA3, 0xB2};

    // 6 without catch-up; else 24 × days within 6..72.
    static int hoursBackFor(int64_t maxCatchupDays);
    // Now with the seconds dropped and the minutes set to 0 or 30, in local time.
    static DateTime floorOf(const DateTime& now);
    static GuideWindow windowAt(const DateTime& now, int hoursBack);
    // Whole minutes from the window's start to the instant (clamped to the window) × 2.4.
    static double xFor(const GuideWindow& window, const DateTime& t);
    static double timelineWidth(const GuideWindow& window);

    // Calendar days between the local dates of now and t: "Today", "Tmrw", "Yday", else the
    // weekday.
    static QString shortDay(const DateTime& now, const DateTime& t);
    static bool isLocalMidnight(const DateTime& t);
    // "HH:MM", or the short day and "00:00" at local midnight.
    static QString slotLabel(const DateTime& now, const DateTime& tick);
    // "08:00–20:00" within one local day, else "Today 08:00 – Tmrw 02:00".
    static QString windowRangeLabel(const DateTime& now, const GuideWindow& window);

    static GuideCellLook cellLook(double left, double width, const EpgProgram& program, const DateTime& now,
                                  bool catchupAvailable, bool reminded, bool translucent, double rowHeight);

    struct RowRange {
        int first = 0;
        int last = 0; // exclusive
    };
    // The rows in view plus 8 below, clamped to the list.
    static RowRange prefetchRows(double offset, double viewport, double rowHeight, int count);
    // The offset that puts [start, start + extent) in the middle of the viewport, clamped.
    static double centredOffset(double start, double extent, double viewport, double maxOffset);
};

} // namespace zelv
