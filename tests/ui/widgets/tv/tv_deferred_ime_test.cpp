/*
 * Sends keys to a TvDeferredIme without a window and checks when they move the focus and when they
 * belong to the text being edited. A first select turns deferral into editing; Back or a loss of
 * focus turns it back, so the steps within a test build on each other.
 */
#include "ui/widgets/tv/tv_deferred_ime.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/ui_environment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv {
namespace {

// The layout lives in a shared instance, so it is set before every test body and reset after it.
// The desktop test overrides it before it builds its object.
class TvDeferredImeTest : public testing::Test {
protected:
    void SetUp() override { UiEnvironment::instance().setLayout(UiEnvironment::Layout::Tv); }
    void TearDown() override { UiEnvironment::instance().reset(); }
};

TEST_F(TvDeferredImeTest, OffTheTelevisionNothingIsDeferred) {
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop);
    TvDeferredIme ime;
    EXPECT_FALSE(ime.deferred());
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Left), int(Qt::Key_Escape)})
        EXPECT_FALSE(ime.keyEvent(key, 0));
    // A direct request has no effect either, since nothing is deferred on the desktop.
    ime.beginEditing();
    EXPECT_FALSE(ime.editing());
}

TEST_F(TvDeferredImeTest, KeysOnTelevision) {
    TvDeferredIme ime;
    QSignalSpy moves(&ime, &TvDeferredIme::moveFocusRequested);
    EXPECT_TRUE(ime.deferred());
    // Left and Right leave the field; Back while not editing passes on.
    EXPECT_TRUE(ime.keyEvent(Qt::Key_Left, 0));
    EXPECT_TRUE(ime.keyEvent(Qt::Key_Right, 1));
    EXPECT_FALSE(ime.keyEvent(Qt::Key_Escape, 0));
    // An arrow's repeat asks for a move just as its key-down does; Escape adds none.
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves.at(0).at(0).toInt(), int(FocusDirection::Left));
    // A select repeat does not begin editing; its key-down does.
    EXPECT_TRUE(ime.keyEvent(Qt::Key_Return, 1));
    EXPECT_FALSE(ime.editing());
    EXPECT_TRUE(ime.keyEvent(Qt::Key_Return, 0));
    EXPECT_TRUE(ime.editing());
    EXPECT_FALSE(ime.deferred());
    // While editing, arrows and select belong to the field.
    EXPECT_FALSE(ime.keyEvent(Qt::Key_Left, 0));
    EXPECT_FALSE(ime.keyEvent(Qt::Key_Return, 0));
    // Still the two from before: Left during editing asked for no move.
    EXPECT_EQ(moves.size(), 2);
    // Back ends editing.
    EXPECT_TRUE(ime.keyEvent(Qt::Key_Escape, 0));
    EXPECT_FALSE(ime.editing());
}

TEST_F(TvDeferredImeTest, DisabledFieldStaysReadOnly) {
    TvDeferredIme ime;
    ime.setEnabled(false);
    // Select is reported as handled although it starts nothing.
    EXPECT_TRUE(ime.keyEvent(Qt::Key_Return, 0));
    EXPECT_FALSE(ime.editing());
    EXPECT_TRUE(ime.deferred());
}

TEST_F(TvDeferredImeTest, LeavingTheFieldEndsEditing) {
    TvDeferredIme ime;
    ime.beginEditing();
    ASSERT_TRUE(ime.editing());
    ime.focusChanged(false);
    EXPECT_FALSE(ime.editing());
    EXPECT_TRUE(ime.deferred());
}

} // namespace
} // namespace zelv
