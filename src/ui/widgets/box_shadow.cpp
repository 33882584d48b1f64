/*
 * Paints a soft rounded shadow by stretching nine pieces of one small square patch over the item.
 * patchFor() draws the shape's coverage, blurs it, tints it and caches the result by look, not by
 * item size, so items of different sizes share a patch. The item's bounds include the fade: the
 * box that casts the shadow lies extent() inside each edge. A changed look property emits
 * lookChanged, which schedules a repaint.
 */
#include "ui/widgets/box_shadow.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelv {

namespace {

// A Gaussian is almost nil past three sigmas. Sigma 4 gives 12, as far as three box passes of
// radius 4 carry a pixel.
int reachFor(double blur) {
    return int(std::ceil(3 * BoxShadowItem::sigmaFor(blur)));
}

// Three box passes in each direction approximate a Gaussian of the given sigma.
void blurCoverage(std::vector<int>& alpha, int w, int h, double sigma) {
    if (sigma <= 0) return;
    // At least 1, so a small positive sigma such as 0.3 still softens the edge.
    const int r = std::max(1, int(std::lround(sigma)));
    std::vector<int> tmp(alpha.size());
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            // Lets one loop body serve rows and columns: with w 10, o 2 and i 3 it gives 23 across
            // and 32 down.
            auto index = [&](int i) { return horizontal ? size_t(o) * w + i : size_t(i) * w + o; };
            // Starts as the window around cell 0, with the border cell repeated for positions
            // outside the line.
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += alpha[index(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                tmp[index(i)] = sum / (2 * r + 1);
                // Slides the window by one cell, so the cost does not grow with r. With r 2 and i
                // 3 it adds cell 6 and drops cell 1. It must read alpha, not tmp, which already
                // holds averages.
                sum += alpha[index(std::min(i + r + 1, inner - 1))] - alpha[index(std::max(i - r, 0))];
            }
        }
        // The next pass reads this one's result, and the last result ends up in the caller's
        // vector.
        alpha.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

} // namespace

BoxShadowItem::BoxShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &BoxShadowItem::lookChanged, this, [this] { update(); });
}

void BoxShadowItem::setColor(const QColor& color) {
    if (m_color == color) return;
    m_color = color;
    Q_EMIT lookChanged();
}

void BoxShadowItem::setBlur(double blur) {
    if (m_blur == blur) return;
    m_blur = blur;
    Q_EMIT lookChanged();
}

void BoxShadowItem::setSpread(double spread) {
    if (m_spread == spread) return;
    m_spread = spread;
    Q_EMIT lookChanged();
}

void BoxShadowItem::setRadius(double radius) {
    if (m_radius == radius) return;
    m_radius = radius;
    Q_EMIT lookChanged();
}

void BoxShadowItem::setOutsideOnly(bool on) {
    if (m_outsideOnly == on) return;
    m_outsideOnly = on;
    Q_EMIT lookChanged();
}

double BoxShadowItem::extent() const {
    return m_spread + reachFor(m_blur);
}

BoxShadowItem::Patch BoxShadowItem::patchFor(const QColor& color, double blur, double spread, double radius) {
    static QCache<QString, Patch> cache(64);
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(color.rgba()).arg(blur).arg(spread).arg(radius);
    // Returned as a copy, since a later insert may evict and delete the entry; the pixels are
    // shared, so the copy is cheap.
    if (const Patch* hit = cache.object(key)) return *hit;
    const int reach = reachFor(blur);
    // A negative spread larger than the radius gives square corners, not a negative radius.
    const double corner = std::max(0.0, radius + spread);
    // The shape starts reach pixels in and its fade runs as far inwards again, then comes the
    // curve. Reach 12 and corner 8 give a border of 33 and a size of 67, leaving a single middle
    // pixel at index 33 that can be stretched.
    const int border = 2 * reach + int(std::ceil(corner)) + 1;
    const int size = 2 * border + 1;
    // Coverage first, blurred, then tinted with the colour.
    QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(reach, reach, size - 2 * reach, size - 2 * reach), corner, corner);
        p.fillPath(path, Qt::black);
    }
    std::vector<int> coverage(size_t(size) * size);
    for (int y = 0; y < size; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < size; ++x)
            coverage[size_t(y) * size + x] = qAlpha(line[x]);
    }
    blurCoverage(coverage, size, size, sigmaFor(blur));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    const QRgb rgba = color.rgba();
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // Colour alpha 128 with coverage 100 gives 50. The channels are then premultiplied, as
            // the image format requires.
            const int a = qAlpha(rgba) * coverage[size_t(y) * size + x] / 255;
            line[x] = qPremultiply(qRgba(qRed(rgba), qGreen(rgba), qBlue(rgba), a));
        }
    }
    auto* patch = new Patch{image, border};
    // The cache takes ownership. Each entry costs 1 of 64, so the new patch is not evicted by its
    // own insert and can still be read below.
    cache.insert(key, patch);
    return *patch;
}

void BoxShadowItem::paint(QPainter* painter) {
    if (m_color.alpha() == 0 || width() <= 0 || height() <= 0) return;
    const Patch patch = patchFor(m_color, m_blur, m_spread, m_radius);
    const int b = patch.border;
    const QRectF target = boundingRect();
    const int s = patch.image.width();
    // In an item narrower than two borders the corners shrink to meet in the middle: width 50 with
    // border 33 gives 25 each and leaves nothing for the strips between them.
    const double bw = std::min<double>(b, target.width() / 2);
    const double bh = std::min<double>(b, target.height() / 2);
    auto piece = [&](QRectF dst, QRect src) { painter->drawImage(dst, patch.image, src); };
    const double l = target.left(), t = target.top(), r = target.right(), btm = target.bottom();
    piece(QRectF(l, t, bw, bh), QRect(0, 0, b, b));
    piece(QRectF(r - bw, t, bw, bh), QRect(s - b, 0, b, b));
    piece(QRectF(l, btm - bh, bw, bh), QRect(0, s - b, b, b));
    piece(QRectF(r - bw, btm - bh, bw, bh), QRect(s - b, s - b, b, b));
    // Edges stretch a strip one pixel thick, and the centre a single pixel, so the fade keeps its
    // depth at any item size.
    piece(QRectF(l + bw, t, target.width() - 2 * bw, bh), QRect(b, 0, 1, b));
    piece(QRectF(l + bw, btm - bh, target.width() - 2 * bw, bh), QRect(b, s - b, 1, b));
    piece(QRectF(l, t + bh, bw, target.height() - 2 * bh), QRect(0, b, b, 1));
    piece(QRectF(r - bw, t + bh, bw, target.height() - 2 * bh), QRect(s - b, b, b, 1));
    piece(QRectF(l + bw, t + bh, target.width() - 2 * bw, target.height() - 2 * bh), QRect(b, b, 1, 1));
    if (m_outsideOnly) {
        const double e = extent();
        // Takes off spread as well as reach, which gives back the box before spreading: spread 2
        // and reach 12 turn a width of 128 into 100.
        const QRectF hole = target.adjusted(e, e, -e, -e);
        if (hole.width() > 0 && hole.height() > 0) {
            // Clear erases the shadow already painted under the box, so a translucent box does not
            // show it through. The item paints into its own surface, so what lies behind is
            // untouched.
            painter->setCompositionMode(QPainter::CompositionMode_Clear);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::black);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->drawRoundedRect(hole, m_radius, m_radius);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
}

} // namespace zelv
