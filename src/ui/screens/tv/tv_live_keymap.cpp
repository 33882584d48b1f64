/*
 * Maps the overlay's visible state to one action per key, without state or side effects, so the
 * caller carries the action out.
 */
#include "ui/screens/tv/tv_live_keymap.h"

#include <Qt>

namespace zelv {

TvLiveBackAction tvLiveBackAction(bool panelOpen, bool settingsSteppedBack, bool chromeVisible) {
    // The order of tests is the order of layers: an open panel wins over the bar below it.
    if (panelOpen && settingsSteppedBack) return TvLiveBackAction::popSettingsPage;
    if (panelOpen) return TvLiveBackAction::closeOverlay;
    if (chromeVisible) return TvLiveBackAction::hideChrome;
    return TvLiveBackAction::leaveWatch;
}

TvLiveDpadAction tvLiveDpadAction(int key, bool actionsOpen) {
    if (actionsOpen) return TvLiveDpadAction::transportFocus;
    // A key other than Right counts as Left.
    return key == Qt::Key_Right ? TvLiveDpadAction::openRecents : TvLiveDpadAction::openChannels;
}

TvLiveVerticalZapAction tvLiveVerticalZapAction(bool infoShown, bool actionsOpen) {
    return infoShown || actionsOpen ? TvLiveVerticalZapAction::zap : TvLiveVerticalZapAction::revealChrome;
}

} // namespace zelv
