/*
 * Paints two decorative items with QPainter: the window backdrop and the logo mark. Both express
 * their geometry as fractions of the item's size, so they scale without separate assets. The
 * backdrop lays an opaque gradient first and blends two elliptical glows over it.
 */
#include "ui/widgets/app_backdrop.h"

#include "ui/theme/app_tokens.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace zelv {

namespace {
// Draws a circle of radius rx and squashes it vertically by ry / rx, which turns the radial
// gradient into an ellipse. The early return also keeps that division from meeting a zero rx.
void glow(QPainter* painter, QPointF centre, QColor colour, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return;
    painter->save();
    painter->translate(centre);
    painter->scale(1.0, ry / rx);
    QRadialGradient gradient(QPointF(0, 0), rx);
    QColor clear = colour;
    clear.setAlpha(0);
    gradient.setColorAt(0.0, colour);
    // The colour has faded out by 62 % of the radius: with rx 950 the visible glow ends 589 px
    // from the centre.
    gradient.setColorAt(0.62, clear);
    gradient.setColorAt(1.0, clear);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(QPointF(0, 0), rx, rx);
    painter->restore();
}
} // namespace

AppBackdrop::AppBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Every pixel is painted opaque: the renderer then skips what lies under it and copies the
    // picture instead of blending it, a whole window's worth each frame in software.
    setOpaquePainting(true);
}

void AppBackdrop::paintBackdrop(QPainter* painter, double w, double h) {
    if (w <= 0 || h <= 0) return;
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0.0, QColor::fromRgba(0xFF101218));
    fill.setColorAt(0.38, QColor::fromRgba(tokens::kBackground));
    fill.setColorAt(1.0, QColor::fromRgba(0xFF08090C));
    // This fill must cover the whole rectangle with opaque colours, as the constructor promises
    // the renderer with setOpaquePainting.
    painter->fillRect(QRectF(0, 0, w, h), fill);
    painter->setRenderHint(QPainter::Antialiasing);
    glow(painter, QPointF(0.5 * w, -0.06 * h), QColor::fromRgba(0x38E11D48), 0.95 * w, 0.3 * h);
    glow(painter, QPointF(1.05 * w, 0.34 * h), QColor::fromRgba(0x2E8128B4), 0.62 * w, 0.24 * h);
}

void AppBackdrop::paint(QPainter* painter) {
    paintBackdrop(painter, width(), height());
}

AppLogo::AppLogo(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(m_size, m_size);
    setAntialiasing(true);
}

void AppLogo::setSize(double size) {
    // An unchanged size returns early, so no repaint or signal follows.
    if (m_size == size) return;
    m_size = size;
    setImplicitSize(size, size);
    update();
    Q_EMIT sizeChanged();
}

void AppLogo::paint(QPainter* painter) {
    // Uses the item's actual size, not m_size, and the shorter side keeps the mark square from the
    // top left corner. At 32 the corner radius is 7.04 and the triangle's tip lies at (23.68, 16).
    const double s = std::min(width(), height());
    if (s <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(tokens::kAccent));
    painter->drawRoundedRect(QRectF(0, 0, s, s), 0.22 * s, 0.22 * s);
    QPainterPath play;
    play.moveTo(0.38 * s, 0.28 * s);
    play.lineTo(0.74 * s, 0.5 * s);
    play.lineTo(0.38 * s, 0.72 * s);
    play.closeSubpath();
    painter->setBrush(Qt::white);
    painter->drawPath(play);
}

} // namespace zelv
