/*
 * Answers tap, click, drag and side questions as plain functions, with the caller keeping the
 * times, sides and burst between calls.
 */
#include "ui/screens/player/player_pointer_gestures.h"

#include <cmath>

namespace zelv {

using std::chrono::microseconds;
using std::chrono::milliseconds;

PlayerSeekTapAction playerSeekTapAction(std::optional<int> burstDirection, microseconds now,
                                        std::optional<microseconds> lastTapAt, std::optional<int> lastTapSide,
                                        int side) {
    const bool doubleTap =
        side != 0 && lastTapSide == side && lastTapAt && now - *lastTapAt <= milliseconds(300);
    // A running burst goes on with any tap on its own side, however late; a tap elsewhere during a
    // burst toggles the chrome at once.
    if (side != 0 && burstDirection == side) return PlayerSeekTapAction::seek;
    if (burstDirection) return PlayerSeekTapAction::toggleChromeNow;
    if (doubleTap) return PlayerSeekTapAction::seek;
    // A lone side tap may be the first of a double tap, so the chrome is only scheduled.
    if (side != 0) return PlayerSeekTapAction::scheduleChrome;
    return PlayerSeekTapAction::toggleChromeNow;
}

bool isDesktopPictureDoubleClick(std::optional<microseconds> previousClick, microseconds now) {
    return previousClick && now - *previousClick <= milliseconds(320);
}

PlayerSideStripDecision playerSideStripDecision(int side, bool isTouch, double dx, double dy) {
    if (!isTouch || side == 0) return {};
    // dx 10 with dy 20 is accepted; dx 20 with dy 20 is not, as a tie counts as horizontal.
    if (std::abs(dy) < 16 || std::abs(dy) <= std::abs(dx)) return {};
    return {.accept = true, .kind = side < 0 ? PlayerSideStripKind::brightness : PlayerSideStripKind::volume};
}

int playerSideFor(double x, double width) {
    if (width <= 0) return 0;
    // At width 300, 99 gives -1, 100 and 200 give 0, and 201 gives 1.
    if (x < width / 3) return -1;
    if (x > 2 * width / 3) return 1;
    return 0;
}

} // namespace zelv
