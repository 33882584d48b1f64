#pragma once

// The painted background behind the navigation shell: a dark vertical gradient with two soft
// glows (accent at the top, violet at the right). Painted again only when its size changes;
// nothing at all at a zero width or height. Its children draw over it.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class AppBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AppBackdrop(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    // The backdrop of a size, as the item paints it.
    static void paintBackdrop(QPainter* painter, double width, double height);
};

// The application's logo mark at `size`; AppLogo.qml announces it as "ZELV".
class AppLogo : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppLogoMark)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)

public:
    explicit AppLogo(QQuickItem* parent = nullptr);
    double size() const { return m_size; }
    void setSize(double size);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sizeChanged();

private:
    double m_size = 32;
};

} // namespace zelv
