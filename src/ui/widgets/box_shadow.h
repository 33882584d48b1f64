#pragma once

// A blurred box shadow, painted once per look into a cached nine-patch image and stretched over
// the item (the software scene graph has no shader effects). Place it behind the box with
// BoxShadow.qml, which sizes it by `extent`.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace zelv {

class BoxShadowItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BoxShadowPainter)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY lookChanged)
    Q_PROPERTY(double spread READ spread WRITE setSpread NOTIFY lookChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    // Paints nothing over the box itself (a glow around an element drawn over its content).
    // The hole assumes a shadow without offset.
    Q_PROPERTY(bool outsideOnly READ outsideOnly WRITE setOutsideOnly NOTIFY lookChanged)
    // How far the painted area reaches beyond the box on each side (spread plus blur reach).
    Q_PROPERTY(double extent READ extent NOTIFY lookChanged)

public:
    explicit BoxShadowItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double blur() const { return m_blur; }
    void setBlur(double blur);
    double spread() const { return m_spread; }
    void setSpread(double spread);
    double radius() const { return m_radius; }
    bool outsideOnly() const { return m_outsideOnly; }
    void setOutsideOnly(bool on);
    void setRadius(double radius);
    double extent() const;

    void paint(QPainter* painter) override;

    // The nine-patch of one look and the width of its fixed borders; cached per look.
    struct Patch {
        QImage image;
        int border = 0;
    };
    static Patch patchFor(const QColor& color, double blur, double spread, double radius);
    // Gaussian sigma for a blur radius, as the toolkit converts it.
    static double sigmaFor(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

Q_SIGNALS:
    void lookChanged();

private:
    QColor m_color = Qt::transparent;
    double m_blur = 0;
    double m_spread = 0;
    double m_radius = 0;
    bool m_outsideOnly = false;
};

} // namespace zelv
