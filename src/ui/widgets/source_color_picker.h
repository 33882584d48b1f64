#pragma once

// The colour choice of a source's form: the no-colour swatch, then the ten palette colours, the
// one matching the source's colour text (red, green and blue; alpha is not compared) selected.
// Choosing a swatch yields the text to store: empty for no colour, else "#RRGGBB".

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class SourceColorSwatches : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SourceColorSwatches(QObject* parent = nullptr) : QObject(parent) {}

    // [{color ("" for none), text (what choosing it stores), selected}], the no-colour swatch
    // first.
    Q_INVOKABLE static QVariantList swatchesFor(const QString& colorText);
    // The colour a dot shows for a colour text: "#AARRGGBB", or "" when it names none.
    Q_INVOKABLE static QString dotColor(const QString& colorText);
};

} // namespace zelv
