#pragma once

// Keeps a subtree alive while it is hidden, at no cost: while skipped the item shows nothing,
// takes no input and leaves its children at the size they last had (a window resized meanwhile
// lays out nothing under it); unskipped, the children fill it again at its current size. The
// shell's hidden tabs sit in one; a tab screen can use one for an inner tree it keeps.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class SkipLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool skip READ skip WRITE setSkip NOTIFY skipChanged)

public:
    explicit SkipLayout(QQuickItem* parent = nullptr);

    bool skip() const { return m_skip; }
    void setSkip(bool skip);

Q_SIGNALS:
    void skipChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    void layoutChildren();
    void followImplicitSize();

    bool m_skip = false;
};

} // namespace zelv
