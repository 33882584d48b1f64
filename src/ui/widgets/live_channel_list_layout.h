#pragma once

// The grid of live channel rows for a view: one column outside the television shell without the
// side rail, else by the content width; rows 72 px high, spaced wider on the television.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class LiveChannelListLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static LiveChannelListLayout* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE static int columns(double viewWidth, double viewHeight);
    Q_INVOKABLE static double rowHeight() { return 72; }
    Q_INVOKABLE static double rowSpacing();
    Q_INVOKABLE static double columnSpacing();
    // The live categories' grid: its columns and the tiles' width over height.
    Q_INVOKABLE static int categoryColumns(double viewWidth, double viewHeight);
    Q_INVOKABLE static double categoryAspectRatio(double viewWidth, double viewHeight);
    // Whether the shell shows its side rail (and the live categories their compact tiles).
    Q_INVOKABLE static bool useRail(double viewWidth, double viewHeight);
};

} // namespace zelv
