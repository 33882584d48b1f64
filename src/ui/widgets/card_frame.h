#pragma once

// The rounded backing of a card: a fill (one colour, or a horizontal gradient to gradientEnd)
// and a border drawn inside the edge, as a Rectangle draws them. Painted once per look and size
// into a shared image, so a shelf of cards costs a blit each: no per-card layer, no gradient
// filled anew every frame by the software renderer.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class CardFrame : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    // Invalid: a plain fill of color.
    Q_PROPERTY(QColor gradientEnd READ gradientEnd WRITE setGradientEnd NOTIFY lookChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY lookChanged)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY lookChanged)

public:
    explicit CardFrame(QQuickItem* parent = nullptr);

    QColor color() const { return m_look.color; }
    void setColor(const QColor& color);
    QColor gradientEnd() const { return m_look.gradientEnd; }
    void setGradientEnd(const QColor& color);
    double radius() const { return m_look.radius; }
    void setRadius(double radius);
    QColor borderColor() const { return m_look.borderColor; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return m_look.borderWidth; }
    void setBorderWidth(double width);

    struct Look {
        QColor color = Qt::transparent;
        QColor gradientEnd;
        double radius = 0;
        QColor borderColor = Qt::transparent;
        double borderWidth = 0;
    };
    // The frame of one look and size (scale: device pixels per item pixel, the image rounded up
    // to whole pixels); cached, shared by every card of that look.
    static QImage imageFor(const Look& look, QSizeF size, double scale);

Q_SIGNALS:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    Look m_look;
    bool m_lookDirty = true;
};

} // namespace zelv
