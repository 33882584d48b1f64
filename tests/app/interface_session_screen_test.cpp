// The screen fixture itself: an item a view deleted after the test found it (a delegate remade
// between the find and the click) fails the test with the reason, instead of being reached in
// freed memory.

#include "support/screens/interface_session.h"

#include <QQuickItem>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

const char* kScene = R"(
import QtQuick

Rectangle {
    width: 300
    height: 200
    color: "black"
    Column {
        Rectangle { objectName: "doomedRow"; width: 100; height: 40; color: "red" }
        Rectangle { objectName: "doomedRow"; width: 100; height: 40; color: "green" }
    }
}
)";

} // namespace

TEST(InterfaceSessionFixture, AnItemDeletedAfterItWasFoundFailsTheClickWithItsReason) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_NE(session.showScene(QString::fromUtf8(kScene)), nullptr) << session.failure().toStdString();
    QList<QQuickItem*> rows = session.findAll(u"doomedRow"_s);
    ASSERT_EQ(rows.size(), 2);
    QQuickItem* gone = rows.at(0);
    QQuickItem* kept = rows.at(1);
    EXPECT_FALSE(session.wentAway(gone));
    // As a view drops a delegate it made.
    delete gone;
    EXPECT_TRUE(session.wentAway(gone));
    EXPECT_FALSE(session.wentAway(kept));

    struct Use {
        const char* name;
        std::function<void()> run;
        const char* reason;
    };
    const Use uses[] = {
        {"click", [&] { session.click(gone); }, "the item to click went away"},
        {"waitStill", [&] { EXPECT_FALSE(session.waitStill(gone)); }, "the item to wait for went away"},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        EXPECT_NONFATAL_FAILURE(use.run(), use.reason);
    }

    // The row still there is clicked as before, and found again as a live one.
    session.click(kept);
    EXPECT_TRUE(session.waitStill(kept));
    const QList<QQuickItem*> again = session.findAll(u"doomedRow"_s);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.first(), kept);
    EXPECT_FALSE(session.wentAway(kept));
}
