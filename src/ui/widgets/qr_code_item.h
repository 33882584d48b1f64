#pragma once

// A QR code of a text (the sign-in page of a device sign-in), drawn black on white to fill the
// item's square; nothing for an empty text or one the generator refuses.

#include <QBitArray>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side; 0 when nothing is drawn.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int modules() const { return m_side; }
    // Whether the module at (x, y) is dark; false outside.
    Q_INVOKABLE bool dark(int x, int y) const;

    void paint(QPainter* painter) override;

    // The modules of a text's QR code, row by row, and the side; an empty array when none.
    static QBitArray encode(const QString& text, int* side);

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QBitArray m_modules;
    int m_side = 0;
};

} // namespace zelv
