#pragma once

// An invisible rectangle that the software renderer counts as drawn. What lies under moving items
// is repainted there as the union of their rectangles; the many small ones of a shelf's cards and
// captions make the backdrop's copy go through the painter piece by piece, spread over worker
// threads. A moving shelf holding one of these is repainted under as one rectangle, a plain copy.
// Other renderers draw nothing for it.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class RepaintArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RepaintArea(QQuickItem* parent = nullptr);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
};

} // namespace zelv
