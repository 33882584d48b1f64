// A shelf under HoverScrollRow in the real window: on the desktop the pointer over it brings the
// chevrons of the ends it can still scroll to, a chevron pages it by 0.8 of its width, a
// horizontal wheel or Shift with a vertical one scrolls it, and a plain vertical wheel scrolls
// the page instead; on the television it adds nothing.

#include "support/screens/interface_session.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScreenSession = zelv::test::InterfaceSession;

namespace {

// A page that scrolls vertically, holding one shelf of 30 cards 200 px wide (16 px margins,
// 10 px apart) under a hover row, and a tall filler below it.
const char* kShelfScene = R"(
import QtQuick
import Zelv.Ui

Flickable {
    id: page
    objectName: "page"
    width: 1280
    height: 800
    contentHeight: 3000
    Column {
        width: page.width
        Item { width: 1; height: 100 }
        HoverScrollRow {
            objectName: "hoverRow"
            width: page.width
            height: 200
            scrollList: shelf
            ListView {
                id: shelf
                objectName: "shelf"
                anchors.fill: parent
                orientation: ListView.Horizontal
                spacing: 10
                leftMargin: 16
                rightMargin: 16
                model: 30
                delegate: Rectangle {
                    width: 200
                    height: 200
                    color: cardMouse.containsMouse ? "#444" : "#222"
                    MouseArea { id: cardMouse; anchors.fill: parent; hoverEnabled: true }
                }
            }
        }
        Item { width: 1; height: 2700 }
    }
}
)";

void wheel(QQuickWindow* window, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

struct Scene {
    QQuickItem* page = nullptr;
    QQuickItem* row = nullptr;
    QQuickItem* shelf = nullptr;
    double offset() const { return row->property("offset").toDouble(); }
    double maxExtent() const { return row->property("maxExtent").toDouble(); }
    int mask() const { return row->property("chevronMask").toInt(); }
};

Scene show(ScreenSession& session) {
    Scene s;
    s.page = session.showScene(QString::fromUtf8(kShelfScene));
    if (!s.page) return s;
    s.row = session.find(u"hoverRow"_s);
    s.shelf = session.find(u"shelf"_s);
    session.settle();
    return s;
}

QQuickItem* visibleChevron(ScreenSession& session, const QString& name) {
    QQuickItem* item = session.find(name);
    return item && item->isVisible() ? item : nullptr;
}

} // namespace

TEST(HoverScrollRowScreen, OnTheDesktopChevronsPageAndTheWheelFollowsTheRules) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    Scene s = show(session);
    ASSERT_NE(s.page, nullptr) << session.failure().toStdString();
    ASSERT_NE(s.shelf, nullptr);
    // 30 cards of 200 px, 29 gaps of 10, two margins of 16, in 1280 px. The list's extent is an
    // estimate until its cards have laid out, so wait for the whole one.
    const double wholeExtent = 30 * 200 + 29 * 10 + 32 - 1280;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return s.maxExtent() == wholeExtent; })) << s.maxExtent();
    EXPECT_EQ(s.mask(), 0) << "no chevron before the pointer comes";

    // From off the shelf: a pointer already resting there (an earlier test) brings no entry.
    session.move({640, 700});
    session.settle();
    const QPoint overShelf = ScreenSession::centreOf(s.shelf);
    session.move(overShelf);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return s.mask() == 2; })) << s.mask();
    session.settle();
    EXPECT_NE(visibleChevron(session, u"shelfChevronForward"_s), nullptr);
    EXPECT_EQ(visibleChevron(session, u"shelfChevronBack"_s), nullptr);
    session.screenshot(u"hover-scroll-row-desktop"_s);

    // A chevron pages by 0.8 of the visible width; then both ends can scroll.
    session.click(visibleChevron(session, u"shelfChevronForward"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return s.offset() == 1024; })) << s.offset();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return s.mask() == 3; })) << s.mask();

    struct Case {
        const char* what;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        double shelfMove;
        bool pageMoves;
    };
    const Case cases[] = {
        {"a plain vertical wheel scrolls the page", {0, -120}, Qt::NoModifier, 0, true},
        {"Shift with a vertical wheel scrolls the shelf", {0, -120}, Qt::ShiftModifier, 120, false},
        {"a horizontal wheel scrolls the shelf", {-120, 0}, Qt::NoModifier, 120, false},
        {"back again", {120, 0}, Qt::NoModifier, -120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double shelfBefore = s.offset();
        const double pageBefore = s.page->property("contentY").toDouble();
        wheel(session.window(), ScreenSession::centreOf(s.shelf), c.angle, c.modifiers);
        session.settle();
        EXPECT_DOUBLE_EQ(s.offset() - shelfBefore, c.shelfMove);
        ScreenSession::waitFor([&] { return !s.page->property("moving").toBool(); }, 2000);
        const double pageMove = s.page->property("contentY").toDouble() - pageBefore;
        EXPECT_EQ(pageMove > 0, c.pageMoves) << pageMove;
        QMetaObject::invokeMethod(s.page, "cancelFlick");
        s.page->setProperty("contentY", 0);
        session.settle();
    }

    // At the end the wheel leaves the shelf alone, and the forward chevron goes.
    s.shelf->setProperty("contentX", s.shelf->property("contentX").toDouble() + s.maxExtent() - s.offset());
    ASSERT_DOUBLE_EQ(s.offset(), s.maxExtent());
    wheel(session.window(), ScreenSession::centreOf(s.shelf), {0, -120}, Qt::ShiftModifier);
    session.settle();
    EXPECT_DOUBLE_EQ(s.offset(), s.maxExtent());
    EXPECT_EQ(s.mask(), 1);

    // Leaving the shelf takes the chevrons away.
    session.move({640, 700});
    ASSERT_TRUE(ScreenSession::waitFor([&] { return s.mask() == 0; }));
}

TEST(HoverScrollRowScreen, OnTheTelevisionTheShelfIsLeftAsItIs) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    Scene s = show(session);
    ASSERT_NE(s.page, nullptr) << session.failure().toStdString();
    session.move(ScreenSession::centreOf(s.shelf));
    session.settle();
    EXPECT_EQ(s.mask(), 0);
    EXPECT_EQ(visibleChevron(session, u"shelfChevronForward"_s), nullptr);
}
