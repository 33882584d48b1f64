// The guide grid's timeline in a real window: rows and the header are drawn in tiles kept
// across frames. A scroll draws only the tiles that came into view, a scroll back none, new
// programmes for a row draw that row's tiles again and a new build all of them; after every
// step the frame shows what drawing the view afresh shows (tiles in place, none stale, the
// rows clipped under the header, the now line and the television ring on top).

#include "support/screens/interface_session.h"
#include "ui/widgets/guide_grid_controller.h"
#include "ui/widgets/guide_grid_item.h"

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

constexpr int kChannels = 40;
constexpr int kWidth = 700;
constexpr int kHeight = 300;

const char* kScene = R"(
import QtQuick
import Zelv.Ui
Rectangle {
    color: "black"
    width: 700
    height: 300
    property alias cells: cells
    GuideGridItem { id: cells; anchors.fill: parent }
}
)";

MediaItem channel(int i) {
    const QString id = u"c"_s + QString::number(i);
    MediaItem::Data d{.id = id,
                      .title = u"Channel "_s + QString::number(i),
                      .playUrl = u"http://127.0.0.1/"_s + id,
                      .kind = MediaKind::live};
    d.sourceId = u"src"_s;
    d.streamId = id;
    return MediaItem(d);
}

// The share of pixels where a channel differs by more than the tolerance.
double differingShare(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance)
                ++differing;
    }
    return double(differing) / double(qint64(x.width()) * x.height());
}

// Half-hour programmes over the whole window, named by row and slot.
QList<EpgProgram> day(int row, const DateTime& from, const QString& prefix = u"P"_s) {
    QList<EpgProgram> out;
    for (int slot = 0; slot < 36; ++slot)
        out.append(EpgProgram({.channelId = u"g"_s,
                               .title = prefix + QString::number(row) + u'.' + QString::number(slot),
                               .start = from.addSeconds(int64_t(slot) * 1800),
                               .end = from.addSeconds(int64_t(slot + 1) * 1800)}));
    return out;
}

class GuideGridTiles : public ::testing::Test {
protected:
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone::utc()); }
    void TearDown() override { DateTime::resetLocalZone(); }

    GuideGridLookups lookups() {
        GuideGridLookups l;
        l.now = [this] { return now; };
        l.guideFor = [this](const MediaItem& c, const DateTime&, const DateTime&) {
            return guide.value(c.id());
        };
        return l;
    }

    // The frame's pixels over the item, and the view drawn afresh over the scene's black.
    static QImage shown(QQuickWindow* window, GuideGridItem* cells) {
        const QImage frame = window->grabWindow();
        const QPoint at = cells->mapToScene(QPointF(0, 0)).toPoint();
        return frame.copy(QRect(at, QSize(kWidth, kHeight))).convertToFormat(QImage::Format_ARGB32);
    }
    static QImage drawnAfresh(GuideGridItem* cells) {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        cells->paint(&painter);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    DateTime now = DateTime::local(2026, 12, 17, 14, 10);
    QHash<QString, QList<EpgProgram>> guide;
};

TEST_F(GuideGridTiles, ScrollsMoveTheTilesAndOnlyChangesDrawThemAgain) {
    ScreenSession session({.layout = u"desktop"_s, .size = {1280, 800}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    QQuickWindow* window = session.window();

    GuideGridController controller;
    controller.setLookups(lookups());
    QList<MediaItem> list;
    for (int i = 0; i < kChannels; ++i)
        list.append(channel(i));
    controller.setChannels(list);
    // The window at the test's instant: 08:00 to 02:00; the boxes are read when drawn.
    const DateTime from = controller.window().start;
    ASSERT_EQ(from, DateTime::local(2026, 12, 17, 8, 0));
    for (int i = 0; i < kChannels; ++i)
        guide[list.at(i).id()] = day(i, from);
    QQuickItem* scene = session.showScene(QString::fromUtf8(kScene));
    ASSERT_NE(scene, nullptr) << session.failure().toStdString();
    auto* cells = scene->property("cells").value<GuideGridItem*>();
    ASSERT_NE(cells, nullptr);
    cells->setController(&controller);
    session.settle();

    // The view: rows 0-6 under the 28 px header (44 px rows) and three 256 px columns.
    QImage frame = shown(window, cells);
    EXPECT_EQ(cells->rowTilesShown(), 7 * 3);
    EXPECT_EQ(cells->rowTilesDrawn(), 7 * 3);
    EXPECT_EQ(cells->headerTilesDrawn(), 3);
    EXPECT_TRUE(cells->drawnTitles().contains(u"P0.0"_s));
    QImage black(frame.size(), QImage::Format_ARGB32);
    black.fill(Qt::black);
    EXPECT_GT(differingShare(frame, black, 24), 0.1) << "boxes are drawn";
    EXPECT_LT(differingShare(frame, drawnAfresh(cells), 24), 0.002);

    struct Step {
        const char* what;
        std::function<void()> act;
        int rowTiles;
        int headerTiles;
        QString title;
    };
    const Step steps[] = {
        {"a row down", [&] { cells->setContentY(44); }, 3, 0, u"P7.0"_s},
        {"an hour right", [&] { cells->setContentX(144); }, 7, 1, u"P1.9"_s},
        {"off the rows' edges, a row in part under the header", [&] { cells->setContentY(100); }, 4, 0,
         u"P8.3"_s},
        {"back to the start",
         [&] {
             cells->setContentX(0);
             cells->setContentY(0);
         },
         0, 0, u"P0.0"_s},
        {"new programmes for row 2",
         [&] {
             guide[u"c2"_s] = day(2, from, u"New "_s);
             controller.refreshArrivedProgrammes();
         },
         3, 0, u"New 2.0"_s},
        {"programmes arrived, none new for the rows", [&] { controller.refreshArrivedProgrammes(); }, 0, 0,
         u"New 2.1"_s},
        {"appended rows", [&] { controller.appendChannels({channel(kChannels)}); }, 0, 0, u"P6.0"_s},
        {"a new build", [&] { controller.setTranslucent(true); }, 7 * 3, 3, u"P0.0"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int rowsBefore = cells->rowTilesDrawn();
        const int headerBefore = cells->headerTilesDrawn();
        step.act();
        frame = shown(window, cells);
        EXPECT_EQ(cells->rowTilesDrawn() - rowsBefore, step.rowTiles);
        EXPECT_EQ(cells->headerTilesDrawn() - headerBefore, step.headerTiles);
        EXPECT_TRUE(cells->drawnTitles().contains(step.title))
            << cells->drawnTitles().join(u", "_s).toStdString();
        const double off = differingShare(frame, drawnAfresh(cells), 24);
        EXPECT_LT(off, 0.002);
        if (off >= 0.002) session.screenshot(u"guide-grid-tiles-"_s + QString::fromUtf8(step.what));
    }
    EXPECT_FALSE(cells->drawnTitles().contains(u"P2.0"_s));

    // On the television: the ring moves over the tiles, which are not drawn again.
    controller.setTvShell(true);
    controller.focusChannelRow(0);
    ASSERT_TRUE(controller.moveFocus(3)); // into the timeline
    const QImage plain = drawnAfresh(cells);
    cells->setShowFocus(true);
    frame = shown(window, cells);
    EXPECT_GT(differingShare(frame, plain, 24), 0.0) << "the ring shows";
    EXPECT_LT(differingShare(frame, drawnAfresh(cells), 24), 0.002);
    const int drawn = cells->rowTilesDrawn();
    const struct {
        const char* what;
        int direction;
    } moves[] = {{"right", 3}, {"right", 3}, {"down", 1}, {"left", 2}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        ASSERT_TRUE(controller.moveFocus(move.direction));
        frame = shown(window, cells);
        EXPECT_EQ(cells->rowTilesDrawn(), drawn);
        EXPECT_LT(differingShare(frame, drawnAfresh(cells), 24), 0.002);
    }
    EXPECT_EQ(controller.focusRow(), 1);
    EXPECT_EQ(controller.focusCell(), 1);
    cells->setShowFocus(false);
    frame = shown(window, cells);
    EXPECT_EQ(cells->rowTilesDrawn(), drawn);
    EXPECT_LT(differingShare(frame, drawnAfresh(cells), 24), 0.002);

    delete scene;
}

} // namespace
