// The corner mini player in the program's own window at the television layout: a stand-in bar
// in the corner area over the page and focusable boxes around it. It moves one frame after the
// focus does: to the bottom left from a tile near the bottom right, to the top right from a wide
// row along the bottom, back to the bottom right for a large element or no focus, and nowhere
// for focus on its own bar; several moves within one frame relocate once.

#include "support/screens/interface_session.h"
#include "ui/widgets/tv/tv_corner_mini_player.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zelv::test {
namespace {

using namespace Qt::StringLiterals;
using C = TvMiniPlayerCorner;

constexpr const char* kScene = R"(
import QtQuick
import Zelv.Ui
Item {
    width: 1920
    height: 1080
    Rectangle { objectName: "tileTopLeft"; x: 100; y: 100; width: 300; height: 200; color: "#334" }
    Rectangle { objectName: "tileBottomRight"; x: 1500; y: 800; width: 300; height: 200; color: "#343" }
    Rectangle { objectName: "rowAlongTheBottom"; x: 0; y: 820; width: 1920; height: 180; color: "#433"; opacity: 0.6 }
    Rectangle { objectName: "large"; x: 200; y: 100; width: 1400; height: 700; color: "#222"; opacity: 0.4 }
    TvCornerMiniPlayer {
        objectName: "cornerArea"
        anchors.fill: parent
        margin: 8
        Rectangle {
            objectName: "bar"
            width: 400
            height: 250
            radius: 12
            color: "steelblue"
        }
    }
}
)";

TEST(TvCornerMiniPlayerScreen, KeepsOutOfTheFocussWay) {
    InterfaceSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickItem* scene = session.showScene(QString::fromUtf8(kScene));
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    session.settle();
    auto* state = session.find(u"cornerArea"_s)->findChild<TvCornerMiniPlayerState*>();
    ASSERT_NE(state, nullptr);
    const auto focusOn = [&](const QString& name) {
        QQuickItem* item = session.find(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        if (item) item->forceActiveFocus();
    };
    const auto settleOn = [&](C corner) {
        return InterfaceSession::waitFor([&] { return state->corner() == corner; }, 5000);
    };

    focusOn(u"tileBottomRight"_s);
    EXPECT_TRUE(settleOn(C::bottomLeft)) << toName(state->corner()).toStdString();
    session.settle();
    session.screenshot(u"tv-corner-mini-player-bottom-left"_s);

    focusOn(u"rowAlongTheBottom"_s);
    EXPECT_TRUE(settleOn(C::topRight)) << toName(state->corner()).toStdString();

    // Its own bar: it stays where it is.
    focusOn(u"bar"_s);
    session.settle();
    session.settle();
    EXPECT_EQ(state->corner(), C::topRight);

    focusOn(u"large"_s);
    EXPECT_TRUE(settleOn(C::bottomRight)) << "over 40 % of the area";

    // Three moves in one frame: one relocation, for the last focus.
    focusOn(u"tileBottomRight"_s);
    session.settle();
    ASSERT_TRUE(settleOn(C::bottomLeft));
    session.settle();
    const int before = state->relocations();
    focusOn(u"tileTopLeft"_s);
    focusOn(u"large"_s);
    focusOn(u"rowAlongTheBottom"_s);
    EXPECT_TRUE(settleOn(C::topRight));
    session.settle();
    EXPECT_EQ(state->relocations(), before + 1);

    // The focus leaves the row: nothing near a corner holds it, the bottom right.
    if (QQuickItem* focus = session.window()->activeFocusItem()) focus->setFocus(false);
    EXPECT_TRUE(settleOn(C::bottomRight)) << toName(state->corner()).toStdString();
    delete scene;
}

} // namespace
} // namespace zelv::test
