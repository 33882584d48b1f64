// The availability line in the program's window: an empty label takes no space; a label shows
// as one muted 13 px text 8 px below what stands above it.

#include "support/screens/interface_session.h"

#include <QFont>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The Column sets no spacing and skips invisible children, so whatever lies between "above" and
// "below" comes from the availability line alone.
const char* kScene = R"(
import QtQuick
import Zelv.Ui

Column {
    width: 600
    property string label
    Text { objectName: "above"; text: "A Film"; color: "white" }
    VodAvailabilityLine { objectName: "availability"; width: parent.width; text: parent.label }
    Text { objectName: "below"; text: "Plot"; color: "white" }
}
)";

} // namespace

TEST(VodAvailabilityLine, AnEmptyLabelTakesNoSpace) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    struct Case {
        QString label;
        bool shown;
    };
    for (const Case& c :
         {Case{u""_s, false}, Case{u"Audio: English, German · Subtitles: English · Up to 4K"_s, true}}) {
        QQuickItem* scene = session.showScene(QString::fromUtf8(kScene), {{u"label"_s, c.label}});
        ASSERT_NE(scene, nullptr) << session.failure().toStdString();
        // A Column places its children when the scene is polished, so positions are read only
        // after settling.
        session.settle();
        QQuickItem* line = session.find(u"availability"_s);
        QQuickItem* above = session.find(u"above"_s);
        QQuickItem* below = session.find(u"below"_s);
        ASSERT_TRUE(line && above && below);
        EXPECT_EQ(line->isVisible(), c.shown);
        // From the bottom of the upper text to the top of the lower one. A hidden line leaves 0; a
        // shown one adds its 8 px padding plus the text's height, which depends on the font, so
        // only "more than 8" is checked.
        const qreal gap = below->y() - (above->y() + above->height());
        if (c.shown) {
            EXPECT_EQ(line->property("topPadding").toReal(), 8);
            EXPECT_EQ(line->property("font").value<QFont>().pixelSize(), 13);
            EXPECT_GT(gap, 8);
            session.screenshot(u"vod-availability-line"_s);
        } else {
            EXPECT_EQ(gap, 0);
        }
        // Both passes use the same object names, so the old scene goes before the next is built.
        delete scene;
    }
}
