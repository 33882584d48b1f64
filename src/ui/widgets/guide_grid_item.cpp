/*
 * Paints a scrolling programme timeline as tiles, one texture per row and stretch of time, and
 * then only moves those textures as the offsets change. Setters and controller signals record what
 * is stale and call update(). The work happens in updatePaintNode(), which drops stale tiles,
 * paints missing ones, places those in view and trims the leftovers. The tile tables live in
 * GridNode, while the item keeps the dirty marks and the elided texts. paint() runs the same span
 * routines straight into a painter. Drawing, hit testing and cellRect() share one mapping from
 * timeline to item coordinates, so a change to it must reach all of them.
 */
#include "ui/widgets/guide_grid_item.h"

#include "ui/widgets/guide_grid_controller.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGClipNode>
#include <QSGImageNode>
#include <QSGRectangleNode>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace zelv {

namespace {

using R = GuideGridRules;

// Starts from the application font to keep its family, and sizes in pixels so that text keeps its
// place in the fixed box layout whatever the logical DPI.
QFont fontOf(int pixelSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// The history mark: an open circle with an arrow head, 12 px.
void drawHistoryMark(QPainter* p, const QRectF& at, const QColor& colour) {
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QRectF ring = at.adjusted(1.5, 1.5, -1.5, -1.5);
    // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 100 degrees and sweeps 300, which leaves a gap between 40 and 100 degrees.
    p->drawArc(ring, 100 * 16, 300 * 16);
    p->drawLine(QPointF(ring.center().x(), ring.center().y() - 2.5), ring.center());
    p->drawLine(ring.center(), QPointF(ring.center().x() + 2, ring.center().y() + 1.5));
    QPainterPath head;
    head.moveTo(ring.left() + 0.5, ring.top() + 1);
    head.lineTo(ring.left() + 3.5, ring.top() + 1.5);
    head.lineTo(ring.left() + 1, ring.top() + 4.5);
    p->drawPath(head);
}

// The bell mark, 12 px.
void drawBellMark(QPainter* p, const QRectF& at, const QColor& colour) {
    p->setPen(Qt::NoPen);
    p->setBrush(colour);
    QPainterPath bell;
    // Heights are scaled by the width too, so the rectangle is expected to be square. At 12 wide
    // the clapper's centre lies 10.56 below the top and its radius of 1.4 ends at 11.96, just
    // inside.
    const double l = at.left(), t = at.top(), w = at.width();
    bell.moveTo(l + w * 0.5, t + 1);
    bell.cubicTo(l + w * 0.85, t + 1, l + w * 0.82, t + w * 0.55, l + w * 0.92, t + w * 0.78);
    bell.lineTo(l + w * 0.08, t + w * 0.78);
    bell.cubicTo(l + w * 0.18, t + w * 0.55, l + w * 0.15, t + 1, l + w * 0.5, t + 1);
    p->drawPath(bell);
    p->drawEllipse(QPointF(l + w * 0.5, t + w * 0.88), 1.4, 1.4);
}

// One tile's node, held while it is off view too (detached from the tree) so that a scroll back
// finds it drawn.
struct Tile {
    QSGImageNode* node = nullptr;
    // The GridNode frame number in which the tile was last placed. Zero never equals a current
    // frame, as the counter is raised to at least 1 before tiles are placed.
    uint64_t used = 0;
    bool attached = false;
};

// Row in the upper 32 bits, column in the lower 32. The column is cut to 32 bits first, so the
// sign bits of a negative one cannot run into the row: row 2, column -1 gives 0x00000002FFFFFFFF.
uint64_t tileKey(int row, int64_t column) {
    return (uint64_t(uint32_t(row)) << 32) | uint32_t(int32_t(column));
}

// Undoes the upper half of tileKey(), which lets dropRows() pick out a row's tiles without knowing
// their columns.
int tileRow(uint64_t key) {
    return int(uint32_t(key >> 32));
}

// The item's node: the rows' clip (the row tiles, the now line, the ring) under the header tiles.
class GridNode : public QSGNode {
public:
    // Sibling order is paint order: the clip comes first and the header tiles over it. Inside the
    // clip the now line lies over the row tiles, and the ring, appended later, over both.
    GridNode(QQuickWindow* window) {
        clip = new QSGClipNode;
        clip->setIsRectangular(true);
        clipGeometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
        clip->setGeometry(clipGeometry);
        // The clip node deletes the geometry, so clipGeometry is only a borrowed pointer for
        // resizing it later.
        clip->setFlag(QSGNode::OwnsGeometry);
        appendChildNode(clip);
        rowTiles = new QSGNode;
        clip->appendChildNode(rowTiles);
        nowLine = window->createRectangleNode();
        nowLine->setColor(R::kNowLine);
        clip->appendChildNode(nowLine);
        headerTiles = new QSGNode;
        appendChildNode(headerTiles);
    }
    // Detached tiles have no parent to delete them, so the two tables are their only owners and
    // must free them here.
    ~GridNode() override {
        // The attached ones go with the tree.
        for (const Tile& t : std::as_const(rows))
            if (!t.attached) delete t.node;
        for (const Tile& t : std::as_const(header))
            if (!t.attached) delete t.node;
    }

    // Frees one tile with its node and texture and returns the iterator after it, so that callers
    // can erase while they walk the table.
    static QHash<uint64_t, Tile>::iterator drop(QHash<uint64_t, Tile>& tiles, QSGNode* parent,
                                                QHash<uint64_t, Tile>::iterator it) {
        if (it->attached) parent->removeChildNode(it->node);
        delete it->node;
        return tiles.erase(it);
    }
    void dropAll() {
        for (auto it = rows.begin(); it != rows.end();)
            it = drop(rows, rowTiles, it);
        for (auto it = header.begin(); it != header.end();)
            it = drop(header, headerTiles, it);
    }
    // Walks the whole table, since a row may also hold detached tiles at columns scrolled out of
    // view, and those would come back with old contents.
    void dropRows(const QSet<int>& which) {
        for (auto it = rows.begin(); it != rows.end();)
            it = which.contains(tileRow(it.key())) ? drop(rows, rowTiles, it) : std::next(it);
    }
    // Tiles not used in this frame leave the tree; beyond the budget the longest unused go.
    void settle(QHash<uint64_t, Tile>& tiles, QSGNode* parent, qsizetype budget) {
        std::vector<std::pair<uint64_t, uint64_t>> idle;
        for (auto it = tiles.begin(); it != tiles.end(); ++it) {
            if (it->used == frame) continue;
            if (it->attached) {
                parent->removeChildNode(it->node);
                it->attached = false;
            }
            // Keys are gathered rather than iterators, since an erase from the hash can invalidate
            // iterators. With the frame number first in the pair, sorting puts the longest unused
            // tile in front.
            idle.emplace_back(it->used, it.key());
        }
        if (tiles.size() <= budget) return;
        std::sort(idle.begin(), idle.end());
        for (const auto& [used, key] : idle) {
            if (tiles.size() <= budget) break;
            drop(tiles, parent, tiles.find(key));
        }
    }

    QSGGeometry* clipGeometry = nullptr;
    QSGClipNode* clip = nullptr;
    QSGNode* rowTiles = nullptr;
    QSGRectangleNode* nowLine = nullptr;
    QSGImageNode* ring = nullptr;
    // The box size the ring texture was painted for; another size calls for a new texture.
    QSizeF ringSize;
    QSGNode* headerTiles = nullptr;
    QHash<uint64_t, Tile> rows;
    QHash<uint64_t, Tile> header;
    uint64_t frame = 0;
    // Zero until the first frame, so a new node differs from the window's ratio and starts with
    // everything marked dirty.
    double dpr = 0;
};

QImage tileImage(QSizeF size, double dpr) {
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

QSGImageNode* imageNode(QQuickWindow* window, const QImage& image) {
    QSGImageNode* node = window->createImageNode();
    node->setTexture(window->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    // Ties the texture's life to the node, so deleting a node is enough to free both.
    node->setOwnsTexture(true);
    // The image is made at device resolution, so nearest sampling keeps text crisp where linear
    // filtering would blend neighbouring pixels at fractional offsets.
    node->setFiltering(QSGTexture::Nearest);
    return node;
}

} // namespace

GuideGridItem::GuideGridItem(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag the scene graph does not call updatePaintNode() for the item.
    setFlag(ItemHasContents, true);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(false);
}

GuideGridItem::~GuideGridItem() = default;

GuideGridController* GuideGridItem::controller() const {
    return m_controller;
}

// Also accepts null, which leaves the item without signals; the next frame then removes its node.
// The old connections are cut first, so a former controller cannot mark tiles of the new one
// dirty.
void GuideGridItem::setController(GuideGridController* controller) {
    if (controller == m_controller) return;
    disconnect(m_rebuilt);
    disconnect(m_window);
    disconnect(m_focus);
    disconnect(m_rowsChanged);
    m_controller = controller;
    m_dirtyAll = true;
    m_elided.clear();
    if (controller) {
        // Appended rows and a new selection come without a new build: nothing drawn changes.
        m_rebuilt = connect(controller, &GuideGridController::rebuilt, this, [this] {
            // The seen revision is written in updatePaintNode() alone, so several rebuilds before
            // one frame still count as new. update() is called in either case, as appended rows
            // may have come into view.
            if (m_controller && m_controller->revision() != m_seenRevision) {
                m_dirtyAll = true;
                m_elided.clear();
            }
            update();
        });
        m_window = connect(controller, &GuideGridController::windowChanged, this, [this] {
            // Tile contents are painted at positions measured from the window's start, so a
            // changed window makes every tile stale, the header's included.
            m_dirtyAll = true;
            m_elided.clear();
            update();
        });
        m_focus = connect(controller, &GuideGridController::focusChanged, this, [this] { update(); });
        m_rowsChanged =
            connect(controller, &GuideGridController::rowsChanged, this, [this](const QList<int>& rows) {
                // Rows gather in a set until the next frame, so repeated signals cost one redraw.
                // The elided texts go as well, because their keys hold no title and would return
                // the old text.
                for (int row : rows) {
                    m_elided.remove(row);
                    m_dirtyRows.insert(row);
                }
                update();
            });
    }
    Q_EMIT controllerChanged();
    update();
}

void GuideGridItem::setContentX(double x) {
    if (x == m_contentX) return;
    m_contentX = x;
    Q_EMIT contentChanged();
    // No tile is marked dirty: the next frame places the tiles at the new offset and paints those
    // that have just come into view.
    update();
}

void GuideGridItem::setContentY(double y) {
    if (y == m_contentY) return;
    m_contentY = y;
    Q_EMIT contentChanged();
    update();
}

void GuideGridItem::setShowFocus(bool on) {
    if (on == m_showFocus) return;
    m_showFocus = on;
    Q_EMIT showFocusChanged();
    update();
}

bool GuideGridItem::tvFocusStop() const {
    return m_controller && m_controller->tvShell() && m_controller->count() > 0;
}

void GuideGridItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the picture unchanged in the item's own coordinates, whereas a new size
    // changes which rows and columns are in view.
    if (newGeometry.size() != oldGeometry.size()) update();
}

namespace {

// A half-open range. When nothing is in view, last can be equal to or below first, and loops from
// first to last then do not run.
struct RowsInView {
    int first = 0;
    int last = 0; // exclusive
};

// Rows start below the header, so only the height minus the header shows them. For example, with a
// 40 header, 60 rows, offset 130 and height 400, first is floor(130 / 60) = 2 and last is ceil(490
// / 60) = 9, giving rows 2 to 8.
RowsInView rowsInView(double contentY, double height, double rowH, int count) {
    const double top = R::kHeaderHeight;
    return {std::max(0, int(std::floor(contentY / rowH))),
            std::min(count, int(std::ceil((contentY + height - top) / rowH)))};
}

} // namespace

void GuideGridItem::drawRowSpan(QPainter* p, int row, double x, double width) {
    GuideGridController* c = m_controller;
    const double rowH = c->rowHeight();
    p->fillRect(QRectF(x, rowH - 1, width, 1), R::kDivider);
    const QFont titleFont = fontOf(11, QFont::Medium);
    const QFont boldFont = fontOf(11, QFont::Bold);
    const QFont timeFont = fontOf(10, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF boldMetrics(boldFont);
    const QFontMetricsF timeMetrics(timeFont);
    const QList<GuideGridController::Cell> cells = c->cellsAt(row);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const GuideCellLook& look = cells.at(i).look;
        const QRectF& box = look.box;
        // A box that crosses a tile edge is painted in full for both neighbours, and each image
        // cuts off what lies outside it, so the halves meet.
        if (box.right() < x || box.left() > x + width) continue;
        p->setPen(QPen(look.border, 1));
        p->setBrush(look.background);
        // Keeps the corners within half of the box: one 10 wide gets a radius of 5 instead of 9.
        const double radius = std::min({9.0, box.width() / 2, box.height() / 2});
        // Moves the outline in by half its one-unit pen, so that the border stays inside the box.
        p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (!look.showTitle) continue;
        // Two units of gap and a 12 wide mark. With an inner width of 100 the text gets 86, and a
        // mark after a full-width title spans 88 to 100.
        const double markSpace = look.mark != GuideCellMark::none ? 14 : 0;
        const QRectF inner = box.adjusted(look.inset, 2, -look.inset, -2);
        const double textWidth = std::max(0.0, inner.width() - markSpace);
        const QString& title = cells.at(i).program.title();
        const QFontMetricsF& m = look.bold ? boldMetrics : titleMetrics;
        // Eliding measures the text: once per box and width until the next build.
        QHash<QString, QString>& rowElided = m_elided[row];
        // The index and the width make the key, such as "3/86", so a box that spans several tiles
        // has its title measured once.
        const QString key = QString::number(i) + u'/' + QString::number(textWidth);
        auto kept = rowElided.find(key);
        if (kept == rowElided.end())
            kept = rowElided.insert(key, m.elidedText(title, Qt::ElideRight, textWidth));
        const QString& shown = *kept;
        const double lineH = std::ceil(m.height() * 1.15);
        const double timeH = look.showTime ? timeMetrics.height() : 0;
        // Centres the title and time as one block; without a time its height is zero and the title
        // is centred alone.
        const double blockTop = inner.top() + (inner.height() - lineH - timeH) / 2;
        p->setFont(look.bold ? boldFont : titleFont);
        p->setPen(R::kBright);
        p->drawText(QRectF(inner.left(), blockTop, textWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                    shown);
        if (look.showTime) {
            p->setFont(timeFont);
            p->setPen(look.timeColor);
            p->drawText(QRectF(inner.left(), blockTop + lineH, textWidth, timeH),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        timeMetrics.elidedText(cells.at(i).program.timeWindow(), Qt::ElideRight, textWidth));
        }
        if (look.mark != GuideCellMark::none) {
            double textUsed = m.horizontalAdvance(shown);
            if (look.showTime)
                textUsed =
                    std::max(textUsed, timeMetrics.horizontalAdvance(cells.at(i).program.timeWindow()));
            // The full time text may be wider than the room it was elided to, so the cap keeps the
            // mark from being pushed past its reserved space.
            textUsed = std::min(textWidth, textUsed);
            const QRectF markRect(inner.left() + textUsed + 2, box.center().y() - 6, 12, 12);
            if (look.mark == GuideCellMark::history)
                drawHistoryMark(p, markRect, R::kAccent);
            else
                drawBellMark(p, markRect, R::kNowLine);
        }
    }
}

void GuideGridItem::drawHeaderSpan(QPainter* p, double x, double width) const {
    GuideGridController* c = m_controller;
    const GuideWindow& window = c->window();
    const DateTime& now = c->buildNow();
    const double top = R::kHeaderHeight;
    QColor header = R::kHeader;
    // Rows are clipped to start below the header, so the reduced alpha shows what lies behind the
    // item, not rows sliding beneath.
    if (c->translucent()) header.setAlphaF(0.72f);
    p->fillRect(QRectF(x, 0, width, top), header);
    p->setFont(fontOf(11, QFont::DemiBold));
    const int64_t step = 30LL * 60 * 1000000;
    const int64_t startUs = window.start.micros();
    const int64_t endUs = window.end.micros();
    // Goes back by a label's width, so that a label starting in the previous tile is continued
    // here. If half an hour took 120 units and a label 90, the tile at 256 would start from
    // floor(166 / 120) = 1, and tick 2 at 240 would have its label cross the edge. The lower bound
    // of 0 keeps ticks from preceding the window's start.
    const int64_t firstTick =
        std::max<int64_t>(0, int64_t(std::floor((x - R::kTickWidth) / (30 * R::kPxPerMinute))));
    for (int64_t n = firstTick;; ++n) {
        const int64_t at = startUs + n * step;
        if (at >= endUs) break;
        const DateTime tick = DateTime::fromMicros(at, false);
        const double tickX = R::xFor(window, tick);
        if (tickX > x + width) break;
        p->setPen(R::isLocalMidnight(tick) ? R::kBright : R::kMuted);
        p->drawText(QRectF(tickX + 6, 0, R::kTickWidth - 6, top), Qt::AlignLeft | Qt::AlignVCenter,
                    R::slotLabel(now, tick));
    }
}

void GuideGridItem::drawRing(QPainter* p, const QRectF& ring) const {
    p->setPen(QPen(R::kBright, 2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(ring.adjusted(-1, -1, 1, 1), 4, 4);
}

// Callers test the result with isNull(), so each case without a ring returns a null rectangle. A
// box partly in view keeps its full size, and the clip around the rows cuts the ring.
QRectF GuideGridItem::ringRect() const {
    GuideGridController* c = m_controller;
    if (!c || !m_showFocus || !c->tvShell() || c->focusCell() < 0) return {};
    const RowsInView rows = rowsInView(m_contentY, height(), c->rowHeight(), c->count());
    const int row = c->focusRow();
    if (row < rows.first || row >= rows.last) return {};
    const QList<GuideGridController::Cell> cells = c->cellsAt(row);
    // The focus index is checked against the row's present cells before it is used, so an index
    // beyond them shows no ring.
    if (c->focusCell() >= cells.size()) return {};
    const QRectF box =
        cells.at(c->focusCell())
            .look.box.translated(-m_contentX, R::kHeaderHeight + row * c->rowHeight() - m_contentY);
    if (box.right() < 0 || box.left() > width()) return {};
    return box;
}

// Runs each frame from the cells rather than during drawing, because a frame that reuses its tiles
// paints no titles at all.
void GuideGridItem::collectDrawnTitles(int first, int last) {
    m_drawnTitles.clear();
    const double w = width();
    for (int row = first; row < last; ++row) {
        const QList<GuideGridController::Cell> cells = m_controller->cellsAt(row);
        for (const GuideGridController::Cell& cell : cells) {
            const QRectF box = cell.look.box.translated(-m_contentX, 0);
            // Shown at least in part: what the viewer can read.
            if (box.right() < 0 || box.left() > w || !cell.look.showTitle) continue;
            m_drawnTitles.append(cell.program.title());
        }
    }
}

void GuideGridItem::paint(QPainter* p) {
    GuideGridController* c = m_controller;
    if (!c) return;
    const double w = width();
    const double h = height();
    const double rowH = c->rowHeight();
    const double top = R::kHeaderHeight;
    const RowsInView rows = rowsInView(m_contentY, h, rowH, c->count());
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setRenderHint(QPainter::TextAntialiasing, true);
    p->save();
    // Keeps scrolled rows, the now line and the ring out of the header, as the clip node does for
    // the tiles.
    p->setClipRect(QRectF(0, top, w, std::max(0.0, h - top)));
    for (int row = rows.first; row < rows.last; ++row) {
        p->save();
        // Puts timeline x at the scroll offset and the row's top at 0, the coordinates
        // drawRowSpan() expects.
        p->translate(-m_contentX, top + row * rowH - m_contentY);
        drawRowSpan(p, row, m_contentX, w);
        p->restore();
    }
    const double nowX = c->nowX() - m_contentX;
    if (nowX > -R::kNowLineWidth && nowX < w && rows.last > rows.first) {
        const double bottom = std::min(h, top + rows.last * rowH - m_contentY);
        p->fillRect(QRectF(nowX, top, R::kNowLineWidth, bottom - top), R::kNowLine);
    }
    const QRectF ring = ringRect();
    if (!ring.isNull()) drawRing(p, ring);
    p->restore();
    p->save();
    p->translate(-m_contentX, 0);
    drawHeaderSpan(p, m_contentX, w);
    p->restore();
}

// Qt calls this while the GUI thread is blocked, even with a separate render thread, so item
// members and the controller are read here without a lock. The order matters: drop stale tiles,
// raise the frame number, place, then settle.
QSGNode* GuideGridItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* root = static_cast<GridNode*>(old);
    GuideGridController* c = m_controller;
    QQuickWindow* win = window();
    const double w = width();
    const double h = height();
    if (!c || !win || w <= 0 || h <= 0) {
        // Returning null gives up the old node, and deleting it is left to this function. The
        // node's destructor frees the detached tiles too.
        delete root;
        m_drawnTitles.clear();
        m_rowTilesShown = 0;
        return nullptr;
    }
    ++m_frames;
    if (!root) root = new GridNode(win);
    const double dpr = win->effectiveDevicePixelRatio();
    // Tiles painted for another pixel ratio have the wrong resolution, for instance after the
    // window moves to another screen.
    if (dpr != root->dpr) {
        root->dpr = dpr;
        m_dirtyAll = true;
    }
    if (c->revision() != m_seenRevision) {
        m_seenRevision = c->revision();
        m_dirtyAll = true;
    }
    if (m_dirtyAll) {
        // Dropped tiles are painted again only once they are placed, so stale rows out of view
        // cost nothing until they are scrolled to.
        root->dropAll();
    } else if (!m_dirtyRows.isEmpty()) {
        root->dropRows(m_dirtyRows);
    }
    m_dirtyAll = false;
    m_dirtyRows.clear();
    ++root->frame;

    const double top = R::kHeaderHeight;
    const double rowH = c->rowHeight();
    const double T = kTileWidth;
    const QRectF rowsArea(0, top, w, std::max(0.0, h - top));
    QSGGeometry::updateRectGeometry(root->clipGeometry, rowsArea);
    root->clip->setClipRect(rowsArea);
    // The geometry was changed in place, which the renderer does not notice without this mark.
    root->clip->markDirty(QSGNode::DirtyGeometry);

    const RowsInView rows = rowsInView(m_contentY, h, rowH, c->count());
    // With offset 300 and width 800 the range runs from floor(300 / 256) = 1 to ceil(1100 / 256) =
    // 5, so columns 1 to 4 cover 256 to 1280. Flooring also gives the right column for a negative
    // offset during an overshoot.
    const int64_t firstColumn = int64_t(std::floor(m_contentX / T));
    const int64_t lastColumn = int64_t(std::ceil((m_contentX + w) / T)); // exclusive
    // Finds or paints the tile for a key, attaches it if needed, stamps it with the current frame
    // and moves it. The draw callback runs only on a miss, which is why the drawn counters are
    // raised inside the callbacks.
    const auto place = [&](QHash<uint64_t, Tile>& tiles, QSGNode* parent, uint64_t key, const QRectF& at,
                           const std::function<void(QPainter*)>& draw) {
        auto it = tiles.find(key);
        if (it == tiles.end()) {
            QImage image = tileImage(at.size(), dpr);
            {
                // The inner scope ends the painter before the image is turned into a texture.
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setRenderHint(QPainter::TextAntialiasing, true);
                draw(&p);
            }
            it = tiles.insert(key, Tile{imageNode(win, image), 0, false});
        }
        if (!it->attached) {
            parent->appendChildNode(it->node);
            it->attached = true;
        }
        it->used = root->frame;
        // Skips the call for an unmoved tile, so that a frame without scrolling does not mark its
        // geometry dirty.
        if (it->node->rect() != at) it->node->setRect(at);
    };

    int shown = 0;
    for (int row = rows.first; row < rows.last; ++row) {
        const double y = top + row * rowH - m_contentY;
        for (int64_t column = firstColumn; column < lastColumn; ++column) {
            const double x = double(column) * T;
            place(root->rows, root->rowTiles, tileKey(row, column), QRectF(x - m_contentX, y, T, rowH),
                  [&](QPainter* p) {
                      // Shifts the timeline so that the tile's left edge falls at 0 in its image:
                      // column 3 starts at 768, which is then drawn at 0.
                      p->translate(-x, 0);
                      drawRowSpan(p, row, x, T);
                      ++m_rowTilesDrawn;
                  });
            ++shown;
        }
    }
    m_rowTilesShown = shown;
    int headerShown = 0;
    for (int64_t column = firstColumn; column < lastColumn; ++column) {
        const double x = double(column) * T;
        place(root->header, root->headerTiles, tileKey(0, column), QRectF(x - m_contentX, 0, T, top),
              [&](QPainter* p) {
                  p->translate(-x, 0);
                  drawHeaderSpan(p, x, T);
                  ++m_headerTilesDrawn;
              });
        ++headerShown;
    }
    // Kept off view: about a screen's worth, for a scroll back.
    root->settle(root->rows, root->rowTiles, 2 * qsizetype(shown) + 32);
    root->settle(root->header, root->headerTiles, 2 * qsizetype(headerShown) + 8);

    const double nowX = c->nowX() - m_contentX;
    if (nowX > -R::kNowLineWidth && nowX < w && rows.last > rows.first) {
        // The line ends with the last row when the rows do not fill the view.
        const double bottom = std::min(h, top + rows.last * rowH - m_contentY);
        root->nowLine->setRect(QRectF(nowX, top, R::kNowLineWidth, bottom - top));
    } else {
        // An empty rectangle hides the line while its node stays in the tree for later frames.
        root->nowLine->setRect(QRectF());
    }

    // The ring's texture is drawn again only when the focused box's size changes.
    const QRectF ring = ringRect();
    const QSizeF ringSize = ring.isNull() ? QSizeF() : ring.size();
    if (root->ring && (ring.isNull() || ringSize != root->ringSize)) {
        root->clip->removeChildNode(root->ring);
        delete root->ring;
        root->ring = nullptr;
    }
    if (!ring.isNull()) {
        // drawRing() widens the box by 1 and its 2 wide pen adds another 1, so the stroke reaches
        // 2 beyond the box; the third unit leaves room for smoothed edges.
        constexpr double kPad = 3;
        if (!root->ring) {
            QImage image = tileImage(ringSize + QSizeF(2 * kPad, 2 * kPad), dpr);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing, true);
                drawRing(&p, QRectF(QPointF(kPad, kPad), ringSize));
            }
            root->ring = imageNode(win, image);
            root->ringSize = ringSize;
            root->clip->appendChildNode(root->ring);
        }
        root->ring->setRect(ring.adjusted(-kPad, -kPad, kPad, kPad));
    }

    collectDrawnTitles(rows.first, rows.last);
    return root;
}

// Inverts the placement of the rows. With a 40 header, 60 rows and offset 130, a tap at y = 200
// gives floor(290 / 60) = 4, and row 4 is indeed drawn from 150 to 210.
bool GuideGridItem::tapAt(double x, double y) {
    GuideGridController* c = m_controller;
    if (!c || y < R::kHeaderHeight) return false;
    const int row = int(std::floor((y - R::kHeaderHeight + m_contentY) / c->rowHeight()));
    if (row < 0 || row >= c->count()) return false;
    // The lookup takes timeline coordinates, hence the added offset; a negative index means that
    // no box lies there.
    const int index = c->cellIndexAt(row, x + m_contentX);
    if (index < 0) return false;
    c->openCell(row, index);
    return true;
}

QRectF GuideGridItem::cellRect(int row, int index) const {
    GuideGridController* c = m_controller;
    if (!c) return {};
    const QList<GuideGridController::Cell> cells = c->cellsAt(row);
    if (index < 0 || index >= cells.size()) return {};
    const QRectF box = cells.at(index).look.box.translated(
        -m_contentX, R::kHeaderHeight + row * c->rowHeight() - m_contentY);
    // Cuts the box to the area below the header, so a partly scrolled box yields just its visible
    // part.
    return box.intersected(QRectF(0, R::kHeaderHeight, width(), height() - R::kHeaderHeight));
}

} // namespace zelv
