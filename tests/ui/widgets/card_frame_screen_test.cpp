// The card frame in the program's window looks as the Rectangles it stands for: a rounded
// horizontal gradient with a 1 px border inside its edge, the border painted with the fill or,
// over artwork, above it; at the sizes of the cards and rows.

#include "support/screens/interface_session.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Left: the Rectangles; right: the frames. "art" stands in for a poster between fill and border.
const char* kScene = R"(
import QtQuick
import Zelv.Ui

Rectangle {
    id: root
    required property real boxWidth
    required property real boxHeight
    required property real boxRadius
    required property bool art
    width: 2 * boxWidth + 60
    height: boxHeight + 40
    color: "#0B0C0F"
    Item {
        objectName: "reference"
        x: 20; y: 20
        width: root.boxWidth; height: root.boxHeight
        Rectangle {
            anchors.fill: parent
            radius: root.boxRadius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#1C1F28" }
                GradientStop { position: 1; color: Qt.tint(AppTheme.accent, "#B80B0C0F") }
            }
        }
        Rectangle { anchors.fill: parent; anchors.margins: 6; visible: root.art; color: "#3A7BD5" }
        Rectangle {
            anchors.fill: parent
            radius: root.boxRadius
            color: "transparent"
            border.width: 1
            border.color: "#14FFFFFF"
        }
    }
    Item {
        objectName: "frame"
        x: root.boxWidth + 40; y: 20
        width: root.boxWidth; height: root.boxHeight
        CardFrame {
            anchors.fill: parent
            radius: root.boxRadius
            color: "#1C1F28"
            gradientEnd: Qt.tint(AppTheme.accent, "#B80B0C0F")
            borderWidth: root.art ? 0 : 1
            borderColor: "#14FFFFFF"
        }
        Rectangle { anchors.fill: parent; anchors.margins: 6; visible: root.art; color: "#3A7BD5" }
        CardFrame {
            anchors.fill: parent
            visible: root.art
            radius: root.boxRadius
            borderWidth: 1
            borderColor: "#14FFFFFF"
        }
    }
}
)";

// The result of one comparison: how many pixels are off by more than the tolerance, and the
// largest difference found.
struct Difference {
    int pixels = 0;
    int largest = 0;
};

// Walks the bounds of the first image and reads the second at the same places, so both must have
// the same size. The caller asserts that beforehand.
Difference compare(const QImage& a, const QImage& b, int tolerance) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // A pixel's difference is that of its worst channel, with alpha left out. Differences
            // of 5, 0 and 12 in red, green and blue give 12.
            const int delta = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                        std::abs(p.blue() - q.blue())});
            // Taken before the tolerance test, so the largest value also reports differences too
            // small to be counted.
            d.largest = std::max(d.largest, delta);
            // The tolerance itself still passes: with 8, a difference of 8 is not counted and 9
            // is.
            if (delta > tolerance) ++d.pixels;
        }
    return d;
}

} // namespace

TEST(CardFrame, LooksAsTheRectanglesItReplaces) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    // The sizes include two edge cases: a height of 157.5, which ends in the middle of a pixel,
    // and a radius of 14 on a height of 20, more than the 10 that fit.
    struct Case {
        const char* name;
        double width, height, radius;
        bool art;
    } const cases[] = {
        {"portrait card", 148, 222, 14, false},
        {"portrait card over artwork", 148, 222, 14, true},
        {"landscape card of half a pixel", 280, 157.5, 14, false},
        {"row thumb", 88, 50, 9, false},
        {"radius past half the height", 60, 20, 14, false},
    };
    for (const Case& c : cases) {
        // These are the required properties of the scene's root. QML does not create the object if
        // one of them is missing.
        QQuickItem* scene = session.showScene(QString::fromUtf8(kScene), {{u"boxWidth"_s, c.width},
                                                                          {u"boxHeight"_s, c.height},
                                                                          {u"boxRadius"_s, c.radius},
                                                                          {u"art"_s, c.art}});
        ASSERT_NE(scene, nullptr) << session.failure().toStdString();
        session.settle();
        QQuickItem* reference = session.find(u"reference"_s);
        QQuickItem* frame = session.find(u"frame"_s);
        ASSERT_TRUE(reference && frame);
        // Both items are cut from one grab, so they share the same frame and the same scale.
        const QImage shot = session.window()->grabWindow();
        const qreal dpr = shot.devicePixelRatio();
        // Cuts an item out of the grab. Item positions are in logical pixels and the image is in
        // device pixels, hence the factor.
        const auto region = [&](QQuickItem* item) {
            const QPointF at = item->mapToScene(QPointF(0, 0));
            // Rounds outward to whole pixels so that a half-covered row is kept: at a ratio of 1,
            // y from 20 to 177.5 gives 158 rows.
            return shot.copy(QRectF(at * dpr, QSizeF(c.width, c.height) * dpr).toAlignedRect());
        };
        const QImage a = region(reference);
        const QImage b = region(frame);
        // Has to stop the test here, since the comparison reads both images with the same
        // coordinates.
        ASSERT_EQ(a.size(), b.size()) << c.name;
        // Inside, the same colours; only a few antialiased pixels of the rim may differ a little.
        const Difference d = compare(a, b, 8);
        // The perimeter in device pixels. The portrait card has 2 * (148 + 222) = 740, so 740 / 6
        // = 123 pixels may differ.
        const int rim = int(2 * (a.width() + a.height()));
        EXPECT_LE(d.pixels, rim / 6) << c.name << ": " << d.pixels << " pixels, largest " << d.largest;
        // Bounds each single pixel too, so a few strongly wrong ones cannot hide within the
        // allowed number.
        EXPECT_LE(d.largest, 32) << c.name;
        // The border shows: the top edge's middle is lighter than just inside it.
        const QColor edge = b.pixelColor(b.width() / 2, 0);
        // Three logical pixels down is past the 1 px border and still before the artwork, which
        // starts at 6. The sample is thus the plain fill in each case.
        const QColor inside = b.pixelColor(b.width() / 2, int(3 * dpr));
        // The border is white at low opacity (alpha 0x14), so it can only lighten the fill below
        // it.
        EXPECT_GT(edge.lightness(), inside.lightness()) << c.name;
        // Removed before the next round, so that the lookups by name do not find the items of the
        // previous case.
        delete scene;
    }
    session.screenshot(u"card-frame"_s);
}
