// The player's key and controller table, the lock rules and the modifier filter.

#include "ui/widgets/player/player_key_map.h"

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

// Checks how a Qt key with its phase, or a controller action number, becomes a PlayerAction, and
// the predicates that surround that lookup. Modifiers are judged by a separate filter, since the
// map takes just the key, the phase and a keypad flag. The lock rules are asked about actions
// rather than keys, so they hold for whichever key or button leads to the action.
struct KeyCase {
    int key;
    PlayerKeyPhase phase;
    PlayerAction action;
};

TEST(PlayerKeyMapTest, KeysByPhase) {
    using P = PlayerKeyPhase;
    using A = PlayerAction;
    // Space has different actions for press and release, and its auto-repeat gives swallow, which
    // is a result distinct from none. Seeking and volume also answer repeats, so holding those
    // keys keeps stepping.
    const KeyCase cases[] = {
        {Qt::Key_Space, P::down, A::spaceDown},
        {Qt::Key_Space, P::up, A::spaceUp},
        {Qt::Key_Space, P::repeat, A::swallow},
        {Qt::Key_Right, P::down, A::seekForward},
        {Qt::Key_L, P::repeat, A::seekForward},
        {Qt::Key_J, P::down, A::seekBack},
        {Qt::Key_Left, P::up, A::none},
        {Qt::Key_Up, P::repeat, A::volumeUp},
        {Qt::Key_Down, P::down, A::volumeDown},
        // Held down, K toggles once.
        {Qt::Key_K, P::down, A::togglePlay},
        {Qt::Key_K, P::repeat, A::none},
        {Qt::Key_M, P::down, A::toggleMute},
        {Qt::Key_F11, P::down, A::toggleCinema},
        {Qt::Key_Escape, P::down, A::exitCinemaOrLeave},
        {Qt::Key_S, P::down, A::openSettings},
        {Qt::Key_Question, P::down, A::showShortcuts},
        {Qt::Key_Greater, P::down, A::speedUp},
        {Qt::Key_Comma, P::down, A::speedDown},
        {Qt::Key_Q, P::down, A::none},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(playerKeyAction(c.key, c.phase).action, c.action)
            << "key " << c.key << " phase " << int(c.phase);
    // The digit travels beside the action in the result, so a caller handling a digit seek has to
    // read both fields.
    EXPECT_EQ(playerKeyAction(Qt::Key_5, PlayerKeyPhase::down).digit, 5);
    // The keypad's digits are not the main row's.
    EXPECT_EQ(playerKeyAction(Qt::Key_5, PlayerKeyPhase::down, true).action, PlayerAction::none);
}

TEST(PlayerKeyMapTest, ControlMetaAndAltNeverReachTheMap) {
    EXPECT_TRUE(desktopPlayerKeyHasModifier(Qt::Key_F, Qt::MetaModifier));
    EXPECT_TRUE(desktopPlayerKeyHasModifier(Qt::Key_S, Qt::ControlModifier));
    EXPECT_TRUE(desktopPlayerKeyHasModifier(Qt::Key_Return, Qt::AltModifier));
    // Here the modifier is the key itself and the flags are empty, so the filter has to look at
    // the key code as well as the flags.
    EXPECT_TRUE(desktopPlayerKeyHasModifier(Qt::Key_Control, Qt::NoModifier));
    // Shift has to pass: many layouts need it to type the question mark and greater-than keys that
    // the map knows.
    EXPECT_FALSE(desktopPlayerKeyHasModifier(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_FALSE(desktopPlayerKeyHasModifier(Qt::Key_Space, Qt::KeypadModifier));
}

TEST(PlayerKeyMapTest, LockModeKeepsOnlyTheHarmlessKeys) {
    using A = PlayerAction;
    for (A acting : {A::volumeUp, A::volumeDown, A::toggleMute, A::toggleCinema, A::enterPip, A::openCaptions,
                     A::speedUp, A::speedDown, A::showShortcuts, A::exitCinemaOrLeave})
        EXPECT_TRUE(playerActionActsWhileLocked(acting)) << int(acting);
    for (A blocked :
         {A::seekBack, A::seekForward, A::togglePlay, A::seekToDigit, A::spaceDown, A::openSettings})
        EXPECT_FALSE(playerActionActsWhileLocked(blocked)) << int(blocked);
    // Being blocked and showing the unlock prompt are separate answers. Both actions here are
    // refused while locked, but only the seek brings up the prompt, so neither predicate can be
    // derived by negating the other.
    EXPECT_TRUE(playerActionShowsUnlock(A::seekForward));
    EXPECT_FALSE(playerActionShowsUnlock(A::openSettings));
}

TEST(PlayerKeyMapTest, ControllerActionsInTheServicesOrder) {
    // The numbers are positions in a fixed order, so inserting an action in the middle would shift
    // the later ones onto other buttons.
    EXPECT_EQ(playerGamepadAction(0), PlayerAction::volumeUp);
    EXPECT_EQ(playerGamepadAction(3), PlayerAction::seekForward);
    EXPECT_EQ(playerGamepadAction(10), PlayerAction::seekBackLong);
    EXPECT_EQ(playerGamepadAction(12), PlayerAction::openSettings);
    EXPECT_EQ(playerGamepadAction(13), PlayerAction::exitCinemaOrLeave);
    // A number far above the others still maps to leaving, while a negative one does nothing.
    EXPECT_EQ(playerGamepadAction(40), PlayerAction::exitCinemaOrLeave);
    EXPECT_EQ(playerGamepadAction(-1), PlayerAction::none);
}

} // namespace
} // namespace zelv::test
