// A poster cell of the category grid under the pointer on the desktop: its cover lies over the
// hover tile's shadow, so the cover keeps its own colours (without motion it does not grow, so its
// pixels compare with those it had before the pointer came).

#include "support/screens/interface_session.h"
#include "ui/widgets/ui_environment.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

TEST(PosterCellScreen, AHoveredCoverLiesOverItsShadow) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    UiEnvironment::instance().setReduceMotion(true);
    const std::unique_ptr<QQuickItem> scene(session.showScene(uR"(
import QtQuick
import Zelv.Ui
Rectangle {
    width: 400
    height: 400
    color: "#0B0C0F"
    PosterCell {
        objectName: "cell"
        x: 100
        y: 60
        width: 160
        height: 280
        index: 0
        cellTitle: "Film"
        artUrl: ""
        portrait: true
    }
}
)"_s));
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    session.move(QPoint(4, 4));
    session.settle();
    QQuickItem* cover = scene->findChild<QQuickItem*>(u"posterCover"_s);
    ASSERT_NE(cover, nullptr);
    const QRectF box = cover->mapRectToScene(QRectF(0, 0, cover->width(), cover->height()));
    // Away from the play badge in the middle.
    const QList<QPoint> points{QPoint(int(box.left() + 20), int(box.bottom() - 20)),
                               QPoint(int(box.right() - 20), int(box.bottom() - 20))};
    const QImage before = session.window()->grabWindow();

    session.move(session.centreOf(cover));
    QQuickItem* cell = scene->findChild<QQuickItem*>(u"cell"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        session.settle();
        auto* tile = cell->property("desktopTile").value<QQuickItem*>();
        return tile && tile->property("hovered").toBool();
    }));
    session.settle();
    const QImage after = session.window()->grabWindow();
    session.screenshot(u"poster-cell-hovered"_s);
    for (const QPoint& p : points) {
        const QColor was = before.pixelColor(p), now = after.pixelColor(p);
        EXPECT_LE(std::abs(was.lightness() - now.lightness()), 3)
            << was.name().toStdString() << " became " << now.name().toStdString();
    }
    UiEnvironment::instance().setReduceMotion(false);
}
