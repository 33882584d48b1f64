/*
 * Paints a card's fill and border into an image and shows it through a single scene graph image
 * node. Setters and size changes mark the look dirty and request an update; updatePaintNode() then
 * fetches the image from imageFor() and hands it to the node as a texture. The image cache is
 * static and guarded by a mutex, while the dirty flag belongs to each item.
 */
#include "ui/widgets/card_frame.h"

#include <QCache>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>

namespace zelv {

CardFrame::CardFrame(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

namespace {

// Shared body of the setters. An equal value returns early, so rebinding the same look neither
// repaints nor signals.
template <typename T> void assign(T& field, const T& value, CardFrame* item, bool& dirty) {
    if (field == value) return;
    field = value;
    dirty = true;
    item->update();
    Q_EMIT item->lookChanged();
}

} // namespace

void CardFrame::setColor(const QColor& color) {
    assign(m_look.color, color, this, m_lookDirty);
}

void CardFrame::setGradientEnd(const QColor& color) {
    assign(m_look.gradientEnd, color, this, m_lookDirty);
}

void CardFrame::setRadius(double radius) {
    assign(m_look.radius, radius, this, m_lookDirty);
}

void CardFrame::setBorderColor(const QColor& color) {
    assign(m_look.borderColor, color, this, m_lookDirty);
}

void CardFrame::setBorderWidth(double width) {
    assign(m_look.borderWidth, width, this, m_lookDirty);
}

void CardFrame::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    // A card that only moves keeps its texture; the image depends on size, not position.
    if (now.size() != before.size()) {
        m_lookDirty = true;
        update();
    }
}

QImage CardFrame::imageFor(const Look& look, QSizeF size, double scale) {
    // Cards of a page come in a few looks and sizes; render threads of several windows share it.
    static QMutex mutex;
    static QCache<QString, QImage> cache(64);
    // Everything that affects the pixels has to be part of this key, or two different looks would
    // share an image. The gradient's validity is a field of its own because an invalid end colour
    // is written as 0, as is a valid, fully transparent black.
    const QString key =
        QStringLiteral("%1/%2/%3/%4/%5/%6x%7/%8")
            .arg(look.color.rgba())
            .arg(look.gradientEnd.isValid() ? look.gradientEnd.rgba() : 0)
            .arg(look.gradientEnd.isValid())
            .arg(look.radius)
            .arg(QString::number(look.borderWidth) + u'/' + QString::number(look.borderColor.rgba()))
            .arg(size.width())
            .arg(size.height())
            .arg(scale);
    // Held through the painting too, so a second thread asking for the same look waits and then
    // finds it cached. The hit is copied before the lock is released, as a later insert may evict
    // the cached object.
    QMutexLocker lock(&mutex);
    if (const QImage* hit = cache.object(key)) return *hit;
    // Rounded up so a partly covered edge pixel still fits: a width of 100.5 at scale 1.5 is
    // 150.75 and gives 151 pixels. The minimum of 1 avoids a null image.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))),
                       std::max(1, int(std::ceil(size.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QRectF box(QPointF(0, 0), size);
        // At most half the shorter side: a 40 by 20 box with radius 50 gets 10.
        const double radius = std::clamp(look.radius, 0.0, std::min(box.width(), box.height()) / 2);
        const bool gradient = look.gradientEnd.isValid();
        if (gradient || look.color.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(box, radius, radius);
            if (gradient) {
                QLinearGradient fill(box.topLeft(), box.topRight());
                fill.setColorAt(0, look.color);
                fill.setColorAt(1, look.gradientEnd);
                p.fillPath(path, fill);
            } else {
                p.fillPath(path, look.color);
            }
        }
        const double bw = std::min(look.borderWidth, std::min(box.width(), box.height()) / 2);
        if (bw > 0 && look.borderColor.alpha() > 0) {
            // Inside the edge, as a Rectangle's border lies.
            QPainterPath ring;
            ring.addRoundedRect(box, radius, radius);
            QPainterPath inner;
            // Reducing the radius by the border width keeps the ring equally thick around the
            // corners; a border wider than the radius gets square inner corners.
            const double r = std::max(0.0, radius - bw);
            inner.addRoundedRect(box.adjusted(bw, bw, -bw, -bw), r, r);
            p.fillPath(ring.subtracted(inner), look.borderColor);
        }
    }
    // The cache owns this heap copy; QImage shares its pixels, so nothing is duplicated.
    cache.insert(key, new QImage(image));
    return image;
}

QSGNode* CardFrame::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const QRectF box = boundingRect();
    if (box.width() <= 0 || box.height() <= 0 || !window()) {
        // The node owns its texture, so both go together. The next node created sets the dirty
        // flag and gets a texture again.
        delete node;
        return nullptr;
    }
    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // The software renderer gets the image at its own pixel size: a smooth filter would only
        // take it off the painter's plain copy onto the filtered path, spread over worker threads.
        node->setFiltering(software ? QSGTexture::Nearest : QSGTexture::Linear);
        m_lookDirty = true;
    }
    const double scale = window()->effectiveDevicePixelRatio();
    // In software the size snaps to whole device pixels: 100.3 at scale 1.5 is 150.45, becomes 150
    // and gives a width of 100.
    QSizeF size = box.size();
    // The software renderer draws a Rectangle to whole pixels; others blend a fractional edge.
    if (software)
        size = QSizeF(std::max(1.0, std::round(size.width() * scale)) / scale,
                      std::max(1.0, std::round(size.height() * scale)) / scale);
    if (m_lookDirty) {
        m_lookDirty = false;
        // The image is shared: the software renderer's texture holds it without a copy.
        node->setTexture(window()->createTextureFromImage(imageFor(m_look, size, scale)));
        // In texture pixels and not rounded up: for 150.75 in a 151 pixel image, the uncovered
        // quarter pixel is left out instead of being squeezed into the box.
        node->setSourceRect(QRectF(0, 0, size.width() * scale, size.height() * scale));
    }
    node->setRect(QRectF(box.topLeft(), size));
    return node;
}

} // namespace zelv
