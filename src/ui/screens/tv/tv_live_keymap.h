#pragma once

// The decisions of the television live overlay's keys: what Back does on the layer that shows,
// what an arrow does beside the info bar, and whether an up/down press zaps or only reveals.

namespace zelv {

// Back: step the settings panel back to its root, close a panel, hide the info bar, or leave.
enum class TvLiveBackAction { popSettingsPage, closeOverlay, hideChrome, leaveWatch };
// Left opens the channels, Right the recent ones; with the bar's actions open the key moves focus.
enum class TvLiveDpadAction { openChannels, openRecents, transportFocus };
// Up/down with the info bar hidden only shows it.
enum class TvLiveVerticalZapAction { revealChrome, zap };

TvLiveBackAction tvLiveBackAction(bool panelOpen, bool settingsSteppedBack, bool chromeVisible);
// key: Qt::Key_Left or Qt::Key_Right.
TvLiveDpadAction tvLiveDpadAction(int key, bool actionsOpen);
TvLiveVerticalZapAction tvLiveVerticalZapAction(bool infoShown, bool actionsOpen);

} // namespace zelv
