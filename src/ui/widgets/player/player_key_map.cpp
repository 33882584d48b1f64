/*
 * Pure lookups from keys, controller indexes and modifiers to actions; nothing here keeps state or
 * performs an action. A key passes through three stages: Space, then the keys that repeat while
 * held, then those that act on the first press. The lock and modifier tests are separate, and the
 * caller has to apply them.
 */
#include "ui/widgets/player/player_key_map.h"

namespace zelv {

PlayerKeyMatch playerKeyAction(int key, PlayerKeyPhase phase, bool keypad) {
    const bool down = phase == PlayerKeyPhase::down;
    const bool downOrRepeat = phase != PlayerKeyPhase::up;
    // Space is the one key whose release is reported, so a caller can tell a tap from a hold. Its
    // repeats are swallowed rather than left unmatched.
    if (key == Qt::Key_Space) {
        switch (phase) {
        case PlayerKeyPhase::down:
            return {PlayerAction::spaceDown};
        case PlayerKeyPhase::up:
            return {PlayerAction::spaceUp};
        case PlayerKeyPhase::repeat:
            return {PlayerAction::swallow};
        }
    }
    // Seeking and volume go on while the key is held; the release gives none.
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_J:
        return {downOrRepeat ? PlayerAction::seekBack : PlayerAction::none};
    case Qt::Key_Right:
    case Qt::Key_L:
        return {downOrRepeat ? PlayerAction::seekForward : PlayerAction::none};
    case Qt::Key_Up:
        return {downOrRepeat ? PlayerAction::volumeUp : PlayerAction::none};
    case Qt::Key_Down:
        return {downOrRepeat ? PlayerAction::volumeDown : PlayerAction::none};
    default:
        break;
    }
    // Everything below ignores repeats, so holding M or F does not flip the state back and forth.
    if (!down) return {};
    switch (key) {
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
        return {PlayerAction::togglePlay};
    case Qt::Key_M:
        return {PlayerAction::toggleMute};
    case Qt::Key_F:
    case Qt::Key_F11:
        return {PlayerAction::toggleCinema};
    case Qt::Key_Escape:
        return {PlayerAction::exitCinemaOrLeave};
    case Qt::Key_P:
        return {PlayerAction::enterPip};
    case Qt::Key_C:
        return {PlayerAction::openCaptions};
    case Qt::Key_S:
        return {PlayerAction::openSettings};
    case Qt::Key_Slash:
    case Qt::Key_Question:
    case Qt::Key_F1:
        return {PlayerAction::showShortcuts};
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return {PlayerAction::speedUp};
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return {PlayerAction::speedDown};
    default:
        break;
    }
    // Relies on Qt's digit key codes being consecutive: Key_7 minus Key_0 gives 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !keypad) return {PlayerAction::seekToDigit, key - Qt::Key_0};
    return {};
}

// The position in the table is the contract, so an insertion shifts every later button. Index 4
// toggles play, 12 opens the settings, 13 and up leave, and a negative index gives none.
PlayerAction playerGamepadAction(int index) {
    static constexpr PlayerAction kOrder[] = {
        PlayerAction::volumeUp,     PlayerAction::volumeDown,   PlayerAction::seekBack,
        PlayerAction::seekForward,  PlayerAction::togglePlay,   PlayerAction::exitCinemaOrLeave,
        PlayerAction::toggleMute,   PlayerAction::toggleCinema, PlayerAction::speedDown,
        PlayerAction::speedUp,      PlayerAction::seekBackLong, PlayerAction::seekForwardLong,
        PlayerAction::openSettings,
    };
    if (index < 0) return PlayerAction::none;
    if (index < int(std::size(kOrder))) return kOrder[index];
    return PlayerAction::exitCinemaOrLeave;
}

bool playerActionShowsUnlock(PlayerAction action) {
    switch (action) {
    case PlayerAction::seekBack:
    case PlayerAction::seekForward:
    case PlayerAction::seekBackLong:
    case PlayerAction::seekForwardLong:
    case PlayerAction::togglePlay:
    case PlayerAction::seekToDigit:
        return true;
    default:
        return false;
    }
}

// Lists the exceptions, so an action newly added to the enum acts in lock mode unless it is named
// here or in playerActionShowsUnlock. Volume, mute and leaving pass through.
bool playerActionActsWhileLocked(PlayerAction action) {
    if (playerActionShowsUnlock(action)) return false;
    switch (action) {
    case PlayerAction::spaceDown:
    case PlayerAction::spaceUp:
    case PlayerAction::openSettings:
        return false;
    default:
        return true;
    }
}

// The key itself is checked as well, so a press of Control alone counts even if the flags do not
// carry it.
bool desktopPlayerKeyHasModifier(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        break;
    }
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
}

} // namespace zelv
