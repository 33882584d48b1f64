#pragma once

// The pointer decisions of the desktop and touch controls that need no state: what a touch tap
// does (seek burst, chrome now or soon), whether a click pairs with the one before into a double
// click, and whether a drag is a side strip (brightness on the left third, volume on the right).

#include <chrono>
#include <optional>

namespace zelv {

enum class PlayerSeekTapAction { seek, toggleChromeNow, scheduleChrome };

// burstDirection and sides: -1 left third, 0 middle, +1 right third. Times are monotonic.
PlayerSeekTapAction playerSeekTapAction(std::optional<int> burstDirection, std::chrono::microseconds now,
                                        std::optional<std::chrono::microseconds> lastTapAt,
                                        std::optional<int> lastTapSide, int side);

// A click at most 320 ms after the previous one.
bool isDesktopPictureDoubleClick(std::optional<std::chrono::microseconds> previousClick,
                                 std::chrono::microseconds now);

enum class PlayerSideStripKind { brightness, volume };

struct PlayerSideStripDecision {
    bool accept = false;
    PlayerSideStripKind kind = PlayerSideStripKind::volume;
};

// Touch only, side thirds only, at least 16 px vertically and more vertical than horizontal.
PlayerSideStripDecision playerSideStripDecision(int side, bool isTouch, double dx, double dy);

// The third of the controls a point lies in: -1, 0 (also the borders, and unknown widths), +1.
int playerSideFor(double x, double width);

} // namespace zelv
