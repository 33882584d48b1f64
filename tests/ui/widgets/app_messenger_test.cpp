/*
 * Drives AppMessenger through its life on a fake clock: a message shows, starts leaving on
 * timeout, dismissal or replacement, and is gone once kExitMs has passed. Time moves only through
 * advance(), so limits are tested to the millisecond without waiting. Each test declares the clock
 * before the messenger, so the clock outlives it.
 */
#include "ui/support/ui_test_env.h"
#include "ui/widgets/app_messenger.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv {
namespace {

// One message waits at most: "three" takes the place of "two", which is never shown. The first
// starts leaving as soon as another is queued.
TEST(AppMessenger, ThreeQuickMessagesShowTheFirstThenTheThird) {
    test::FakeUiClock clock;
    AppMessenger messenger(nullptr);
    QList<QString> shown;
    QObject::connect(&messenger, &AppMessenger::shown, [&] { shown.append(messenger.text()); });
    messenger.showMessage(QStringLiteral("one"));
    messenger.showMessage(QStringLiteral("two"));
    messenger.showMessage(QStringLiteral("three"));
    EXPECT_EQ(messenger.text(), QStringLiteral("one"));
    EXPECT_TRUE(messenger.leaving());
    clock.advance(AppMessenger::kExitMs);
    EXPECT_EQ(messenger.text(), QStringLiteral("three"));
    EXPECT_FALSE(messenger.leaving());
    EXPECT_EQ(shown, (QList<QString>{QStringLiteral("one"), QStringLiteral("three")}));
}

TEST(AppMessenger, ClosesByItselfAfterTheDisplayTime) {
    test::FakeUiClock clock;
    AppMessenger messenger(nullptr);
    QSignalSpy closed(&messenger, &AppMessenger::closed);
    const int id = messenger.showMessage(QStringLiteral("saved"), QStringLiteral("Undo"));
    EXPECT_EQ(messenger.actionLabel(), QStringLiteral("Undo"));
    // Stops 1 ms short to prove the message has not begun to leave early.
    clock.advance(AppMessenger::kDisplayMs - 1);
    EXPECT_TRUE(messenger.visible());
    EXPECT_FALSE(messenger.leaving());
    clock.advance(1);
    EXPECT_TRUE(messenger.leaving());
    clock.advance(AppMessenger::kExitMs);
    EXPECT_FALSE(messenger.visible());
    // Stops here unless there was exactly one signal, as at(0) needs an entry.
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), id);
}

TEST(AppMessenger, DismissLeavesAtOnce) {
    test::FakeUiClock clock;
    AppMessenger messenger(nullptr);
    messenger.showMessage(QStringLiteral("x"));
    messenger.dismiss();
    EXPECT_TRUE(messenger.leaving());
    clock.advance(AppMessenger::kExitMs);
    EXPECT_FALSE(messenger.visible());
    // A message shown while none is on screen appears at once.
    messenger.showMessage(QStringLiteral("y"));
    EXPECT_EQ(messenger.text(), QStringLiteral("y"));
}

} // namespace
} // namespace zelv
