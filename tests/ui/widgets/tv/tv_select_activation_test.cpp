/*
 * Drives TvSelectActivation with scripted keys, taps and a fake clock, and counts the activations
 * and long activations it signals. Whether select acts on key-down or waits for the release
 * depends on there being a long action or an open mini player to tell a hold from a press. Pressed
 * keys and mini player hooks are shared by the whole process, so the tests clear what they touch.
 * The last test checks the functions that sort keys into back, select and menu.
 */
#include "ui/support/ui_test_env.h"
#include "ui/widgets/tv/mini_player_hooks.h"
#include "ui/widgets/tv/tv_keys.h"
#include "ui/widgets/tv/tv_select_activation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using Phase = TvSelectActivation::KeyPhase;

// One step of a key script: advance the clock, then send the key (or only advance).
struct Step {
    // The time passes before the key is sent, so a hold that falls due in this step fires ahead of
    // the key.
    int advanceMs;
    int key; // 0: no key
    Phase phase;
    // What keyEvent must return; not looked at in a step without a key.
    bool handled;
};

// The expected counts are totals over the whole script. Which step caused a signal is not checked,
// so a script that cares about the moment has to end there or be split.
struct ScriptCase {
    const char* name;
    bool hasLong;
    bool miniPlayerOpen;
    std::vector<Step> steps;
    int selects;
    int longs;
    // Defaults to false, so just the script that holds select over an open mini player has to set
    // it.
    bool stopsPlayback = false;
};

class TvSelectActivationTest : public testing::TestWithParam<ScriptCase> {
protected:
    // PressedKeys is one shared instance. Some scripts end without a release, and a press left in
    // it could change how the next script's first key is judged.
    void SetUp() override { PressedKeys::instance().clear(); }
    void TearDown() override {
        MiniPlayerHooks::clear(m_hooks);
        PressedKeys::instance().clear();
    }
    // As a fixture member the clock exists before the test body builds its machine; the tests
    // without the fixture keep the same order.
    test::FakeUiClock m_clock;
    // Identifies the hooks this test installed, so that TearDown clears those and not a later
    // installation.
    int m_hooks = 0;
};

TEST_P(TvSelectActivationTest, RunsTheScript) {
    const ScriptCase& c = GetParam();
    bool stopped = false;
    // The first hook reports the mini player as open; the second stands for stopping playback and
    // returns true to say it took the long select. It writes to a local of this body, so the hooks
    // must not be called once the body has ended; TearDown removes them.
    if (c.miniPlayerOpen)
        m_hooks = MiniPlayerHooks::install([] { return true; }, [&stopped] { return stopped = true; });
    TvSelectActivation machine;
    // A select action is always present; the script decides about the long one.
    machine.setActions(true, c.hasLong);
    QSignalSpy selects(&machine, &TvSelectActivation::activated);
    QSignalSpy longs(&machine, &TvSelectActivation::longActivated);
    // Counts steps without a key as well, so the number in a failure message is the position in
    // the script, from 0.
    int index = 0;
    for (const Step& s : c.steps) {
        m_clock.advance(s.advanceMs);
        if (s.key) EXPECT_EQ(machine.keyEvent(s.key, s.phase), s.handled) << "step " << index;
        ++index;
    }
    EXPECT_EQ(selects.size(), c.selects);
    EXPECT_EQ(longs.size(), c.longs);
    EXPECT_EQ(stopped, c.stopsPlayback);
}

constexpr int kSel = Qt::Key_Return;
constexpr int kMenu = Qt::Key_Menu;

// Times in a script add up. In "after the window a new press works again" the long action runs at
// 500 ms without any key event, the release at 600 is handled, the press from 900 to 1000 runs
// nothing, and the one from 1100 to 1200 activates: one select, one long. With the mini player
// open, select waits for the release even without a long action, and a hold goes to the hook in
// place of longActivated, hence 0 longs in the last script.
INSTANTIATE_TEST_SUITE_P(
    Keys, TvSelectActivationTest,
    testing::Values(
        ScriptCase{"no long action: down and each repeat activate",
                   false,
                   false,
                   {{0, kSel, Phase::Down, true},
                    {400, kSel, Phase::Repeat, true},
                    {50, kSel, Phase::Repeat, true},
                    {50, kSel, Phase::Up, false}},
                   3,
                   0},
        ScriptCase{
            "long action: short press activates on release",
            true,
            false,
            {{0, kSel, Phase::Down, true}, {200, kSel, Phase::Repeat, true}, {100, kSel, Phase::Up, true}},
            1,
            0},
        ScriptCase{"long action: 500 ms runs it once, release nothing",
                   true,
                   false,
                   {{0, kSel, Phase::Down, true},
                    {400, kSel, Phase::Repeat, true},
                    {100, 0, Phase::Down, false},
                    {100, kSel, Phase::Repeat, true},
                    {400, kSel, Phase::Up, true}},
                   0,
                   1},
        ScriptCase{"release within the consumed window runs nothing, nor does the next press",
                   true,
                   false,
                   {{0, kSel, Phase::Down, true},
                    {500, 0, Phase::Down, false},
                    {100, kSel, Phase::Up, true},
                    {300, kSel, Phase::Down, true},
                    {100, kSel, Phase::Up, true}},
                   0,
                   1},
        ScriptCase{"after the window a new press works again",
                   true,
                   false,
                   {{0, kSel, Phase::Down, true},
                    {500, 0, Phase::Down, false},
                    {100, kSel, Phase::Up, true},
                    {300, kSel, Phase::Down, true},
                    {100, kSel, Phase::Up, true},
                    {100, kSel, Phase::Down, true},
                    {100, kSel, Phase::Up, true}},
                   1,
                   1},
        ScriptCase{"a release whose press went elsewhere is handled and runs nothing",
                   true,
                   false,
                   {{0, kSel, Phase::Up, true}},
                   0,
                   0},
        ScriptCase{
            "no long action: repeats of a press made elsewhere run nothing",
            false,
            false,
            {{0, kSel, Phase::Repeat, true}, {50, kSel, Phase::Repeat, true}, {50, kSel, Phase::Up, false}},
            0,
            0},
        ScriptCase{"no long action: after a press made elsewhere the next press activates",
                   false,
                   false,
                   {{0, kSel, Phase::Repeat, true},
                    {50, kSel, Phase::Up, false},
                    {50, kSel, Phase::Down, true},
                    {50, kSel, Phase::Up, false}},
                   1,
                   0},
        ScriptCase{"menu key without a long action passes on",
                   false,
                   false,
                   {{0, kMenu, Phase::Down, false}, {0, kMenu, Phase::Up, false}},
                   0,
                   0},
        ScriptCase{
            "menu key runs the long action on key-down only",
            true,
            false,
            {{0, kMenu, Phase::Down, true}, {50, kMenu, Phase::Repeat, true}, {50, kMenu, Phase::Up, true}},
            0,
            1},
        ScriptCase{"direction keys and Back pass on",
                   true,
                   false,
                   {{0, Qt::Key_Left, Phase::Down, false}, {0, Qt::Key_Escape, Phase::Down, false}},
                   0,
                   0},
        ScriptCase{"mini player open: select is handled on release",
                   false,
                   true,
                   {{0, kSel, Phase::Down, true}, {100, kSel, Phase::Up, true}},
                   1,
                   0},
        ScriptCase{"mini player open: hold stops playback",
                   true,
                   true,
                   {{0, kSel, Phase::Down, true}, {500, 0, Phase::Down, false}, {50, kSel, Phase::Up, true}},
                   0,
                   0,
                   true}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. Two case names that differ only in punctuation would become the same. The cast
        // matters because isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(TvSelectActivation, DisabledPassesEveryKeyAndRunsNothing) {
    test::FakeUiClock clock;
    PressedKeys::instance().clear();
    TvSelectActivation machine;
    // Both actions are present, so it is the disabled state alone that keeps the signals at zero.
    machine.setActions(true, true);
    machine.setEnabled(false);
    QSignalSpy selects(&machine, &TvSelectActivation::activated);
    QSignalSpy longs(&machine, &TvSelectActivation::longActivated);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Menu), int(Qt::Key_Space)})
        for (Phase phase : {Phase::Down, Phase::Up})
            EXPECT_FALSE(machine.keyEvent(key, phase));
    machine.tap();
    machine.longPress();
    // Twice the 500 ms hold, so a timer started by one of the calls above would have fired by now.
    clock.advance(1000);
    EXPECT_EQ(selects.size(), 0);
    EXPECT_EQ(longs.size(), 0);
    PressedKeys::instance().clear();
}

TEST(TvSelectActivation, PointerTapAndLongPress) {
    test::FakeUiClock clock;
    TvSelectActivation machine;
    machine.setActions(true, true);
    QSignalSpy selects(&machine, &TvSelectActivation::activated);
    QSignalSpy longs(&machine, &TvSelectActivation::longActivated);
    machine.tap();
    machine.longPress();
    EXPECT_EQ(selects.size(), 1);
    EXPECT_EQ(longs.size(), 1);
    // The long press consumed the hold: an immediate tap is swallowed.
    machine.tap();
    EXPECT_EQ(selects.size(), 1);
    // After 300 ms the long press no longer swallows a tap.
    clock.advance(300);
    machine.tap();
    EXPECT_EQ(selects.size(), 2);
}

TEST(TvSelectActivation, LosingFocusCancelsTheHold) {
    test::FakeUiClock clock;
    PressedKeys::instance().clear();
    TvSelectActivation machine;
    machine.setActions(true, true);
    QSignalSpy longs(&machine, &TvSelectActivation::longActivated);
    machine.keyEvent(Qt::Key_Return, Phase::Down);
    clock.advance(200);
    machine.focusLost();
    // The clock now stands at 800 ms, past the 500 ms at which the hold would have run its long
    // action.
    clock.advance(600);
    EXPECT_EQ(longs.size(), 0);
    PressedKeys::instance().clear();
}

// A second installation replaces the first, whose owner may clear late. Clearing with the outdated
// number must leave the newer hooks in place.
TEST(TvSelectActivation, HooksClearOnlyWhenStillTheirOwn) {
    const int first = MiniPlayerHooks::install([] { return true; }, [] { return false; });
    const int second = MiniPlayerHooks::install([] { return true; }, [] { return true; });
    MiniPlayerHooks::clear(first);
    EXPECT_TRUE(MiniPlayerHooks::isOpen());
    MiniPlayerHooks::clear(second);
    EXPECT_FALSE(MiniPlayerHooks::isOpen());
    // The second hook would have returned true; with it cleared, a long select is not consumed and
    // is left to the ordinary long action.
    EXPECT_FALSE(MiniPlayerHooks::consumeLongSelect());
}

TEST(TvKeys, Classification) {
    // No key falls into two classes. Space selects, and Backspace is not a back key although
    // Escape and Back are.
    struct Case {
        int key;
        bool back, select, menu;
    } const cases[] = {
        {Qt::Key_Escape, true, false, false},     {Qt::Key_Back, true, false, false},
        {Qt::Key_Select, false, true, false},     {Qt::Key_Return, false, true, false},
        {Qt::Key_Enter, false, true, false},      {Qt::Key_Space, false, true, false},
        {Qt::Key_Menu, false, false, true},       {Qt::Key_Left, false, false, false},
        {Qt::Key_Backspace, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTvBackKey(c.key), c.back) << c.key;
        EXPECT_EQ(isTvSelectKey(c.key), c.select) << c.key;
        EXPECT_EQ(isTvMenuKey(c.key), c.menu) << c.key;
    }
}

} // namespace
} // namespace zelv
