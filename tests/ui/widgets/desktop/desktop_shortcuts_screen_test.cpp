/*
 * Drives the program's real window with key presses and checks where the router ends up. One test
 * opens the window in four pairs of layout and size and checks that a drawn home page comes up,
 * another asks intentFor for the meaning of a key without any window, and the last two send keys
 * to a running session. The long desktop test is a single sequence: each step starts from the page
 * the step before it left, so its blocks cannot be reordered. Expected page changes are awaited
 * with waitFor, while keys that must change nothing are followed by a direct look at the path.
 */
#include "app/router/zelv_router.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/desktop/desktop_shortcuts.h"
#include "ui/widgets/ui_environment.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;
using test::ScreenOptions;

namespace {

// Compares every fourth pixel of every fourth row with the top left one, so one differing sample
// is enough to make the image count as drawn. A null image is blank as well, and returning early
// for it keeps pixel(0, 0) from reading outside the image.
bool isBlank(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first) return false;
    return true;
}

} // namespace

TEST(ScreenSession, OpensTheProgramsWindowInEachSizeAndLayout) {
    struct Case {
        QString layout;
        QSize size;
        UiEnvironment::Layout expected;
    };
    // Size and layout name decide together: "desktop" gives Phone at 412 wide but Desktop at 1280,
    // and 1920 by 1080 gives Desktop or Tv depending on the name alone.
    const QList<Case> cases = {
        {u"desktop"_s, {1280, 800}, UiEnvironment::Layout::Desktop},
        {u"desktop"_s, {412, 915}, UiEnvironment::Layout::Phone},
        {u"desktop"_s, {1920, 1080}, UiEnvironment::Layout::Desktop},
        {u"tv"_s, {1920, 1080}, UiEnvironment::Layout::Tv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.layout + u' ' + QString::number(c.size.width())).toStdString());
        // The session lives for one pass only, so its window is gone before the next case starts
        // with another layout.
        ScreenSession session({.layout = c.layout, .size = c.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        EXPECT_EQ(session.window()->size(), c.size);
        EXPECT_EQ(UiEnvironment::instance().layout(), c.expected);
        EXPECT_EQ(session.router().currentPath(), u"/home"_s);
        EXPECT_NE(session.find(u"HomeScreen"_s), nullptr);
        const QString shot =
            session.screenshot(u"home-%1-%2x%3"_s.arg(c.layout).arg(c.size.width()).arg(c.size.height()));
        ASSERT_FALSE(shot.isEmpty());
        const QImage image(shot);
        // The window's size is in logical pixels and the screenshot's in device pixels: at a ratio
        // of 2, a window of 412 by 915 must give an image of 824 by 1830.
        EXPECT_EQ(image.size(), c.size * session.window()->devicePixelRatio());
        EXPECT_FALSE(isBlank(image));
    }
}

TEST(DesktopShortcutsRules, ExactModifiersOnly) {
    using I = DesktopShortcuts::Intent;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        I intent;
    };
    // The keypad flag is ignored, so Control+Keypad+K still opens the search, whereas an added
    // Shift turns both Control+K and Escape into none.
    const QList<Case> cases = {
        {Qt::Key_K, Qt::ControlModifier, I::openSearch},
        {Qt::Key_F, Qt::ControlModifier, I::openSearch},
        {Qt::Key_K, Qt::ControlModifier | Qt::KeypadModifier, I::openSearch},
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, I::none},
        {Qt::Key_K, Qt::NoModifier, I::none},
        {Qt::Key_Comma, Qt::ControlModifier, I::openSettings},
        {Qt::Key_Escape, Qt::NoModifier, I::goBack},
        {Qt::Key_Escape, Qt::ShiftModifier, I::none},
        {Qt::Key_Left, Qt::AltModifier, I::goBack},
        {Qt::Key_Left, Qt::NoModifier, I::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopShortcuts::intentFor(c.key, c.mods), c.intent) << c.key << ' ' << c.mods.toInt();
}

TEST(DesktopShortcutsScreen, SearchAndBackInTheDesktopWindow) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ZelvRouter& router = session.router();

    // The focus lies inside the shortcuts, so the keys the page leaves reach them.
    ASSERT_NE(session.window()->activeFocusItem(), nullptr);
    // The walk starts at the focused item itself and climbs to the root; one match on the way is
    // enough.
    bool insideShortcuts = false;
    for (QQuickItem* p = session.window()->activeFocusItem(); p; p = p->parentItem())
        insideShortcuts = insideShortcuts || p->objectName() == u"DesktopShortcuts"_s;
    EXPECT_TRUE(insideShortcuts) << session.window()->activeFocusItem()->objectName().toStdString();
    // Control+Shift+K is no shortcut.
    session.key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(router.currentPath(), u"/home"_s);

    session.key(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/search"_s; }));
    // The search lies on top of the home page, which is what gives the Escape below something to
    // pop.
    EXPECT_TRUE(router.canPop());
    session.screenshot(u"shortcut-search"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/home"_s; }));

    // A message showing goes first, then the page.
    session.key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/search"_s; }));
    AppMessenger::instance().showMessage(u"Source saved"_s);
    session.key(Qt::Key_Escape);
    EXPECT_EQ(router.currentPath(), u"/search"_s);
    // The message may still be on its way out or already be gone when the key returns, so either
    // state passes.
    EXPECT_TRUE(AppMessenger::instance().leaving() || !AppMessenger::instance().visible());
    // Removes what is left of the message at once, so that the next Escape is for the page.
    AppMessenger::instance().clearNow();
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/home"_s; }));

    // Nothing to pop on a top-level page: nothing happens; the player leaves for home.
    session.key(Qt::Key_Escape);
    EXPECT_EQ(router.currentPath(), u"/home"_s);
    router.go(u"/cast"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/cast"_s; }));
    // Unlike the push further down, go leaves nothing beneath the page, so Escape reaches home
    // from here without a pop.
    ASSERT_FALSE(router.canPop());
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/home"_s; }));

    // An open dialog takes Escape: it closes, the page stays.
    router.push(u"/search"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/search"_s; }));
    auto* presenter = session.state()->dialogsObject();
    // Stays empty until the dialog is answered. The callback writes to it by reference, so it has
    // to outlive the wait for the answer.
    std::optional<AlertAnswer> answer;
    presenter->alert({.title = u"Update available"_s, .buttonLabel = u"OK"_s}).then([&](AlertAnswer a) {
        answer = a;
    });
    // The key must not be sent before the dialog shows, or Escape would pop the search page
    // instead.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"shellDialog"_s)->isVisible(); }));
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return answer.has_value(); }));
    // Escape is reported as a dismissal, not as a press of the OK button.
    EXPECT_EQ(answer, AlertAnswer::dismissed);
    EXPECT_EQ(router.currentPath(), u"/search"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return router.currentPath() == u"/home"_s; }));
}

TEST(DesktopShortcutsScreen, TheTelevisionLayoutBindsNone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.key(Qt::Key_K, Qt::ControlModifier);
    // Runs the events still queued after the key, so that a page change posted by it would show in
    // the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);
}
