#pragma once

// The desktop player's keys and game-controller actions as one table: a key (its logical key,
// the phase of the event) gives an action; which actions still act in lock mode; and the filter
// that keeps Control, Meta and Alt combinations for the application's own shortcuts.

#include <Qt>

namespace zelv {

enum class PlayerKeyPhase { down, up, repeat };

enum class PlayerAction {
    none,
    // Handled and nothing done (a Space repeat).
    swallow,
    spaceDown,
    spaceUp,
    seekBack,
    seekForward,
    seekBackLong,
    seekForwardLong,
    volumeUp,
    volumeDown,
    togglePlay,
    toggleMute,
    toggleCinema,
    exitCinemaOrLeave,
    enterPip,
    openCaptions,
    openSettings,
    showShortcuts,
    speedUp,
    speedDown,
    seekToDigit,
};

struct PlayerKeyMatch {
    PlayerAction action = PlayerAction::none;
    // For seekToDigit: 0..9.
    int digit = 0;
};

// The key map; keypad digits are not the main row's.
PlayerKeyMatch playerKeyAction(int key, PlayerKeyPhase phase, bool keypad = false);
// The controller's actions in the service's order (0 = up); the 14th and later leave.
PlayerAction playerGamepadAction(int index);
// In lock mode these act; the others do nothing (some only show the unlock button).
bool playerActionActsWhileLocked(PlayerAction action);
// Locked, these show the unlock button instead.
bool playerActionShowsUnlock(PlayerAction action);
// The key is itself Control, Meta or Alt, or one of them is held; Shift does not count.
bool desktopPlayerKeyHasModifier(int key, Qt::KeyboardModifiers modifiers);

} // namespace zelv
