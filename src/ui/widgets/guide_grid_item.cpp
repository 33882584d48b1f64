#include "ui/widgets/guide_grid_item.h"

#include "ui/widgets/guide_grid_controller.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zelv {

namespace {

using R = GuideGridRules;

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
    const double l = at.left(), t = at.top(), w = at.width();
    bell.moveTo(l + w * 0.5, t + 1);
    bell.cubicTo(l + w * 0.85, t + 1, l + w * 0.82, t + w * 0.55, l + w * 0.92, t + w * 0.78);
    bell.lineTo(l + w * 0.08, t + w * 0.78);
    bell.cubicTo(l + w * 0.18, t + w * 0.55, l + w * 0.15, t + 1, l + w * 0.5, t + 1);
    p->drawPath(bell);
    p->drawEllipse(QPointF(l + w * 0.5, t + w * 0.88), 1.4, 1.4);
}

} // namespace

GuideGridItem::GuideGridItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(false);
    setAntialiasing(true);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(false);
}

GuideGridItem::~GuideGridItem() = default;

GuideGridController* GuideGridItem::controller() const {
    return m_controller;
}

void GuideGridItem::setController(GuideGridController* controller) {
    if (controller == m_controller) return;
    disconnect(m_rebuilt);
    disconnect(m_focus);
    disconnect(m_rowsChanged);
    m_controller = controller;
    if (controller) {
        m_rebuilt = connect(controller, &GuideGridController::rebuilt, this, [this] {
            m_elided.clear();
            update();
        });
        m_focus = connect(controller, &GuideGridController::focusChanged, this, [this] { update(); });
        m_rowsChanged =
            connect(controller, &GuideGridController::rowsChanged, this, [this](const QList<int>& rows) {
                for (int row : rows)
                    m_elided.remove(row);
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

void GuideGridItem::paint(QPainter* p) {
    ++m_paints;
    m_drawnTitles.clear();
    GuideGridController* c = m_controller;
    if (!c) return;
    const double w = width();
    const double h = height();
    const double rowH = c->rowHeight();
    const GuideWindow& window = c->window();
    const DateTime& now = c->buildNow();
    const bool translucent = c->translucent();

    p->setRenderHint(QPainter::Antialiasing, true);
    p->setRenderHint(QPainter::TextAntialiasing, true);

    // The rows in view, under the header.
    const double top = R::kHeaderHeight;
    p->save();
    p->setClipRect(QRectF(0, top, w, std::max(0.0, h - top)));
    const int first = std::max(0, int(std::floor(m_contentY / rowH)));
    const int last = std::min(c->count(), int(std::ceil((m_contentY + h - top) / rowH)));
    const QFont titleFont = fontOf(11, QFont::Medium);
    const QFont boldFont = fontOf(11, QFont::Bold);
    const QFont timeFont = fontOf(10, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF boldMetrics(boldFont);
    const QFontMetricsF timeMetrics(timeFont);
    const bool ring = m_showFocus && c->tvShell() && c->focusCell() >= 0;
    QRectF ringRect;
    for (int row = first; row < last; ++row) {
        const double y = top + row * rowH - m_contentY;
        p->fillRect(QRectF(0, y + rowH - 1, w, 1), R::kDivider);
        const QList<GuideGridController::Cell> cells = c->cellsAt(row);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const GuideCellLook& look = cells.at(i).look;
            const QRectF box = look.box.translated(-m_contentX, y);
            if (box.right() < 0 || box.left() > w) continue;
            p->setPen(QPen(look.border, 1));
            p->setBrush(look.background);
            const double radius = std::min({9.0, box.width() / 2, box.height() / 2});
            p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            if (ring && row == c->focusRow() && int(i) == c->focusCell()) ringRect = box;
            if (!look.showTitle) continue;
            const double markSpace = look.mark != GuideCellMark::none ? 14 : 0;
            const QRectF inner = box.adjusted(look.inset, 2, -look.inset, -2);
            const double textWidth = std::max(0.0, inner.width() - markSpace);
            const QString& title = cells.at(i).program.title();
            const QFontMetricsF& m = look.bold ? boldMetrics : titleMetrics;
            // Eliding measures the text: once per box and width until the next build.
            QHash<QString, QString>& rowElided = m_elided[row];
            const QString key = QString::number(i) + u'/' + QString::number(textWidth);
            auto kept = rowElided.find(key);
            if (kept == rowElided.end())
                kept = rowElided.insert(key, m.elidedText(title, Qt::ElideRight, textWidth));
            const QString& shown = *kept;
            const double lineH = std::ceil(m.height() * 1.15);
            const double timeH = look.showTime ? timeMetrics.height() : 0;
            const double blockTop = inner.top() + (inner.height() - lineH - timeH) / 2;
            p->setFont(look.bold ? boldFont : titleFont);
            p->setPen(R::kBright);
            p->drawText(QRectF(inner.left(), blockTop, textWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                        shown);
            // Drawn at least in part in view: what the viewer can read.
            m_drawnTitles.append(title);
            if (look.showTime) {
                p->setFont(timeFont);
                p->setPen(look.timeColor);
                p->drawText(
                    QRectF(inner.left(), blockTop + lineH, textWidth, timeH),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    timeMetrics.elidedText(cells.at(i).program.timeWindow(), Qt::ElideRight, textWidth));
            }
            if (look.mark != GuideCellMark::none) {
                double textUsed = m.horizontalAdvance(shown);
                if (look.showTime)
                    textUsed =
                        std::max(textUsed, timeMetrics.horizontalAdvance(cells.at(i).program.timeWindow()));
                textUsed = std::min(textWidth, textUsed);
                const QRectF markRect(inner.left() + textUsed + 2, box.center().y() - 6, 12, 12);
                if (look.mark == GuideCellMark::history)
                    drawHistoryMark(p, markRect, R::kAccent);
                else
                    drawBellMark(p, markRect, R::kNowLine);
            }
        }
    }
    // The now line, one vertical line across the rows.
    const double nowX = c->nowX() - m_contentX;
    if (nowX > -R::kNowLineWidth && nowX < w && last > first) {
        const double bottom = std::min(h, top + last * rowH - m_contentY);
        p->fillRect(QRectF(nowX, top, R::kNowLineWidth, bottom - top), R::kNowLine);
    }
    if (!ringRect.isNull()) {
        p->setPen(QPen(R::kBright, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(ringRect.adjusted(-1, -1, 1, 1), 4, 4);
    }
    p->restore();

    // The time header, on top.
    QColor header = R::kHeader;
    if (translucent) header.setAlphaF(0.72f);
    p->fillRect(QRectF(0, 0, w, top), header);
    const QFont tickFont = fontOf(11, QFont::DemiBold);
    p->setFont(tickFont);
    const int64_t step = 30LL * 60 * 1000000;
    const int64_t startUs = window.start.micros();
    const int64_t endUs = window.end.micros();
    const int64_t firstTick =
        std::max<int64_t>(0, int64_t(std::floor((m_contentX - R::kTickWidth) / (30 * R::kPxPerMinute))));
    for (int64_t n = firstTick;; ++n) {
        const int64_t at = startUs + n * step;
        if (at >= endUs) break;
        const DateTime tick = DateTime::fromMicros(at, false);
        const double x = R::xFor(window, tick) - m_contentX;
        if (x > w) break;
        p->setPen(R::isLocalMidnight(tick) ? R::kBright : R::kMuted);
        p->drawText(QRectF(x + 6, 0, R::kTickWidth - 6, top), Qt::AlignLeft | Qt::AlignVCenter,
                    R::slotLabel(now, tick));
    }
}

bool GuideGridItem::tapAt(double x, double y) {
    GuideGridController* c = m_controller;
    if (!c || y < R::kHeaderHeight) return false;
    const int row = int(std::floor((y - R::kHeaderHeight + m_contentY) / c->rowHeight()));
    if (row < 0 || row >= c->count()) return false;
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
    return box.intersected(QRectF(0, R::kHeaderHeight, width(), height() - R::kHeaderHeight));
}

} // namespace zelv
