/*
 * Encodes the text once per change and paints from the stored bits, so a repaint never runs the
 * generator again. The side and the bit array are written together, and a side of 0 means there is
 * no code.
 */
#include "ui/widgets/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

namespace zelv {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

QBitArray QrCodeItem::encode(const QString& text, int* side) {
    *side = 0;
    if (text.isEmpty()) return {};
    const QByteArray utf8 = text.toUtf8();
    // The generator's defaults: error correction M, the version the text needs.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code) return {};
    const int width = code->width;
    QBitArray bits(width * width);
    // Bit 0 of each byte is the module's colour; the others are dropped. Rows follow each other:
    // with a side of 21, module (2, 1) is bit 23.
    for (int i = 0; i < width * width; ++i)
        bits.setBit(i, (code->data[i] & 1) != 0);
    QRcode_free(code);
    *side = width;
    return bits;
}

void QrCodeItem::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    m_modules = encode(text, &m_side);
    Q_EMIT textChanged();
    update();
}

bool QrCodeItem::dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_side || y >= m_side) return false;
    return m_modules.testBit(y * m_side + x);
}

void QrCodeItem::paint(QPainter* painter) {
    const qreal extent = std::min(width(), height());
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (m_side == 0 || extent <= 0) return;
    const qreal module = extent / m_side;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    // Each square is 0.01 larger than its pitch, so neighbours overlap and leave no light seams.
    for (int y = 0; y < m_side; ++y)
        for (int x = 0; x < m_side; ++x)
            if (m_modules.testBit(y * m_side + x))
                painter->drawRect(QRectF(x * module, y * module, module + 0.01, module + 0.01));
}

} // namespace zelv
